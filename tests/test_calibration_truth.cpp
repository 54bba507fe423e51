// The simulated unit's calibration truth on its own: the options that set
// it and what they refuse, the readings it plays (clear of 0 and 1023 and of
// the flow and marker bytes, the same for a seed), and the record's lines
// read back. How well a calibration finds it is test_calibration's.

#include "link/serve/CommandState.h"
#include "tools/sim/CalibrationTruth.h"
#include "tools/sim/Options.h"
#include "tools/sim/ReadingGenerator.h"

#include <QTest>

#include <variant>

using namespace vantrel;
using namespace vantrel::sim;
using namespace vantrel::serve;

// Checks the simulated unit's calibration truth without running a unit. Command-line words go
// through the option parser, and the result is either a truth or a refusal with its message.
// Accepted truths are played through seeded generators and checked reading by reading, or written
// as record lines and parsed back. Refused ones are compared with the exact text the user would
// see. The metatype lets a truth travel as a column of test data.
Q_DECLARE_METATYPE(CalibrationTruth)

namespace {

ParseResult parsed(const QStringList &arguments)
{
    std::vector<std::string> words;
    for (const QString &argument : arguments)
        words.push_back(argument.toStdString());
    return parseOptions(words);
}

// For options the test expects to be accepted: a refusal aborts the whole program through qFatal,
// printing the parser's message, instead of failing one row.
CalibrationTruth truthOf(const QStringList &arguments)
{
    const ParseResult result = parsed(arguments);
    if (const auto *error = std::get_if<UsageError>(&result))
        qFatal("refused: %s", error->message.c_str());
    return std::get<SimOptions>(result).calibration;
}

} // namespace

class CalibrationTruthTest : public QObject {
    Q_OBJECT
private slots:
    // A unit being calibrated plays its truth as the sway plays: readings
    // clear of 0 and 1023 unless clipping is allowed, never holding a flow or
    // marker byte, the same for the same seed.
    void truthReadingsKeepTheSwaysRules_data()
    {
        QTest::addColumn<CalibrationTruth>("truth");
        QTest::addColumn<bool>("clips");
        QTest::newRow("tumble") << truthOf({"--motion", "tumble", "--mag-offset", "150,-150,100", "--soft-iron",
                                            "1.3,0.3,0,0.3,1,0.1,0,0.1,0.9", "--mag-field", "250", "--outliers",
                                            "0.05"})
                                << false;
        QTest::newRow("faces, 1.5g's gains") << truthOf({"--motion=faces", "--acc-offset", "40,-40,0", "--acc-gain",
                                                         "1.2,1.2,0.8", "--sensor-noise", "3"})
                                             << false;
        QTest::newRow("clipping allowed")
            << truthOf({"--mag-field", "480", "--sensor-noise", "4", "--allow-clipping"}) << true;
    }
    void truthReadingsKeepTheSwaysRules()
    {
        QFETCH(CalibrationTruth, truth);
        QFETCH(bool, clips);
        // Two generators with one seed must be stepped in lockstep, one call each per turn with
        // equal arguments, or their sequences could not be compared.
        ReadingGenerator generator(9, truth);
        ReadingGenerator same(9, truth);
        bool clipped = false;
        for (int i = 0; i < 20000; ++i) {
            const Readings readings = generator.next(Range::G1_5, 0.004);
            QVERIFY(same.next(Range::G1_5, 0.004) == readings);
            // Slot 0 stays zero here, so the loop below starts at 1; counting that zero would make
            // every row look clipped.
            QCOMPARE(readings[0], 0);
            for (int k = 1; k < kChannelCount; ++k) {
                const Reading value = readings[static_cast<std::size_t>(k)];
                QVERIFY(value >= 0 && value <= 1023);
                clipped = clipped || value == 0 || value == 1023;
                // Up to 1023 the high byte is at most 3, so the low byte is the one examined. For
                // example 529 is 0x211, whose low byte 0x11 is the XON character.
                const auto low = static_cast<std::uint8_t>(value & 0xFF);
                QVERIFY(low != kXon && low != kXoff && low != kStartMarker && low != kEndMarker);
            }
        }
        // Compared only after the whole run, and in both directions: the row that allows clipping
        // fails if no reading ever reaches 0 or 1023.
        QCOMPARE(clipped, clips);
    }

    // The truth's options, and what is refused with them.
    void truthOptionsRefused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("a motion of no kind") << QStringList{"--motion", "spin"} << "invalid value 'spin' for --motion";
        QTest::newRow("two offsets for three axes")
            << QStringList{"--mag-offset", "1,2"} << "invalid value '1,2' for --mag-offset";
        QTest::newRow("a tilt past 180") << QStringList{"--tilt", "181"} << "invalid value '181' for --tilt";
        // Row one holds 0.2 in its second place, but row two holds 0 in its first, so the mirrored
        // entries differ.
        QTest::newRow("a soft-iron matrix not symmetric") << QStringList{"--soft-iron", "1,0.2,0,0,1,0,0,0,1"}
                                                          << "--soft-iron must be symmetric and positive-definite";
        // Symmetric this time, but the -1 on the diagonal is a negative eigenvalue, so the same
        // message is due.
        QTest::newRow("a soft-iron matrix not positive-definite")
            << QStringList{"--soft-iron", "1,0,0,0,-1,0,0,0,1"}
            << "--soft-iron must be symmetric and positive-definite";
        // The centre is 512 + 150 = 662; the field of 400 and 5 counts more on each side give 662
        // - 405 = 257 and 662 + 405 = 1067.
        QTest::newRow("a field that clips")
            << QStringList{"--mag-field", "400", "--mag-offset", "150,0,0"}
            << "Mag X would reach 0 or 1023 (257 to 1067): lower --mag-field, --mag-offset or --soft-iron, or give "
               "--allow-clipping";
        // At 1.5g full scale, 1g is 512 / 1.5 = 341.3 counts; a gain of 1.5 makes it 512, and 5
        // more on each side of 512 give -5 and 1029.
        QTest::newRow("gains that clip at 1.5g")
            << QStringList{"--acc-gain", "1,1,1.5"}
            << "Acc Z would reach 0 or 1023 (-5 to 1029): lower --acc-gain or --acc-offset, or give --allow-clipping";
        QTest::newRow("clipping allowed alone")
            << QStringList{"--allow-clipping"}
            << "--allow-clipping needs --motion or another option of the calibration "
               "truth";
        QTest::newRow("a truth for a replay") << QStringList{"--replay", "a.csv", "--motion", "faces"}
                                              << "--replay plays recorded readings: the calibration truth cannot go "
                                                 "with it";
    }
    void truthOptionsRefused()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const ParseResult result = parsed(arguments);
        // Must come before std::get, which throws if the options were accepted; QVERIFY leaves the
        // function on failure.
        QVERIFY(std::holds_alternative<UsageError>(result));
        QCOMPARE(QString::fromStdString(std::get<UsageError>(result).message), message);
    }

    // The record states the truth in the options' words, and reads back to it.
    void truthRecordReadsBack()
    {
        QVERIFY(!truthOf({}).given);
        // The matrix has to pass the parser's own check: it is symmetric, and its leading minors
        // 1.6, 1.51 and 1.802 are all positive.
        const CalibrationTruth truth =
            truthOf({"--motion", "faces", "--tilt", "45.5", "--mag-offset", "-150,0.25,150", "--soft-iron",
                     "1.6,0.3,-0.1,0.3,1,0,-0.1,0,1.2", "--mag-field", "180", "--acc-offset", "3,-4,5", "--acc-gain",
                     "0.9,1,1.1", "--sensor-noise", "2.5", "--outliers", "0.05"});
        const std::vector<std::string> lines = truthRecord(truth);
        QCOMPARE(lines.front(), std::string("calibration --motion faces"));
        // The index relies on the order of the record's lines, so a new line placed ahead of this
        // one shifts it.
        QCOMPARE(lines[2], std::string("calibration --mag-offset -150,0.25,150"));
        const std::optional<CalibrationTruth> back = truthFromRecord(lines);
        QVERIFY(back);
        // Comparing text alone would miss a setting that the record leaves out both times, so the
        // matrix and motion are also compared as values.
        QCOMPARE(truthRecord(*back), lines);
        QCOMPARE(back->softIron, truth.softIron);
        QCOMPARE(back->motion, CalibrationMotion::Faces);
        QVERIFY(!back->clippingAllowed);
        const std::optional<CalibrationTruth> clipping =
            truthFromRecord(truthRecord(truthOf({"--mag-field", "500", "--allow-clipping"})));
        QVERIFY(clipping && clipping->clippingAllowed);
        // Lines that state no calibration give no truth at all, rather than a default one.
        QVERIFY(!truthFromRecord({"seed 3", "frame 0 1 2 3 4 5 6 7 8 9"}));
        // An unknown motion makes the reading fail as a whole.
        QVERIFY(!truthFromRecord({"calibration --motion sideways"}));
    }
};

// No application object is created, so tests added here cannot depend on an event loop.
QTEST_APPLESS_MAIN(CalibrationTruthTest)
#include "test_calibration_truth.moc"
