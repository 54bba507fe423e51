// vantrel-capture: records the frames of a Vantrel IMU as CSV, through the
// same acquisition run as the window. `vantrel-capture --help` describes the
// options, the file format and the exit statuses.

#include "link/SerialComm.h"
#include "link/TerminationSignals.h"
#include "record/OutputFile.h"
#include "tools/capture/CaptureOptions.h"
#include "tools/capture/CaptureSession.h"
#include "tools/capture/Console.h"
#include "tools/capture/ExitStatus.h"
#include "tools/capture/SharedPort.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <variant>

using namespace vantrel;
using namespace vantrel::capture;

namespace {

int exitWith(ExitStatus status)
{
    return static_cast<int>(status);
}

} // namespace

int main(int argc, char **argv)
{
    // Qt's own event loop, not GLib's: the run wakes for every frame, and on
    // GLib each wake-up costs a good part more. Nothing here needs GLib.
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication application(argc, argv);
    Console console;

    const ParseResult parsed = parseCaptureOptions(QCoreApplication::arguments());
    if (std::holds_alternative<HelpRequested>(parsed)) {
        std::fputs(usageText().toLocal8Bit().constData(), stdout);
        return exitWith(ExitStatus::Done);
    }
    if (std::holds_alternative<VersionRequested>(parsed)) {
        std::puts("vantrel-capture " VANTREL_VERSION);
        return exitWith(ExitStatus::Done);
    }
    if (const auto *error = std::get_if<UsageError>(&parsed)) {
        console.printLine(QStringLiteral("vantrel-capture: ") + error->message);
        console.printLine(usageSynopsis() + QStringLiteral("Run vantrel-capture --help for more."));
        return exitWith(ExitStatus::BadArguments);
    }
    const CaptureOptions &options = std::get<CaptureOptions>(parsed);

    // A reader that went away, or a file size limit, must come back as a
    // failed write that stops the unit, not as a signal that ends the
    // process with the unit still streaming.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);

    record::OutputFile output;
    switch (output.open(options.outputPath, options.force)) {
    case record::OutputFile::OpenResult::Opened:
        break;
    case record::OutputFile::OpenResult::Exists:
        console.printLine(
            QStringLiteral("vantrel-capture: %1 exists; give --force to overwrite it").arg(options.outputPath));
        return exitWith(ExitStatus::OutputExists);
    case record::OutputFile::OpenResult::Failed:
        console.printLine(QStringLiteral("vantrel-capture: ") + output.errorText());
        return exitWith(ExitStatus::OutputFailed);
    }

    SerialComm port;
    CaptureSession session(port, options, output, console);
    // Before the run: once the unit streams, a stop signal must reach the session.
    const TerminationSignals stopSignals([&session](int signalNumber) { session.stopOnSignal(signalNumber); });
    if (!stopSignals.isValid()) {
        console.printLine(QStringLiteral("vantrel-capture: ") + stopSignals.errorText());
        output.discard();
        return exitWith(ExitStatus::SetupFailed);
    }
    std::unique_ptr<SharedPort> share;
    if (options.sharePort) {
        try {
            share = std::make_unique<SharedPort>(*options.sharePort);
        } catch (const std::exception &error) {
            console.printLine(QStringLiteral("vantrel-capture: --share refused: ") +
                              QString::fromLocal8Bit(error.what()));
            output.discard();
            return exitWith(ExitStatus::ShareRefused);
        }
        console.printLine(
            QStringLiteral("vantrel-capture: sharing port %1 on %2").arg(*options.sharePort).arg(share->device()));
        session.relayTo(*share);
    }
    // The session has closed the port, so the stop byte is with the driver
    // before the viewer is given its moment to read the last frames.
    const int status = session.run();
    if (share)
        share->hangUp();
    return status;
}
