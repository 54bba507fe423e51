// vantrel-analyze's noise commands: what they refuse and with which status,
// that their CSV holds the noise core's own numbers for a recording of
// known frames (lost frames and Count's wrap among them), and end to end:
// the real simulated unit playing a known tone, white noise and lost
// frames, recorded by the real vantrel-capture, analysed by the real
// vantrel-analyze, its figures checked against the unit's record.

#include "analysis/noise/AllanDeviation.h"
#include "analysis/noise/ChannelStatistics.h"
#include "analysis/noise/FrameColumns.h"
#include "analysis/noise/FrameSpacing.h"
#include "analysis/noise/SpectralPeaks.h"
#include "analysis/noise/WelchSpectrum.h"
#include "record/CsvFormat.h"
#include "tests/support/CaptureProcess.h"
#include "tests/support/PrivateUserDirs.h"
#include "tests/support/SimulatedUnit.h"
#include "tools/analyze/NoiseCommands.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <numbers>
#include <random>

using namespace vantrel;
using namespace vantrel::record;
using namespace vantrel::analyze;
using Command = CommandResult (*)(const QStringList &);

// Lets refusals_data() keep a pointer to a command function as a column of its table, and QFETCH
// take it out again. The macro has to stand outside every namespace.
Q_DECLARE_METATYPE(Command)

namespace {

constexpr double kRate = 250;
// Index into Readings and kChannels, where 0 is Count. The noise command's table leaves Count out,
// so there Acc X is row 3.
constexpr std::size_t kAccX = 4;
constexpr std::size_t kAccY = 5;

// A CSV as pandas would take it: the header's columns and the rows' numbers.
struct Table {
    QStringList columns;
    // A field that is no number reads as 0, so column 0 of the noise command's table is all zeros
    // here; its text is in firstColumn.
    QList<QList<double>> rows;
    QStringList firstColumn; // as written, for the noise command's names
};

// Splits at each comma and knows no quoting, so it suits only fields without commas of their own.
// Empty text gives an empty table.
Table parseTable(const QString &csv)
{
    Table table;
    QStringList lines = csv.split(u'\n');
    // The newline that ends the last row leaves an empty string behind it, which would otherwise
    // become a row holding a single 0. Empty text splits into one empty string as well, so it ends
    // up with no lines at all.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    if (lines.isEmpty())
        return table;
    table.columns = lines.takeFirst().split(u',');
    for (const QString &line : lines) {
        const QStringList fields = line.split(u',');
        QList<double> row;
        for (const QString &field : fields)
            row << field.toDouble();
        table.firstColumn << fields.front();
        table.rows << row;
    }
    return table;
}

// Compares by relative error, so one tolerance serves densities and means alike: for an expected
// 2, the default allows 2e-9 either way. An expected 0 leaves practically no room, and a NaN on
// either side fails.
bool near(double found, double expected, double relative = 1e-9)
{
    return std::abs(found - expected) <= relative * std::max(std::abs(expected), 1e-300);
}

// Made-up frames at 250 Hz, late by up to 0.9 ms: Acc X a tone of 30
// counts at 20.5 Hz in noise of 2, Acc Y white noise of 5, the rest still;
// Count from 65000, so it wraps, with frames lost in runs of 1 to 3.
noise::FrameColumns madeUpFrames()
{
    // The fixed seed gives the same frames on every run of one build. The standard leaves the
    // distributions' algorithms open, though, so another library may give other frames: the tests
    // compare with the core run on these same frames, not with written-down figures.
    std::mt19937 random(3);
    std::normal_distribution<double> normal;
    std::uniform_int_distribution<int> late(0, 900);
    std::uniform_int_distribution<int> lost(1, 3);
    noise::FrameColumns frames;
    // The frame's number before wrapping; Count is its remainder by 65536. Count is therefore back
    // at 0 at i = 536, about 2.1 s in and before the first loss.
    std::uint64_t sequence = 65000;
    for (int i = 0; i < 20'000; ++i, ++sequence) {
        // True at i = 3000, 6000 and so on to 18000: six gaps, so 6 to 18 frames lost in all.
        // noiseHoldsTheCoreNumbers() relies on the six. Without i > 0 there would be a jump before
        // the first frame, which no recording could show.
        if (i > 0 && i % 3000 == 0)
            sequence += static_cast<std::uint64_t>(lost(random));
        // Taken from the sequence and not from i, so that lost frames use up time: if two are lost
        // at i = 3000, that frame comes at 3002 / 250 = 12.008 s. The tone keeps its phase across
        // the gap too.
        const double t = static_cast<double>(sequence - 65000) / kRate;
        Readings readings{};
        readings.fill(512);
        readings[0] = static_cast<Reading>(sequence % 65536);
        readings[kAccX] = static_cast<Reading>(
            std::lround(512 + 30 * std::sin(2 * std::numbers::pi * 20.5 * t) + 2 * normal(random)));
        readings[kAccY] = static_cast<Reading>(std::lround(512 + 5 * normal(random)));
        // Being late by at most 900 us of a 4000 us spacing, neighbouring frames stay at least
        // 3100 us apart and the times keep rising.
        frames.append(std::llround(t * 1e6) + late(random), readings);
    }
    return frames;
}

QString nameOf(std::size_t channel)
{
    // The name is passed with its length, so it need not end in a null character.
    return QString::fromLatin1(kChannels[channel].name.data(), static_cast<qsizetype>(kChannels[channel].name.size()));
}

// The stderr line of one channel ("vantrel-analyze: Acc X: ...").
QString lineAbout(const QString &errors, const QString &channel)
{
    // The colon and space after the name are part of the match, so a name that merely begins with
    // the channel's is not taken for it.
    for (const QString &line : errors.split(u'\n'))
        if (line.startsWith(QStringLiteral("vantrel-analyze: %1: ").arg(channel)))
            return line;
    // An empty line still fails the tests: firstPeak() makes zeros of it, and it equals no
    // expected sentence.
    return {};
}

// The numbers of "peaks at 20.5 Hz, 450 counts^2 (...)": the first peak's.
std::pair<double, double> firstPeak(const QString &line)
{
    // The classes take in exponents, such as 4.5e+02. Only the first match is read, so the command
    // has to name the strongest peak first for the comparison with strongestPeaks().front() to
    // hold.
    static const QRegularExpression peak(QStringLiteral("peaks at ([0-9.e+-]+) Hz, ([0-9.e+-]+) counts\\^2"));
    const QRegularExpressionMatch match = peak.match(line);
    // Without a match both captures are empty and read as 0, giving the pair {0, 0}.
    return {match.captured(1).toDouble(), match.captured(2).toDouble()};
}

QString analyzePath()
{
    // Fixed when the test is compiled; the macro has to be a string literal for QStringLiteral to
    // take it.
    return QStringLiteral(VANTREL_ANALYZE_PATH);
}

} // namespace

// Most tests call the command functions directly on one made-up recording, and expect what the
// noise core gives for the same frames held in memory. That checks the reading of the file, the
// choice of channels and the printing, but not the core's formulas. endToEnd() starts separate
// programs instead and checks the figures against the signal that was played.
class AnalyzeTest : public QObject {
    Q_OBJECT

public:
    // QTEST_MAIN calls this before it creates the application object, so the private directories
    // are in place before any Qt code looks up the user's.
    static void initMain() { vantrel::test::makePrivateUserDirsForTheProcess(); }

private:
    // Deletes the directory and the CSVs in it when the test object goes.
    QTemporaryDir m_dir;
    QString m_recording;
    // The frames written to m_recording, and below it their spacing, worked out without the file.
    // Both are set in initTestCase() and only read after that, so the tests do not depend on their
    // order.
    noise::FrameColumns m_frames;
    noise::FrameSpacing m_spacing;

private slots:
    // Qt Test runs this before any test, even when a single one is asked for, and runs none of
    // them if it fails.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_frames = madeUpFrames();
        m_spacing = noise::frameSpacing(m_frames.counts(), m_frames.microseconds());
        std::string text = csvPreamble(std::chrono::system_clock::now());
        for (std::size_t i = 0; i < m_frames.size(); ++i) {
            // FrameColumns holds the readings channel by channel and a CSV row takes them frame by
            // frame, so each row is gathered across the columns.
            Readings readings{};
            for (std::size_t k = 0; k < readings.size(); ++k)
                readings[k] = m_frames.channel(k)[i];
            appendCsvRow(text, m_frames.microseconds()[i], readings);
        }
        m_recording = m_dir.filePath(QStringLiteral("made-up.csv"));
        // The file is closed, and its buffer written out, when this object goes at the end of the
        // function. The tests open the recording by name and need that to have happened.
        QFile file(m_recording);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(text.data(), static_cast<qint64>(text.size())), static_cast<qint64>(text.size()));
        QFile notOne(m_dir.filePath(QStringLiteral("not-a-recording.csv")));
        QVERIFY(notOne.open(QIODevice::WriteOnly));
        notOne.write("a,b\n1,2\n");
    }

    // What each command refuses, with its status and a line of what it says
    // on standard error (its start, for the longer ones); nothing on
    // standard output.
    void refusals_data()
    {
        QTest::addColumn<Command>("command");
        QTest::addColumn<QStringList>("arguments");
        // In the rows below, 2 stands for arguments refused, 3 for a file that cannot be read as a
        // recording, and 1 for a recording with too few frames for what was asked.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("says");
        const QString file = QStringLiteral("FILE");
        QTest::newRow("no recording") << &runNoise << QStringList{} << 2 << "vantrel-analyze: no recording given";
        QTest::newRow("two recordings") << &runNoise << QStringList{file, file} << 2
                                        << "vantrel-analyze: one recording at a time";
        QTest::newRow("an unknown option")
            << &runAdev << QStringList{file, "--bogus"} << 2 << "vantrel-analyze: unknown option '--bogus'";
        QTest::newRow("--band is adev's")
            << &runSpectrum << QStringList{file, "--band"} << 2 << "vantrel-analyze: unknown option '--band'";
        QTest::newRow("--segment is the spectrum's")
            << &runNoise << QStringList{file, "--segment", "256"} << 2 << "vantrel-analyze: unknown option '--segment'";
        QTest::newRow("a channel of no such name")
            << &runSpectrum << QStringList{file, "--channel", "AccX"} << 2
            << "vantrel-analyze: no channel 'AccX': the channels are Count, Mag X, Mag Y, MagZ, Acc X,";
        QTest::newRow("a segment length off the list") << &runSpectrum << QStringList{file, "--segment=1000"} << 2
                                                       << "vantrel-analyze: invalid value '1000' for --segment";
        // The -1 has to be taken as the value of --from and refused as such, not reported as an
        // unknown option.
        QTest::newRow("a negative time") << &runNoise << QStringList{file, "--from", "-1"} << 2
                                         << "vantrel-analyze: invalid value '-1' for --from";
        // Equal ends are refused as well, although a span includes both of them.
        QTest::newRow("--to before --from") << &runNoise << QStringList{file, "--from", "5", "--to", "5"} << 2
                                            << "vantrel-analyze: --to must come after --from";
        QTest::newRow("--channel without its name")
            << &runNoise << QStringList{file, "--channel"} << 2 << "vantrel-analyze: missing value after '--channel'";
        QTest::newRow("no such file") << &runNoise << QStringList{"missing.csv"} << 3
                                      << "vantrel-analyze: cannot read missing.csv";
        QTest::newRow("not a recording") << &runSpectrum << QStringList{"not-a-recording.csv"} << 3
                                         << "vantrel-analyze: cannot read not-a-recording.csv: line 1";
        // The recording lasts about 80 s (20,000 frames at 250 Hz), so nothing lies beyond 1000 s.
        QTest::newRow("no frame in the span") << &runNoise << QStringList{file, "--from", "1000"} << 1
                                              << "vantrel-analyze: FILE holds no frame between --from and --to";
        // Frames 0 to 24 come by 96.9 ms at the latest. Frame 25 is due at 100 ms and is late, so
        // 25 frames are left, short of the smallest window of 64.
        QTest::newRow("too few frames for a window")
            << &runSpectrum << QStringList{file, "--to", "0.1"} << 1
            << "vantrel-analyze: no run of frames without a gap holds a window of 64 frames (the longest holds 25)";
        // Only the frames due at 0, 4 and 8 ms fall within 10 ms: 3 spanned where 10 are needed.
        QTest::newRow("too few frames for an Allan deviation")
            << &runAdev << QStringList{file, "--to", "0.01"} << 1
            << "vantrel-analyze: too few frames for an Allan deviation: it takes 10 frames spanned, and 2 without a "
               "gap";
    }
    void refusals()
    {
        QFETCH(Command, command);
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, says);
        for (QString &argument : arguments) {
            // Tested before the .csv ending, since the recording's full path ends that way too and
            // must not be put under m_dir a second time.
            if (argument == u"FILE")
                argument = m_recording;
            else if (argument.endsWith(u".csv"))
                argument = m_dir.filePath(argument);
        }
        says.replace(QStringLiteral("FILE"), m_recording);
        says.replace(QStringLiteral("missing.csv"), m_dir.filePath(QStringLiteral("missing.csv")));
        says.replace(QStringLiteral("not-a-recording.csv"), m_dir.filePath(QStringLiteral("not-a-recording.csv")));
        const CommandResult result = command(arguments);
        // Compared as a number, the way a shell sees it, so a changed value in ExitStatus fails
        // here even if its names stay.
        QCOMPARE(static_cast<int>(result.status), status);
        QVERIFY2(result.errors.contains(says), qPrintable(result.errors));
        QCOMPARE(result.output, QString());
    }

    // One row a channel, with the core's statistics and the frames lost.
    void noiseHoldsTheCoreNumbers()
    {
        const CommandResult result = runNoise({m_recording});
        QCOMPARE(result.status, ExitStatus::Done);
        const Table table = parseTable(result.output);
        QCOMPARE(table.columns,
                 QString("Channel,Frames,Mean,Standard deviation,Least,Greatest,Frames lost").split(','));
        QCOMPARE(table.rows.size(), kChannelCount - 1); // all but Count
        // Each of the six gaps loses at least one frame. This makes sure the comparisons below are
        // made on a recording with losses.
        QVERIFY(m_spacing.framesLost >= 6);
        for (qsizetype row = 0; row < table.rows.size(); ++row) {
            // Row 0 is channel 1, because Count, channel 0, has no row.
            const auto channel = static_cast<std::size_t>(row + 1);
            QCOMPARE(table.firstColumn[row], nameOf(channel));
            const noise::ChannelStatistics expected = noise::channelStatistics(m_frames.channel(channel));
            QCOMPARE(table.rows[row][1], static_cast<double>(m_frames.size()));
            QVERIFY(near(table.rows[row][2], expected.mean));
            QVERIFY(near(table.rows[row][3], expected.standardDeviation));
            QCOMPARE(table.rows[row][4], static_cast<double>(expected.least));
            QCOMPARE(table.rows[row][5], static_cast<double>(expected.greatest));
            QCOMPARE(table.rows[row][6], static_cast<double>(m_spacing.framesLost));
        }
        // The leading space lets any number stand before it; the number itself is checked in the
        // last column above.
        QVERIFY2(result.errors.contains(QStringLiteral(" frames lost in 6 gaps")), qPrintable(result.errors));
    }

    // The density of each channel named, bin by bin, and its peaks.
    void spectrumHoldsTheCoreNumbers()
    {
        // Acc Y is asked for before Acc X, against the channels' own order, to show that the
        // columns follow the arguments. The two ways of writing an option, with a space and with
        // =, are mixed on purpose.
        const CommandResult result =
            runSpectrum({m_recording, "--channel", "Acc Y", "--channel=Acc X", "--segment", "1024"});
        QCOMPARE(result.status, ExitStatus::Done);
        const Table table = parseTable(result.output);
        QCOMPARE(table.columns, QString("Frequency (Hz),Acc Y,Acc X").split(','));
        const noise::Spectrum accY =
            noise::welchSpectrum(m_frames.channel(kAccY), m_spacing.segments, m_spacing.sampleRate, 1024);
        const noise::Spectrum accX =
            noise::welchSpectrum(m_frames.channel(kAccX), m_spacing.segments, m_spacing.sampleRate, 1024);
        // A window of 1024 frames gives 1024 / 2 + 1 bins, from 0 Hz to half the sample rate.
        QCOMPARE(table.rows.size(), 513);
        for (qsizetype k = 0; k < table.rows.size(); ++k) {
            const auto bin = static_cast<std::size_t>(k);
            QVERIFY(near(table.rows[k][0], accX.frequency(bin)));
            QVERIFY(near(table.rows[k][1], accY.density[bin]));
            QVERIFY(near(table.rows[k][2], accX.density[bin]));
        }
        const noise::SpectralPeak peak = noise::strongestPeaks(accX).front();
        const auto [hertz, power] = firstPeak(lineAbout(result.errors, QStringLiteral("Acc X")));
        // The message gives rounded figures, so it is held to one part in a thousand and not to
        // the CSV's 1e-9: about 0.02 Hz at 20.5 Hz.
        QVERIFY(near(hertz, peak.frequency, 1e-3));
        QVERIFY(near(power, peak.power, 1e-3));
        QCOMPARE(lineAbout(result.errors, QStringLiteral("Acc Y")),
                 QStringLiteral("vantrel-analyze: Acc Y: no peak 10 dB above its floor"));
    }

    // The curve with its band, and the read-outs at 1 s and at the lowest point.
    void adevHoldsTheCoreNumbers()
    {
        const CommandResult result = runAdev({m_recording, "--channel", "Acc Y", "--band"});
        QCOMPARE(result.status, ExitStatus::Done);
        const Table table = parseTable(result.output);
        QCOMPARE(table.columns, QString("Tau (s),Acc Y,Acc Y low,Acc Y high").split(','));
        // The averaging lengths come from the frames spanned, lost ones included. The command has
        // to choose the same lengths, or the row count below differs.
        const std::vector<noise::AllanPoint> curve =
            noise::allanDeviation(m_frames.channel(kAccY), m_spacing.segments, m_spacing.sampleRate,
                                  noise::averagingFrames(m_spacing.framesSpanned));
        QCOMPARE(table.rows.size(), static_cast<qsizetype>(curve.size()));
        for (qsizetype i = 0; i < table.rows.size(); ++i) {
            const noise::AllanPoint &point = curve[static_cast<std::size_t>(i)];
            QVERIFY(near(table.rows[i][0], point.tau));
            QVERIFY(near(table.rows[i][1], point.deviation));
            QVERIFY(near(table.rows[i][2], point.low));
            QVERIFY(near(table.rows[i][3], point.high));
        }
        const noise::AllanReadout readout =
            noise::allanReadout(m_frames.channel(kAccY), m_spacing.segments, m_spacing.sampleRate, curve);
        // The whole sentence is compared, so the figures must be rounded to 4 significant digits
        // just as the command does. Passing all four to one arg() call fills the places in a
        // single pass.
        QCOMPARE(lineAbout(result.errors, QStringLiteral("Acc Y")),
                 QStringLiteral("vantrel-analyze: Acc Y: %1 counts at tau %2 s (white noise); lowest %3 counts at "
                                "tau %4 s (bias instability)")
                     .arg(QString::number(readout.atOneSecond->deviation, 'g', 4),
                          QString::number(readout.atOneSecond->tau, 'g', 4),
                          QString::number(readout.lowest->deviation, 'g', 4),
                          QString::number(readout.lowest->tau, 'g', 4)));
    }

    // --from and --to keep the frames of the span, both ends included.
    void spanChosen()
    {
        const CommandResult result = runNoise({m_recording, "--from", "10", "--to=20", "--channel", "Acc X"});
        QCOMPARE(result.status, ExitStatus::Done);
        // Counted from the times, since rate times length would be wrong: 10 to 20 s covers 2501
        // frame numbers, but the gap at i = 3000, near 12 s, takes 1 to 3 of them, and the frame
        // due at 20 s drops out if it is late at all.
        std::size_t inSpan = 0;
        for (const std::int64_t time : m_frames.microseconds())
            inSpan += time >= 10'000'000 && time <= 20'000'000 ? 1 : 0;
        QCOMPARE(parseTable(result.output).rows.front()[1], static_cast<double>(inSpan));
    }

    // The real unit plays a tone on Acc X and white noise on Acc Y, losing
    // two frames in a row every 700; the real capture records 3000 frames;
    // the real vantrel-analyze finds the rate, the lost frames, the tone and
    // the white floor and level the record says it played.
    void endToEnd()
    {
        // Declared first, so it is destroyed last, after the capture and the unit.
        const vantrel::test::PrivateUserDirs dirs;
        vantrel::test::SimulatedUnit unit({"--seed", "21", "--tone", "Acc X:12.5:40", "--noise", "Acc X:2", "--noise",
                                           "Acc Y:5", "--lose-every", "700", "--lose-frames", "2"},
                                          3);
        QVERIFY2(unit.isReady(), qPrintable(unit.errorOutput()));
        const QString csv = m_dir.filePath(QStringLiteral("end-to-end.csv"));
        vantrel::test::Capture capture({"--port", "3", "--frequency", "250", "--frames", "3000", "--output", csv});
        QVERIFY(capture.run());
        QCOMPARE(capture.exitCode(), 0);

        // The truth, from the unit's record.
        double toneHertz = 0, toneAmplitude = 0, accYNoise = 0;
        std::vector<std::uint64_t> lost;
        for (const sim::recordline::Entry &entry : unit.recordEntries()) {
            // Noise is played on two channels, so its entry is told apart by channel number; there
            // is only one tone. The figures read here are compared with the settings below, so a
            // setting that never reached the unit fails before any analysis is judged.
            if (entry.kind == sim::recordline::Entry::Kind::Truth && entry.model == "tone") {
                toneHertz = entry.figures[0];
                toneAmplitude = entry.figures[1];
            } else if (entry.kind == sim::recordline::Entry::Kind::Truth && entry.model == "noise" &&
                       entry.number == kAccY) {
                accYNoise = entry.figures[0];
            } else if (entry.kind == sim::recordline::Entry::Kind::LostFrame) {
                lost.push_back(entry.number);
            }
        }
        QCOMPARE(toneHertz, 12.5);
        QCOMPARE(toneAmplitude, 40.0);
        QCOMPARE(accYNoise, 5.0);
        // Frames 700 and 701, 1400 and 1401, ... among the first 3008 the unit
        // produced: the 3000 the capture took and the 8 lost between them.
        const auto lostBefore = static_cast<double>(
            std::count_if(lost.begin(), lost.end(), [](std::uint64_t sequence) { return sequence < 3000 + 8; }));
        // The pairs at 700, 1400, 2100 and 2800 make 8. The next, at 3500, lies past the limit,
        // which leaves out whatever the unit lost after the capture had its frames.
        QCOMPARE(lostBefore, 8.0);

        // Runs the program and returns the same CommandResult as the direct calls, with the exit
        // code as its status. The wait is given in milliseconds: one minute.
        const auto analyze = [&](const QStringList &arguments) {
            QProcess process;
            process.start(analyzePath(), arguments);
            process.waitForFinished(60'000);
            return CommandResult{static_cast<ExitStatus>(process.exitCode()),
                                 QString::fromUtf8(process.readAllStandardOutput()),
                                 QString::fromUtf8(process.readAllStandardError())};
        };

        const CommandResult noise = analyze({"noise", csv, "--channel", "Acc Y"});
        QCOMPARE(noise.status, ExitStatus::Done);
        const Table statistics = parseTable(noise.output);
        QCOMPARE(statistics.rows.front()[1], 3000.0);
        QCOMPARE(statistics.rows.front()[6], 8.0);
        const double deviation = statistics.rows.front()[3];
        qInfo("Acc Y: standard deviation %.4f counts, played %.1f", deviation, accYNoise);
        // Over 3000 frames an estimated deviation strays by about 1 / sqrt(6000), or 1.3 %, so 5 %
        // (4.75 to 5.25 counts) leaves room for chance.
        QVERIFY(std::abs(deviation / accYNoise - 1) < 0.05);
        static const QRegularExpression rateText(QStringLiteral(", ([0-9.]+) frames/s "));
        const double rate = rateText.match(noise.errors).captured(1).toDouble();
        qInfo("sample rate %.4f frames/s", rate);
        QVERIFY(std::abs(rate / 250 - 1) < 1e-3);

        const CommandResult spectrum = analyze({"spectrum", csv});
        QCOMPARE(spectrum.status, ExitStatus::Done);
        const Table density = parseTable(spectrum.output);
        QCOMPARE(density.columns.size(), kChannelCount); // the frequency and all but Count
        // Row 0 is the bin at 0 Hz, so the frequency of row 1 is the width of a bin.
        const double binWidth = density.rows[1][0];
        const auto [hertz, power] = firstPeak(lineAbout(spectrum.errors, QStringLiteral("Acc X")));
        // A sine of amplitude A has a mean square of A^2 / 2: 800 counts^2 for 40. The 0.1 dB
        // allowed below is about 2.3 %, or some 782 to 819 counts^2.
        const double error = 10 * std::log10(power / (toneAmplitude * toneAmplitude / 2));
        qInfo("tone found at %.4f Hz (bins of %.4f Hz), power off by %+.4f dB", hertz, binWidth, error);
        QVERIFY(std::abs(hertz - toneHertz) <= binWidth);
        QVERIFY(std::abs(error) <= 0.1);
        const qsizetype accYColumn = density.columns.indexOf(QStringLiteral("Acc Y"));
        double sum = 0;
        // Leaves out the first and last bins, 0 Hz and half the sample rate, which do not carry
        // the doubled density of a one-sided spectrum; hence the - 2 in the divisor.
        for (qsizetype k = 1; k + 1 < density.rows.size(); ++k)
            sum += density.rows[k][accYColumn];
        const double floor = sum / static_cast<double>(density.rows.size() - 2);
        // White noise spreads its variance evenly from 0 to half the sample rate: 25 / 125 = 0.2
        // counts^2/Hz.
        const double expectedFloor = 2 * accYNoise * accYNoise / 250;
        qInfo("Acc Y floor %.5f counts^2/Hz, 2 sigma^2 / fs %.5f", floor, expectedFloor);
        QVERIFY(std::abs(floor / expectedFloor - 1) < 0.05);

        const CommandResult adev = analyze({"adev", csv, "--channel", "Acc Y"});
        QCOMPARE(adev.status, ExitStatus::Done);
        const Table curve = parseTable(adev.output);
        for (const QList<double> &point : curve.rows) {
            // tau times the rate is the number of frames averaged. Past 30 of them, fewer than 100
            // separate averages fit in 3000 frames and chance could exceed the 10 % allowed.
            // Stopping here relies on the rows coming in order of rising tau.
            if (point[0] * 250 > 30)
                break;
            // The mean of n frames of white noise deviates by sigma / sqrt(n): 2.5 counts at n =
            // 4.
            const double expected = accYNoise / std::sqrt(point[0] * 250);
            QVERIFY2(std::abs(point[1] / expected - 1) < 0.1, qPrintable(QString::number(point[0])));
        }
        static const QRegularExpression whiteText(QStringLiteral("Acc Y: ([0-9.e+-]+) counts at tau ([0-9.]+) s"));
        const QRegularExpressionMatch white = whiteText.match(adev.errors);
        qInfo("Acc Y at tau %s s: %s counts, sigma / sqrt(fs) %.4f", qPrintable(white.captured(2)),
              qPrintable(white.captured(1)), accYNoise / std::sqrt(250.0));
        // At 1 s the expected value is 5 / sqrt(250) = 0.316 counts. Only 12 separate averages of
        // 250 frames fit in the recording, so the margin is wider here, 15 %.
        QVERIFY(std::abs(white.captured(1).toDouble() / (accYNoise / std::sqrt(250.0)) - 1) < 0.15);
    }
};

// Supplies main(). The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be
// included after it.
QTEST_MAIN(AnalyzeTest)
#include "test_analyze.moc"
