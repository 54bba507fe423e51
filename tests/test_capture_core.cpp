// The capture's pure pieces on their own, row by row: the command line it
// accepts and what it makes of it, and the lines it writes to standard
// error. test_capture runs the real program as proof they meet.

#include "tools/capture/CaptureOptions.h"
#include "tools/capture/CaptureReport.h"

#include <QTest>

#include <chrono>
#include <csignal>
#include <string>

using namespace vantrel;
using namespace vantrel::capture;
using namespace std::chrono_literals;

namespace {

QStringList commandLine(const QStringList &arguments)
{
    return QStringList{QStringLiteral("vantrel-capture")} + arguments;
}

CaptureOptions accepted(const QStringList &arguments)
{
    const ParseResult parsed = parseCaptureOptions(commandLine(arguments));
    if (const auto *error = std::get_if<UsageError>(&parsed))
        qFatal("refused: %s", qPrintable(error->message));
    return std::get<CaptureOptions>(parsed);
}

} // namespace

Q_DECLARE_METATYPE(std::optional<std::chrono::milliseconds>)
Q_DECLARE_METATYPE(std::optional<std::uint64_t>)
Q_DECLARE_METATYPE(CaptureSummary)

class CaptureCoreTest : public QObject {
    Q_OBJECT
private slots:
    void limitsAsGiven_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<std::optional<std::uint64_t>>("frames");
        QTest::addColumn<std::optional<std::chrono::milliseconds>>("seconds");
        const std::optional<std::uint64_t> noFrames;
        const std::optional<std::chrono::milliseconds> noTime;
        // Neither limit: it runs until a signal.
        QTest::newRow("no limit") << QStringList{} << noFrames << noTime;
        // The smallest frame limit.
        QTest::newRow("one frame") << QStringList{"--frames", "1"} << std::optional<std::uint64_t>(1) << noTime;
        // The whole unsigned 64-bit range is a count.
        QTest::newRow("largest frame count") << QStringList{"--frames", "18446744073709551615"}
                                             << std::optional<std::uint64_t>(18446744073709551615ULL) << noTime;
        // Whole seconds.
        QTest::newRow("whole seconds") << QStringList{"--seconds", "10"} << noFrames
                                       << std::optional<std::chrono::milliseconds>(10s);
        // Decimals become milliseconds.
        QTest::newRow("decimals") << QStringList{"--seconds", "2.5"} << noFrames
                                  << std::optional<std::chrono::milliseconds>(2500ms);
        // The shortest time that is not zero.
        QTest::newRow("one millisecond") << QStringList{"--seconds", "0.001"} << noFrames
                                         << std::optional<std::chrono::milliseconds>(1ms);
        // Half a millisecond rounds up, not down to nothing.
        QTest::newRow("half a millisecond")
            << QStringList{"--seconds", "0.0005"} << noFrames << std::optional<std::chrono::milliseconds>(1ms);
        // The longest a timer's milliseconds can hold with room to spare.
        QTest::newRow("longest time") << QStringList{"--seconds", "2000000"} << noFrames
                                      << std::optional<std::chrono::milliseconds>(2'000'000'000ms);
    }
    void limitsAsGiven()
    {
        QFETCH(QStringList, arguments);
        QFETCH(std::optional<std::uint64_t>, frames);
        QFETCH(std::optional<std::chrono::milliseconds>, seconds);
        const CaptureOptions options = accepted(QStringList{"--port", "3"} + arguments);
        QCOMPARE(options.frameLimit, frames);
        QCOMPARE(options.timeLimit, seconds);
    }

    void optionsAsGiven()
    {
        // Everything at once, in --name=value form.
        const CaptureOptions all =
            accepted({"--port=7", "--frequency=150", "--range=4g", "--output=out.csv", "--force", "--share=8"});
        QCOMPARE(all.port, std::int16_t(7));
        QCOMPARE(all.frequency, std::optional<Frequency>(Frequency::Hz150));
        QCOMPARE(all.range, std::optional<Range>(Range::G4));
        QCOMPARE(all.outputPath, QStringLiteral("out.csv"));
        QVERIFY(all.force);
        QCOMPARE(all.sharePort, std::optional<std::int16_t>(8));

        // Nothing but the port: the unit keeps its own settings, rows go to standard output.
        const CaptureOptions least = accepted({"--port", "32767"});
        QCOMPARE(least.port, std::int16_t(32767));
        QVERIFY(!least.frequency && !least.range && !least.sharePort && !least.force);
        QVERIFY(least.outputPath.isEmpty());
        // "-" is standard output too.
        QVERIFY(accepted({"--port", "3", "--output", "-"}).outputPath.isEmpty());
    }

    void refused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        // Rounds to zero milliseconds: no time at all.
        QTest::newRow("below a millisecond")
            << QStringList{"--port", "2", "--seconds", "0.0004"}
            << "invalid value '0.0004' for --seconds: expected a number of seconds from 0.001 to 2000000, such as 2.5";
        // Just past the longest time.
        QTest::newRow("past the longest time") << QStringList{"--port", "2", "--seconds", "2000000.1"}
                                               << "invalid value '2000000.1' for --seconds: expected a number of "
                                                  "seconds from 0.001 to 2000000, such as 2.5";
        // A decimal needs digits on both sides of its point.
        QTest::newRow("bare point")
            << QStringList{"--port", "2", "--seconds", "1."}
            << "invalid value '1.' for --seconds: expected a number of seconds from 0.001 to 2000000, such as 2.5";
        // Digits only: a sign is not a count.
        QTest::newRow("signed frames") << QStringList{"--port", "2", "--frames", "+5"}
                                       << "invalid value '+5' for --frames: expected a whole number above 0";
        // One past the largest count does not wrap round.
        QTest::newRow("frames past 64 bits")
            << QStringList{"--port", "2", "--frames", "18446744073709551616"}
            << "invalid value '18446744073709551616' for --frames: expected a whole number above 0";
        // Port N would then name the capture's own line.
        QTest::newRow("share the port itself")
            << QStringList{"--port", "2", "--share", "2"} << "--share needs a port other than --port";
        // An empty name is neither a file nor standard output.
        QTest::newRow("empty output") << QStringList{"--port", "2", "--output", ""}
                                      << "--output needs a file name (or - for standard output)";
        // Two frequencies leave it unclear which the unit gets.
        QTest::newRow("frequency twice") << QStringList{"--port", "2", "--frequency", "50", "--frequency", "100"}
                                         << "--frequency given more than once";
        // Written forms only, as the window lists them.
        QTest::newRow("frequency with unit")
            << QStringList{"--port", "2", "--frequency", "50Hz"}
            << "invalid value '50Hz' for --frequency: expected 50, 100, 150, 200 or 250";
        // The required port is asked for before the values are looked at.
        QTest::newRow("no port, bad range") << QStringList{"--range", "3g"} << "--port is required";
    }
    void refused()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const ParseResult parsed = parseCaptureOptions(commandLine(arguments));
        const auto *error = std::get_if<UsageError>(&parsed);
        QVERIFY(error);
        QCOMPARE(error->message, message);
    }

    void helpWinsOverEverythingElse()
    {
        // Asked for help, the user gets it even with a port missing.
        QVERIFY(std::holds_alternative<HelpRequested>(parseCaptureOptions(commandLine({"--frames", "5", "-h"}))));
        QVERIFY(std::holds_alternative<HelpRequested>(parseCaptureOptions(commandLine({"--help"}))));
    }

    void settingsAsTheWindowWouldHoldThem()
    {
        // A range and a frequency are set as choosing them in the window sets them.
        const LinkSettings chosen = linkSettings(accepted({"--port", "5", "--range", "1.5g", "--frequency", "200"}));
        QCOMPARE(chosen.ComPort, std::int16_t(5));
        QCOMPARE(chosen.Frequency, std::int16_t(200));
        QVERIFY(chosen.Range1_5g && !chosen.Range2g && !chosen.Range4g && !chosen.Range6g);
        QCOMPARE(startupCommands(chosen), (std::vector<DeviceCommand>{command(Range::G1_5), command(Frequency::Hz200),
                                                                      DeviceCommand::StartStreaming}));
        // Neither given: only the start byte goes out.
        const LinkSettings none = linkSettings(accepted({"--port", "5"}));
        QCOMPARE(startupCommands(none), std::vector<DeviceCommand>{DeviceCommand::StartStreaming});
    }

    void liveStatus()
    {
        // The rate with one decimal, rounded.
        QCOMPARE(liveStatusLine({120, 2, 31}, 99.96),
                 QStringLiteral("120 rows written, 2 frames dropped, 31 bytes discarded, 100.0 frames/s"));
        // Before the first second has passed.
        QCOMPARE(liveStatusLine({}, 0.0),
                 QStringLiteral("0 rows written, 0 frames dropped, 0 bytes discarded, 0.0 frames/s"));
    }

    void summary_data()
    {
        QTest::addColumn<CaptureSummary>("summary");
        QTest::addColumn<QString>("line");
        const CaptureSummary base{{}, 120, {120, 1, 7}, QStringLiteral("imu.csv"), 1204ms};
        const QString figures = QStringLiteral("vantrel-capture: 120 rows written to imu.csv in 1.204 s "
                                               "(1 frames dropped, 7 bytes discarded); ");
        CaptureSummary row = base;

        // The frame limit names the rows made.
        row.end.frameLimitReached = true;
        QTest::newRow("frame limit") << row << figures + "stopped after 120 frames";
        // The time limit in seconds as given, decimals only as needed.
        row = base;
        row.end.timeLimit = 800ms;
        QTest::newRow("time limit") << row << figures + "stopped after 0.8 s";
        row.end.timeLimit = 10s;
        QTest::newRow("whole seconds") << row << figures + "stopped after 10 s";
        // A lost unit is said so, not as a stop.
        row = base;
        row.end.unitLost = true;
        row.end.frameLimitReached = true;
        QTest::newRow("unit lost") << row << figures + "the unit was lost";
        // The output's failure comes before the loss it may have caused.
        row.end.outputFailed = true;
        QTest::newRow("output failed") << row << figures + "stopped: the output failed";
        // A signal comes first: the same Ctrl-C may have ended the reader too.
        row.end.stopSignal = SIGINT;
        QTest::newRow("signal") << row << figures + "stopped by SIGINT";
        row.end.stopSignal = SIGTERM;
        QTest::newRow("SIGTERM") << row << figures + "stopped by SIGTERM";
        row.end.stopSignal = SIGHUP;
        QTest::newRow("SIGHUP") << row << figures + "stopped by SIGHUP";
        // A signal the capture does not catch by name still says which.
        row.end.stopSignal = SIGUSR1;
        QTest::newRow("another signal") << row << figures + QStringLiteral("stopped by signal %1").arg(SIGUSR1);

        // Rows a reader never took are counted apart.
        row = base;
        row.end.stopSignal = SIGINT;
        row.counts.rowsWritten = 100;
        row.outputName = QStringLiteral("standard output");
        QTest::newRow("rows not written") << row
                                          << QStringLiteral("vantrel-capture: 100 rows written to standard output "
                                                            "in 1.204 s (1 frames dropped, 7 bytes discarded, "
                                                            "20 rows not written); stopped by SIGINT");
    }
    void summary()
    {
        QFETCH(CaptureSummary, summary);
        QFETCH(QString, line);
        QCOMPARE(summaryLine(summary), line);
    }
};

QTEST_APPLESS_MAIN(CaptureCoreTest)
#include "test_capture_core.moc"
