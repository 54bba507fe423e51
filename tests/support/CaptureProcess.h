#pragma once

// Runs the real vantrel-capture for a test, and reads back the CSV it wrote.

#include "link/Protocol.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <vector>

namespace vantrel::test {

// A capture file taken apart; any line that is not a whole row is kept aside.
struct CsvFile {
    QString comment;
    QString header;
    std::vector<Readings> rows;
    std::vector<qint64> microseconds;
    QStringList malformed;
    bool endsWithNewline = false;
};

CsvFile parseCsv(const QByteArray &text);
QByteArray readFile(const QString &path);

// One run of vantrel-capture. Its output is collected from the event loop as it comes.
class Capture {
public:
    // A guard against hangs: the longest capture a test makes is a few seconds.
    static constexpr std::chrono::milliseconds kTimeout{30'000};

    explicit Capture(const QStringList &arguments);
    Capture(const Capture &) = delete;
    Capture &operator=(const Capture &) = delete;

    // Set to run vantrel-capture with the arguments given, until started.
    QProcess &process() { return m_process; }

    void start();
    // True if it ended by itself (not by a crash or a signal) within the time.
    bool waitForExit(std::chrono::milliseconds timeout = kTimeout);
    bool run();
    // Until standard error holds `text`, keeping the event loop running.
    bool waitForStandardError(const QString &text, std::chrono::milliseconds timeout = kTimeout);
    [[nodiscard]] bool isRunning() const { return m_process.state() != QProcess::NotRunning; }

    [[nodiscard]] int exitCode() const { return m_process.exitCode(); }
    [[nodiscard]] QByteArray standardOutput() const { return m_standardOutput; }
    [[nodiscard]] QString standardError() const { return QString::fromLocal8Bit(m_standardError); }

private:
    void collectOutput();

    QProcess m_process;
    QByteArray m_standardOutput;
    QByteArray m_standardError;
};

} // namespace vantrel::test
