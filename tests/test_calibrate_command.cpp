// vantrel-analyze calibrate end to end: the real simulated unit plays a unit
// of known truth, the real vantrel-capture records it, and the command's
// figures and file must find what the unit's record says it played, the same
// to the last bit every time; and what the command refuses to do.

#include "analysis/calibration/CalibrationFile.h"
#include "record/CsvFormat.h"
#include "tests/support/CaptureProcess.h"
#include "tests/support/PrivateUserDirs.h"
#include "tests/support/SimulatedUnit.h"
#include "tools/analyze/CalibrateCommand.h"
#include "tools/sim/CalibrationTruth.h"
#include "tools/sim/ReadingGenerator.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <Eigen/Dense>
#include <cmath>

using namespace vantrel;
using namespace vantrel::test;
using vantrel::analyze::ExitStatus;
using vantrel::calibration::StoredCalibration;

Q_DECLARE_METATYPE(vantrel::analyze::ExitStatus)

namespace {

// The longest recording here is about 17 s at the line's rate.
constexpr std::chrono::milliseconds kCaptureTimeout{120'000};

bool recordFrames(const SimulatedUnit &unit, int frames, const QString &path)
{
    Capture capture({QStringLiteral("--port"), QString::number(unit.port()), QStringLiteral("--frames"),
                     QString::number(frames), QStringLiteral("--output"), path});
    capture.start();
    return capture.waitForExit(kCaptureTimeout) && capture.exitCode() == 0;
}

StoredCalibration readBack(const QString &path)
{
    const auto read = calibration::readCalibrationFile(readFile(path));
    if (const QString *fault = std::get_if<QString>(&read))
        qFatal("%s: %s", qPrintable(path), qPrintable(*fault));
    return std::get<StoredCalibration>(read);
}

std::vector<std::string> linesOf(const QStringList &lines)
{
    std::vector<std::string> out;
    for (const QString &line : lines)
        out.push_back(line.toStdString());
    return out;
}

} // namespace

class CalibrateCommandTest : public QObject {
    Q_OBJECT
public:
    static void initMain() { makePrivateUserDirsForTheProcess(); }

private slots:
    // A tumbling unit: accepted, the offset within half a count and each
    // element of S within 0.5 % of its largest, and the same file each time.
    void aTumbleIsCalibratedAsPlayed()
    {
        SimulatedUnit unit({"--flood", "--seed", "11", "--motion", "tumble", "--mag-offset", "-120,80,40",
                            "--soft-iron", "1.2,0.2,0,0.2,0.9,0.1,0,0.1,1.1", "--mag-field", "280", "--sensor-noise",
                            "2", "--outliers", "0.05"});
        QVERIFY2(unit.isReady(), qPrintable(unit.errorOutput()));
        const QString csv = m_files.filePath(QStringLiteral("tumble.csv"));
        const QString json = m_files.filePath(QStringLiteral("tumble.json"));
        // About a minute of the unit's time, as a user would turn it.
        QVERIFY(recordFrames(unit, 30000, csv));

        const analyze::CommandResult result = analyze::runCalibrate({csv, QStringLiteral("--output"), json});
        QCOMPARE(result.status, ExitStatus::Done);
        QCOMPARE(result.output, QString()); // the file took it
        QVERIFY2(result.errors.startsWith(QStringLiteral("Magnetometer: corrected = S * (m - offset)")) &&
                     result.errors.endsWith(QStringLiteral("  faces          0 of 6 taken\n")) &&
                     result.errors.contains(QStringLiteral("\n  accepted\n")),
                 qPrintable(result.errors));
        const std::optional<sim::CalibrationTruth> truth = sim::truthFromRecord(linesOf(unit.recordLines()));
        QVERIFY(truth);

        const StoredCalibration stored = readBack(json);
        QVERIFY(stored.magnetometer.offset && stored.magnetometer.matrix);
        QVERIFY(!stored.magnetometer.refused);
        QVERIFY(!stored.accelerometer); // a tumble is never still on a face
        const Eigen::Vector3d offset(512 + truth->magOffset[0], 512 + truth->magOffset[1], 512 + truth->magOffset[2]);
        const Eigen::Matrix3d distortion =
            Eigen::Map<const Eigen::Matrix<double, 3, 3, Eigen::RowMajor>>(truth->softIron.data());
        Eigen::Matrix3d s = distortion.inverse();
        s /= std::cbrt(s.determinant());
        QVERIFY((*stored.magnetometer.offset - offset).cwiseAbs().maxCoeff() <= 0.5);
        QVERIFY((*stored.magnetometer.matrix - s).cwiseAbs().maxCoeff() <= 0.005 * s.cwiseAbs().maxCoeff());
        QVERIFY(stored.magnetometer.fieldSpread <= 0.01);
        QVERIFY(stored.magnetometer.coverage >= 0.9);
        QCOMPARE(stored.magnetometer.clipped, 0);
        QVERIFY(stored.magnetometer.points > 27000 && stored.magnetometer.points < 30000);

        // The same recording, the same figures and the same file, byte for
        // byte; without --output the file goes to standard output.
        const QByteArray written = readFile(json);
        const analyze::CommandResult again = analyze::runCalibrate({csv, QStringLiteral("--output=") + json});
        QCOMPARE(again.errors, result.errors);
        QCOMPARE(readFile(json), written);
        const analyze::CommandResult toOutput = analyze::runCalibrate({csv});
        QCOMPARE(toOutput.status, ExitStatus::Done);
        QCOMPARE(toOutput.output.toUtf8(), written);
    }

    // A unit turned from face to face: the accelerometer calibrated within a
    // count and 0.2 %, the magnetometer refused for its coverage, and the
    // file says so.
    void sixFacesAreCalibratedAndTheMagnetometerRefused()
    {
        SimulatedUnit unit({"--line-rate", "--seed", "12", "--motion", "faces", "--acc-offset", "10,-20,15",
                            "--acc-gain", "1.02,0.98,1.01", "--sensor-noise", "2"});
        QVERIFY2(unit.isReady(), qPrintable(unit.errorOutput()));
        const QString csv = m_files.filePath(QStringLiteral("faces.csv"));
        const QString json = m_files.filePath(QStringLiteral("faces.json"));
        // Six faces of 2.75 s each, at 1.91 ms a frame.
        QVERIFY(recordFrames(unit, 8400, csv));

        const analyze::CommandResult result = analyze::runCalibrate({csv, QStringLiteral("--output"), json});
        QCOMPARE(result.status, ExitStatus::Refused);
        QVERIFY2(result.errors.contains(QStringLiteral("\nvantrel-analyze: calibration refused: coverage ")),
                 qPrintable(result.errors));
        QVERIFY2(result.errors.contains(QStringLiteral("6 of 6 taken: +X -X +Y -Y +Z -Z")), qPrintable(result.errors));

        const std::optional<sim::CalibrationTruth> truth = sim::truthFromRecord(linesOf(unit.recordLines()));
        QVERIFY(truth);
        const StoredCalibration stored = readBack(json);
        QVERIFY(stored.magnetometer.refused);
        QVERIFY(stored.magnetometer.refused->startsWith(QStringLiteral("coverage ")));
        QVERIFY(stored.accelerometer);
        QCOMPARE(stored.accelerometer->faces, 6);
        for (std::size_t axis = 0; axis < 3; ++axis) {
            QVERIFY(stored.accelerometer->offset[axis] && stored.accelerometer->countsPerG[axis]);
            const double perG = truth->accGain[axis] * sim::countsPerG(Range::G2);
            QVERIFY(std::abs(*stored.accelerometer->offset[axis] - 512 - truth->accOffset[axis]) <= 1);
            QVERIFY(std::abs(*stored.accelerometer->countsPerG[axis] / perG - 1) <= 0.002);
        }
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<ExitStatus>("status");
        QTest::addColumn<QString>("errors");
        const QString more = QStringLiteral("\nRun vantrel-analyze --help for more.\n");
        QTest::newRow("no recording") << QStringList{} << ExitStatus::BadArguments
                                      << "vantrel-analyze: calibrate needs a recording: vantrel-analyze calibrate "
                                         "FILE.csv" +
                                             more;
        QTest::newRow("an unknown option") << QStringList{"a.csv", "--bogus"} << ExitStatus::BadArguments
                                           << "vantrel-analyze: unknown option '--bogus'" + more;
        QTest::newRow("two recordings") << QStringList{"a.csv", "b.csv"} << ExitStatus::BadArguments
                                        << "vantrel-analyze: calibrate takes one recording, not 'b.csv' as well" + more;
        QTest::newRow("--output without its file") << QStringList{"a.csv", "--output"} << ExitStatus::BadArguments
                                                   << "vantrel-analyze: missing value after '--output'" + more;
        QTest::newRow("--output= empty") << QStringList{"a.csv", "--output="} << ExitStatus::BadArguments
                                         << "vantrel-analyze: invalid value '' for --output" + more;
        QTest::newRow("a recording that is not there")
            << QStringList{"none.csv"} << ExitStatus::CannotRead << "vantrel-analyze: cannot read none.csv";
        QTest::newRow("a file that is no recording")
            << QStringList{"not-a-recording.csv"} << ExitStatus::CannotRead
            << "vantrel-analyze: cannot read not-a-recording.csv: line 1: not a recording";
        QTest::newRow("an output that cannot be written")
            << QStringList{"few.csv", "--output", "no-folder/out.json"} << ExitStatus::CannotWrite
            << "vantrel-analyze: cannot write no-folder/out.json: ";
    }
    void refusals()
    {
        QFETCH(QStringList, arguments);
        QFETCH(ExitStatus, status);
        QFETCH(QString, errors);
        QVERIFY(QDir::setCurrent(m_files.path()));
        QFile notARecording(QStringLiteral("not-a-recording.csv"));
        QVERIFY(notARecording.open(QIODevice::WriteOnly) && notARecording.write("hello\n") == 6);
        notARecording.close();
        QFile few(QStringLiteral("few.csv"));
        std::string text = record::csvPreamble(std::chrono::system_clock::now());
        record::appendCsvRow(text, 0, Readings{0, 500, 500, 500, 500, 500, 500, 500, 500, 500});
        QVERIFY(few.open(QIODevice::WriteOnly) && few.write(text.data(), static_cast<qint64>(text.size())) > 0);
        few.close();
        const analyze::CommandResult result = analyze::runCalibrate(arguments);
        QCOMPARE(result.status, status);
        // After the figures, for a recording that was read.
        QVERIFY2(result.errors.contains(errors), qPrintable(result.errors));
    }

private:
    QTemporaryDir m_files;
};

QTEST_GUILESS_MAIN(CalibrateCommandTest)
#include "test_calibrate_command.moc"
