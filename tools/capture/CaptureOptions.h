#pragma once

// The command line of vantrel-capture and what it asks for. Pure: no I/O.

#include "link/Protocol.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <optional>
#include <variant>

namespace vantrel::capture {

struct CaptureOptions {
    std::int16_t port = 0;
    std::optional<Frequency> frequency; // none given: the unit keeps its own
    std::optional<Range> range;
    std::optional<std::uint64_t> frameLimit;
    std::optional<std::chrono::milliseconds> timeLimit;
    QString outputPath; // empty: standard output
    bool force = false;
    std::optional<std::int16_t> sharePort; // served to a viewer while recording
};

struct HelpRequested {};
struct VersionRequested {};
struct UsageError {
    QString message;
};

using ParseResult = std::variant<CaptureOptions, HelpRequested, VersionRequested, UsageError>;

// `arguments` as QCoreApplication::arguments() gives them, program name first.
ParseResult parseCaptureOptions(const QStringList &arguments);

// The same settings the window would hold after the user made these choices.
LinkSettings linkSettings(const CaptureOptions &options);

// The three lines of the command's form, for an argument error.
QString usageSynopsis();
// The whole description: synopsis, options, output, exit statuses.
QString usageText();

} // namespace vantrel::capture
