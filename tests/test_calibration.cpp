// The calibration core on readings the simulated unit's own generator plays
// from a known truth (tools/sim/TruthReadings.h), in this process: the
// magnetometer's fit against the truth over a table of units, its refusals,
// the accelerometer's six faces, the coverage regions, the bounded sample
// for quick refits and the calibration file read back. The real programs
// end to end are in test_calibrate_command.

#include "analysis/calibration/CalibrationFile.h"
#include "analysis/calibration/EvenSample.h"
#include "analysis/calibration/MagnetometerCalibration.h"
#include "analysis/calibration/SensorPoints.h"
#include "analysis/calibration/SixFaceCalibration.h"
#include "analysis/calibration/SphereRegions.h"
#include "tools/sim/CalibrationTruth.h"
#include "tools/sim/ReadingGenerator.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <Eigen/Dense>
#include <cmath>
#include <random>

using namespace vantrel;
using namespace vantrel::calibration;
using vantrel::sim::CalibrationMotion;
using vantrel::sim::CalibrationTruth;

Q_DECLARE_METATYPE(vantrel::sim::CalibrationTruth)
Q_DECLARE_METATYPE(vantrel::Range)

namespace {

using Offset = std::array<double, 3>;
using Matrix = std::array<double, 9>;

constexpr Matrix kIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1};
constexpr double kHertz = 100;

Matrix diagonal(double x, double y, double z)
{
    return {x, 0, 0, 0, y, 0, 0, 0, z};
}

// Symmetric, with these elements off the diagonal.
Matrix coupled(double x, double y, double z, double xy, double xz, double yz)
{
    return {x, xy, xz, xy, y, yz, xz, yz, z};
}

Eigen::Matrix3d distortionOf(const CalibrationTruth &truth)
{
    Eigen::Matrix3d a;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            a(r, c) = truth.softIron[static_cast<std::size_t>(3 * r + c)];
    return a;
}

// The soft-iron matrix the fit should find: A⁻¹, scaled to det 1.
Eigen::Matrix3d trueMatrix(const CalibrationTruth &truth)
{
    const Eigen::Matrix3d s = distortionOf(truth).inverse();
    return s / std::cbrt(s.determinant());
}

Eigen::Vector3d trueOffset(const CalibrationTruth &truth)
{
    return Eigen::Vector3d(truth.magOffset[0], truth.magOffset[1], truth.magOffset[2]).array() + 512;
}

// A tumbling unit of this magnetometer, with the strongest field whose
// readings stay clear of 0 and 1023 (the sim's own rule, five standard
// deviations of noise kept free).
CalibrationTruth tumbling(Offset offset, Matrix softIron, double noise, double outliers = 0, double tilt = 180)
{
    CalibrationTruth truth;
    truth.given = true;
    truth.magOffset = offset;
    truth.softIron = softIron;
    truth.noise = noise;
    truth.outliers = outliers;
    truth.tiltDegrees = tilt;
    const Eigen::Matrix3d a = distortionOf(truth);
    double field = 511;
    for (int axis = 0; axis < 3; ++axis)
        field =
            std::min(field, (510 - std::abs(offset[static_cast<std::size_t>(axis)]) - 5 * noise) / a.row(axis).norm());
    truth.magField = std::floor(field);
    return truth;
}

// A unit held on its faces in turn, with these accelerometer offsets and gains.
CalibrationTruth onFaces(Offset offset, Offset gain, double noise)
{
    CalibrationTruth truth;
    truth.given = true;
    truth.motion = CalibrationMotion::Faces;
    truth.accOffset = offset;
    truth.accGain = gain;
    truth.noise = noise;
    return truth;
}

// Frames for one round of the six faces at 250 Hz, the unit's fastest, with
// the last face's hold whole.
constexpr double kFacesHertz = 250;
constexpr int kSixFacesFrames = 4000;

std::vector<TimedReadings> played(const CalibrationTruth &truth, int frames, Range range = Range::G2,
                                  double hertz = kHertz)
{
    sim::ReadingGenerator generator(1, truth);
    std::vector<TimedReadings> out;
    for (int i = 0; i < frames; ++i)
        out.push_back({static_cast<std::int64_t>(std::llround(i * 1e6 / hertz)), generator.next(range, 1 / hertz)});
    return out;
}

std::vector<TimedReadings> playedOnFaces(const CalibrationTruth &truth, int frames, Range range = Range::G2)
{
    return played(truth, frames, range, kFacesHertz);
}

} // namespace

class CalibrationTest : public QObject {
    Q_OBJECT
private slots:
    // Each row a unit as the simulated unit plays it: hard-iron offsets up to
    // 150 counts, axis ratios up to 1.6, cross-coupling up to 0.3, noise of 1
    // to 3 counts, 5 % outliers; the rows with little coverage must be
    // refused, and only they.
    void magnetometerFitFindsTheTruth_data()
    {
        QTest::addColumn<CalibrationTruth>("truth");
        QTest::addColumn<int>("frames");
        QTest::addColumn<bool>("refused");
        const Offset none{0, 0, 0};
        QTest::newRow("a sphere, centred") << tumbling(none, kIdentity, 1) << 6000 << false;
        QTest::newRow("hard iron +150 on X") << tumbling({150, 0, 0}, kIdentity, 1) << 6000 << false;
        QTest::newRow("hard iron -150 on each axis") << tumbling({-150, -150, -150}, kIdentity, 2) << 6000 << false;
        QTest::newRow("hard iron mixed, noise 3") << tumbling({120, -90, 45}, kIdentity, 3) << 6000 << false;
        QTest::newRow("X 1.6 times Y and Z") << tumbling({40, -30, 20}, diagonal(1.6, 1, 1), 1) << 6000 << false;
        QTest::newRow("Z 1.6 times X, offset -140")
            << tumbling({0, 0, -140}, diagonal(1, 1.25, 1.6), 2) << 6000 << false;
        QTest::newRow("ratios 1.3 and 0.8125") << tumbling({-60, 75, 10}, diagonal(1.3, 1, 0.8125), 2) << 6000 << false;
        QTest::newRow("coupling 0.3 X-Y") << tumbling({30, 30, -30}, coupled(1, 1, 1, 0.3, 0, 0), 1) << 6000 << false;
        QTest::newRow("coupling 0.3 X-Z, -0.2 Y-Z")
            << tumbling({-100, 50, 80}, coupled(1.1, 0.9, 1, 0, 0.3, -0.2), 2) << 6000 << false;
        QTest::newRow("ratio 1.6 and coupling 0.3, offset 150")
            << tumbling({150, -50, 0}, coupled(1.6, 1, 1.2, 0.3, 0.1, 0.2), 2) << 6000 << false;
        QTest::newRow("5 % outliers") << tumbling({50, 60, -70}, kIdentity, 1, 0.05) << 6000 << false;
        QTest::newRow("5 % outliers, coupling 0.3, noise 2")
            << tumbling({-80, 100, 20}, coupled(1.2, 1, 0.9, 0.3, -0.1, 0.15), 2, 0.05) << 6000 << false;
        QTest::newRow("5 % outliers, ratio 1.6, noise 3")
            << tumbling({100, -120, 60}, diagonal(1, 1.6, 1.3), 3, 0.05) << 6000 << false;
        QTest::newRow("5 % outliers, offset -150, coupling -0.3")
            << tumbling({-150, 0, 150}, coupled(1, 1.2, 1.1, -0.3, 0.2, 0), 1, 0.05) << 6000 << false;
        QTest::newRow("tilted up to 80 degrees: two thirds")
            << tumbling({-50, 20, -10}, diagonal(1, 1.2, 1), 1, 0, 80) << 6000 << false;
        QTest::newRow("tilted up to 110 degrees: most directions")
            << tumbling({20, -40, 60}, coupled(1.2, 1, 1, 0.1, 0, 0), 2, 0, 110) << 6000 << false;
        QTest::newRow("a short tumble of 30 s") << tumbling({-30, 10, 90}, diagonal(1.1, 1, 1.3), 2) << 3000 << false;
        QTest::newRow("turned flat on the table: a ring") << tumbling({40, 40, 40}, kIdentity, 1, 0, 0) << 6000 << true;
        QTest::newRow("tilted up to 30 degrees")
            << tumbling({-20, 80, 0}, diagonal(1.2, 1, 1), 2, 0, 30) << 6000 << true;
        QTest::newRow("tilted up to 45 degrees, outliers")
            << tumbling({60, 0, -60}, coupled(1, 1.1, 1, 0.2, 0, 0), 2, 0.05, 45) << 6000 << true;
        QTest::newRow("tilted up to 60 degrees: half the sphere")
            << tumbling({0, -100, 100}, diagonal(1.3, 1, 1), 3, 0, 60) << 6000 << true;
        QTest::newRow("too few points") << tumbling({10, 20, 30}, kIdentity, 1) << 80 << true;
    }
    void magnetometerFitFindsTheTruth()
    {
        QFETCH(CalibrationTruth, truth);
        QFETCH(int, frames);
        QFETCH(bool, refused);
        QVERIFY(!sim::truthProblem(truth));
        const std::vector<TimedReadings> readings = played(truth, frames);
        const MagnetometerCalibration fit = calibrateMagnetometer(readings);
        QCOMPARE(fit.clipped, std::size_t{0});

        const Eigen::Matrix3d s = trueMatrix(truth);
        const double offsetError = (fit.offset - trueOffset(truth)).cwiseAbs().maxCoeff();
        const double matrixError = (fit.matrix - s).cwiseAbs().maxCoeff() / s.cwiseAbs().maxCoeff();
        qInfo("| %s | %.3f | %.4f %% | %.3f %% | %.0f %% | %.3f | %zu | %s |", QTest::currentDataTag(), offsetError,
              100 * matrixError, 100 * fit.fieldSpread, 100 * fit.coverage, fit.residual, fit.outliers,
              fit.refused ? fit.refused->c_str() : "accepted");

        QCOMPARE(fit.refused.has_value(), refused);
        if (fit.fitted)
            QCOMPARE(fit.refused.has_value(), fit.coverage < kLeastCoverage || fit.pointsUsed < kLeastPoints);
        if (refused)
            return;
        QVERIFY2(offsetError <= 0.5, qPrintable(QString::number(offsetError)));
        QVERIFY2(matrixError <= 0.005, qPrintable(QString::number(matrixError)));
        if (truth.noise <= 2)
            QVERIFY2(fit.fieldSpread <= 0.01, qPrintable(QString::number(fit.fieldSpread)));
        // The same readings, the same parameters to the last bit.
        const MagnetometerCalibration again = calibrateMagnetometer(readings);
        QCOMPARE(again.offset, fit.offset);
        QCOMPARE(again.matrix, fit.matrix);
    }

    // Clipped readings are left out of the fit and counted, frame by frame.
    void clippedReadingsAreLeftOutAndCounted()
    {
        CalibrationTruth truth = tumbling({100, 0, 0}, kIdentity, 1);
        truth.magField = 450;
        QVERIFY(sim::truthProblem(truth));
        truth.clippingAllowed = true;
        QVERIFY(!sim::truthProblem(truth));
        const std::vector<TimedReadings> readings = played(truth, 6000);
        std::size_t clipped = 0;
        for (const TimedReadings &frame : readings)
            clipped += std::any_of(frame.readings.begin() + 1, frame.readings.begin() + 4,
                                   [](Reading r) { return r == 0 || r == 1023; });
        const MagnetometerCalibration fit = calibrateMagnetometer(readings);
        QVERIFY(clipped > 100);
        QCOMPARE(fit.clipped, clipped);
        QCOMPARE(fit.pointsUsed + fit.outliers + fit.clipped, readings.size());
    }

    // A unit turned from face to face: each axis's offset within 1 count and
    // its counts per g within 0.2 %, at any range.
    void sixFacesFindTheTruth_data()
    {
        QTest::addColumn<CalibrationTruth>("truth");
        QTest::addColumn<Range>("range");
        QTest::newRow("as made, 2g") << onFaces({0, 0, 0}, {1, 1, 1}, 1) << Range::G2;
        QTest::newRow("offsets and gains, 2g, noise 2") << onFaces({12, -25, 40}, {0.95, 1.05, 1.02}, 2) << Range::G2;
        QTest::newRow("1.5g, noise 3") << onFaces({-30, 15, 5}, {1.08, 0.92, 1}, 3) << Range::G1_5;
        QTest::newRow("4g") << onFaces({20, 20, -20}, {1, 1.1, 0.9}, 1) << Range::G4;
        QTest::newRow("6g, noise 2") << onFaces({8, -6, 3}, {1.03, 0.97, 1.01}, 2) << Range::G6;
    }
    void sixFacesFindTheTruth()
    {
        QFETCH(CalibrationTruth, truth);
        QFETCH(Range, range);
        QVERIFY(!sim::truthProblem(truth));
        const AccelerometerCalibration faces = calibrateSixFaces(playedOnFaces(truth, kSixFacesFrames, range));
        QCOMPARE(faces.facesTaken(), 6);
        for (std::size_t axis = 0; axis < 3; ++axis) {
            QVERIFY(faces.offset[axis] && faces.countsPerG[axis] && faces.angles[axis]);
            const double perG = truth.accGain[axis] * sim::countsPerG(range);
            const double offsetError = std::abs(*faces.offset[axis] - 512 - truth.accOffset[axis]);
            const double perGError = std::abs(*faces.countsPerG[axis] / perG - 1);
            qInfo("| %s, axis %zu | %.3f | %.4f %% | %.3f |", QTest::currentDataTag(), axis, offsetError,
                  100 * perGError, *faces.angles[axis]);
            QVERIFY2(offsetError <= 1, qPrintable(QString::number(offsetError)));
            QVERIFY2(perGError <= 0.002, qPrintable(QString::number(perGError)));
            QVERIFY2(std::abs(*faces.angles[axis] - 90) < 0.5, qPrintable(QString::number(*faces.angles[axis])));
        }
    }

    // Only the axes whose two faces were both taken are calibrated, and only
    // the angles between two such axes are given.
    void sixFacesCalibrateWhatTheFacesAllow_data()
    {
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("faces");
        QTest::addColumn<QList<bool>>("axes");
        QTest::addColumn<QList<bool>>("angles");
        QTest::newRow("none: the first hold under way") << 240 << 0 << QList<bool>{0, 0, 0} << QList<bool>{0, 0, 0};
        QTest::newRow("Z, X and Y up: no axis both ways") << 2000 << 3 << QList<bool>{0, 0, 0} << QList<bool>{0, 0, 0};
        QTest::newRow("Z down too: Z alone") << 2700 << 4 << QList<bool>{0, 0, 1} << QList<bool>{0, 0, 0};
        QTest::newRow("X down too: X and Z, their angle") << 3400 << 5 << QList<bool>{1, 0, 1} << QList<bool>{0, 0, 1};
        QTest::newRow("all six") << kSixFacesFrames << 6 << QList<bool>{1, 1, 1} << QList<bool>{1, 1, 1};
    }
    void sixFacesCalibrateWhatTheFacesAllow()
    {
        QFETCH(int, frames);
        QFETCH(int, faces);
        QFETCH(QList<bool>, axes);
        QFETCH(QList<bool>, angles);
        const AccelerometerCalibration taken =
            calibrateSixFaces(playedOnFaces(onFaces({5, 5, 5}, {1, 1, 1}, 1), frames));
        QCOMPARE(taken.facesTaken(), faces);
        for (std::size_t k = 0; k < 3; ++k) {
            QCOMPARE(taken.offset[k].has_value(), axes[static_cast<qsizetype>(k)]);
            QCOMPARE(taken.countsPerG[k].has_value(), axes[static_cast<qsizetype>(k)]);
            QCOMPARE(taken.angles[k].has_value(), angles[static_cast<qsizetype>(k)]);
        }
        QCOMPARE(taken.calibrated(), axes.contains(true));
    }

    // A unit tumbling is never still long enough for a face.
    void aTumbleGivesNoFace()
    {
        QCOMPARE(calibrateSixFaces(played(tumbling({0, 0, 0}, kIdentity, 1), 6000)).facesTaken(), 0);
    }

    // The regions have equal areas: evenly spread directions fall evenly into them.
    void regionsHaveEqualAreas()
    {
        std::mt19937 random(3);
        std::normal_distribution<double> normal;
        Coverage coverage;
        constexpr int kDirections = 1'000'000;
        for (int i = 0; i < kDirections; ++i)
            coverage.add({normal(random), normal(random), normal(random)});
        const double each = double(kDirections) / kRegionCount;
        for (int region = 0; region < kRegionCount; ++region) {
            const double share = coverage.points[static_cast<std::size_t>(region)] / each;
            QVERIFY2(std::abs(share - 1) < 0.05, qPrintable(QStringLiteral("region %1: %2").arg(region).arg(share)));
            QCOMPARE(regionOf(regionMiddle(region)), region);
        }
        QCOMPARE(coverage.share(), 1.0);
        QCOMPARE(regionOf({0, 0, 1}), 0);
        QCOMPARE(regionOf({0, 0, -1}), kRegionCount - 1);
    }

    // What a refusal says of the directions the cloud lacks.
    void sparseDirectionsAreNamed()
    {
        Coverage coverage;
        for (int region = 0; region < kRegionCount; ++region) {
            const int direction = axisDirectionOf(region);
            // No point along -Z, and only every other region along +X.
            if (direction == 5 || (direction == 0 && region % 2 == 0))
                continue;
            coverage.add(regionMiddle(region));
        }
        QCOMPARE(QString::fromStdString(sparseDirections(coverage, kLeastCoverage)),
                 QStringLiteral("-Z (0 %) and +X (50 %)"));
        QCOMPARE(QString::fromStdString(sparseDirections(coverage, 0.4)), QStringLiteral("-Z (0 %)"));
    }

    // The bounded sample for quick refits: no more points than asked, spread
    // over the regions however long one direction was held, and a fit on it
    // as good as the goals ask.
    void evenSampleKeepsTheFitWithinItsBounds()
    {
        const CalibrationTruth truth = tumbling({-70, 40, 110}, coupled(1.2, 1, 0.9, 0.2, 0, -0.1), 2, 0.05);
        std::vector<TimedReadings> readings = played(truth, 4000);
        // The unit then lies still for a long while: 20000 frames of one direction.
        readings.insert(readings.end(), 20000, readings.back());
        const SensorPoints points = sensorPoints(readings, Sensor::Magnetometer);
        const MagnetometerCalibration full = calibrateMagnetometer(points.points);
        Ellipsoid seen{full.offset, full.matrix};
        const std::vector<Eigen::Vector3d> sample = evenSample(points.points, seen, 1500);
        QVERIFY(sample.size() <= 1500 && sample.size() > 1400);
        Coverage perRegion;
        for (const Eigen::Vector3d &p : sample)
            perRegion.add(seen.correction * (p - seen.centre));
        // The held direction's region gives what the others give, and that
        // is about an even share.
        const int held = perRegion.points[static_cast<std::size_t>(regionOf(full.corrected(points.points.back())))];
        QCOMPARE(held, *std::max_element(perRegion.points.begin(), perRegion.points.end()));
        QVERIFY(held <= 2 * 1500 / (perRegion.share() * kRegionCount));

        const MagnetometerCalibration quick = calibrateMagnetometer(sample);
        QVERIFY(!quick.refused);
        const Eigen::Matrix3d s = trueMatrix(truth);
        QVERIFY((quick.offset - trueOffset(truth)).cwiseAbs().maxCoeff() <= 0.5);
        QVERIFY((quick.matrix - s).cwiseAbs().maxCoeff() <= 0.005 * s.cwiseAbs().maxCoeff());
        // Before any fit, directions from the cloud's mean.
        QCOMPARE(evenSample(points.points, centredOnMean(points.points), 1000).size() <= 1000, true);
        QCOMPARE(evenSample(sample, seen, 5000).size(), sample.size());
    }

    // The file reads back as written, to the last bit of every number.
    void calibrationFileReadsBack_data()
    {
        QTest::addColumn<int>("frames");
        QTest::addColumn<double>("tilt");
        QTest::newRow("accepted, six faces") << 6000 << 180.0;
        QTest::newRow("refused for coverage") << 3000 << 20.0;
        QTest::newRow("refused for too few points: no fit") << 50 << 180.0;
    }
    void calibrationFileReadsBack()
    {
        QFETCH(int, frames);
        QFETCH(double, tilt);
        const MagnetometerCalibration magnetometer =
            calibrateMagnetometer(played(tumbling({30, -20, 10}, diagonal(1.1, 1, 0.95), 1, 0.02, tilt), frames));
        const AccelerometerCalibration accelerometer =
            calibrateSixFaces(playedOnFaces(onFaces({3, -4, 5}, {1, 1, 1}, 1), kSixFacesFrames));
        const StoredCalibration stored = storedCalibration(magnetometer, accelerometer);
        const QByteArray text = calibrationFileText(stored);
        const auto read = readCalibrationFile(text);
        if (const QString *fault = std::get_if<QString>(&read))
            QFAIL(qPrintable(*fault));
        const StoredCalibration &back = std::get<StoredCalibration>(read);
        QCOMPARE(calibrationFileText(back), text);
        QCOMPARE(back.magnetometer.offset.has_value(), magnetometer.fitted);
        if (magnetometer.fitted) {
            QCOMPARE(*back.magnetometer.offset, magnetometer.offset);
            QCOMPARE(*back.magnetometer.matrix, magnetometer.matrix);
        }
        QCOMPARE(back.magnetometer.refused.has_value(), magnetometer.refused.has_value());
        QCOMPARE(back.magnetometer.points, static_cast<std::int64_t>(magnetometer.pointsUsed));
        QVERIFY(back.accelerometer);
        QCOMPARE(back.accelerometer->faces, 6);
        QCOMPARE(back.accelerometer->countsPerG, accelerometer.countsPerG);
        QCOMPARE(back.accelerometer->offset, accelerometer.offset);
    }

    // A file that is not one is refused, saying which key is wrong.
    void calibrationFileRefusals_data()
    {
        QTest::addColumn<QByteArray>("change"); // a key of the good file replaced: "path=json"
        QTest::addColumn<QString>("message");
        QTest::newRow("a newer format") << QByteArray("format=2") << "format is not 1, the only one this program reads";
        QTest::newRow("no formula") << QByteArray("formula=null") << "formula is missing";
        QTest::newRow("an offset of two numbers")
            << QByteArray("magnetometer.offset=[1,2]") << "magnetometer.offset is neither null nor 3 numbers";
        QTest::newRow("a matrix not symmetric")
            << QByteArray("magnetometer.matrix=[[1,0.5,0],[0,1,0],[0,0,1]]") << "magnetometer.matrix is not symmetric";
        QTest::newRow("a matrix not positive-definite") << QByteArray("magnetometer.matrix=[[1,0,0],[0,-1,0],[0,0,1]]")
                                                        << "magnetometer.matrix is not positive-definite";
        QTest::newRow("a matrix of two rows") << QByteArray("magnetometer.matrix=[[1,0,0],[0,1,0]]")
                                              << "magnetometer.matrix is neither null nor 3 rows of 3 numbers";
        QTest::newRow("coverage past 1") << QByteArray("magnetometer.coverage=1.5")
                                         << "magnetometer.coverage is not a number from 0 to 1";
        QTest::newRow("points not whole")
            << QByteArray("magnetometer.points=10.5") << "magnetometer.points is not a whole number";
        QTest::newRow("no clipped count") << QByteArray("magnetometer.clipped") << "magnetometer.clipped is missing";
        QTest::newRow("refused a number")
            << QByteArray("magnetometer.refused=3") << "magnetometer.refused is neither null nor a text";
        QTest::newRow("counts per g of two axes") << QByteArray("accelerometer.counts_per_g=[256,256]")
                                                  << "accelerometer.counts_per_g is not 3 numbers or nulls";
        QTest::newRow("seven faces") << QByteArray("accelerometer.faces=7")
                                     << "accelerometer.faces is not a number from 0 to 6";
        QTest::newRow("an accelerometer not an object")
            << QByteArray("accelerometer=[]") << "accelerometer is not an object";
    }
    void calibrationFileRefusals()
    {
        QFETCH(QByteArray, change);
        QFETCH(QString, message);
        const MagnetometerCalibration magnetometer =
            calibrateMagnetometer(played(tumbling({0, 0, 0}, kIdentity, 1), 3000));
        const AccelerometerCalibration accelerometer =
            calibrateSixFaces(playedOnFaces(onFaces({0, 0, 0}, {1, 1, 1}, 1), kSixFacesFrames));
        QJsonObject file =
            QJsonDocument::fromJson(calibrationFileText(storedCalibration(magnetometer, accelerometer))).object();
        const QList<QByteArray> sides = change.split('=');
        const QList<QByteArray> path = sides[0].split('.');
        const QJsonValue value = sides.size() > 1 ? QJsonDocument::fromJson("[" + sides[1] + "]").array()[0]
                                                  : QJsonValue(QJsonValue::Undefined);
        if (path.size() == 1) {
            file.remove(QString::fromLatin1(path[0]));
            if (!value.isUndefined())
                file.insert(QString::fromLatin1(path[0]), value);
        } else {
            QJsonObject inner = file.value(QString::fromLatin1(path[0])).toObject();
            inner.remove(QString::fromLatin1(path[1]));
            if (!value.isUndefined())
                inner.insert(QString::fromLatin1(path[1]), value);
            file.insert(QString::fromLatin1(path[0]), inner);
        }
        const auto read = readCalibrationFile(QJsonDocument(file).toJson());
        QVERIFY(std::holds_alternative<QString>(read));
        QCOMPARE(std::get<QString>(read), message);
    }
};

QTEST_APPLESS_MAIN(CalibrationTest)
#include "test_calibration.moc"
