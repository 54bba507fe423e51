/*
 * Turns magnetometer readings into an offset, a matrix and figures of quality, or a reason for
 * refusal. Frames are first reduced to usable points, and the overload taking points does the
 * rest: it checks their number, runs the robust fit, rescales its matrix and measures the result
 * over the kept points. Each refusal is reported in `refused`, and how much else is filled in
 * depends on how far the work got.
 */
#include "analysis/calibration/MagnetometerCalibration.h"

#include "analysis/calibration/EvenSample.h"
#include "analysis/calibration/SensorPoints.h"

#include <Eigen/LU>
#include <cmath>

namespace vantrel::calibration {

namespace {

std::string percent(double share)
{
    return std::to_string(static_cast<int>(std::floor(100 * share))) + " %";
}

// Which directions the cloud lacks, as a clause; empty if none is sparse.
std::string missingDirections(const Coverage &coverage)
{
    const std::string sparse = sparseDirections(coverage, kLeastCoverage);
    if (sparse.empty())
        return {};
    return "the field seldom or never lay along " + sparse +
           " of the unit's axes; turn the unit so that those point along the field too";
}

// The clause on directions is never empty here: every region belongs to one axis direction, so if
// the whole share is below the limit, at least one direction's share is too.
std::string tooLittleCoverage(const Coverage &coverage)
{
    return "coverage " + percent(coverage.share()) + " is below the " + percent(kLeastCoverage) +
           " needed: " + missingDirections(coverage);
}

// The figures of `calibration`'s fit over the points it kept.
void measure(MagnetometerCalibration &calibration, std::span<const Eigen::Vector3d> points,
             const std::vector<bool> &kept, const Ellipsoid &unitSphere)
{
    double sum = 0;
    double squares = 0;
    double distances = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!kept[i])
            continue;
        const Eigen::Vector3d corrected = calibration.corrected(points[i]);
        calibration.regions.add(corrected);
        const double strength = corrected.norm();
        sum += strength;
        squares += strength * strength;
        // The distance needs the fit's own matrix, under which the surface has radius 1. With the
        // rescaled `matrix` the surface has the field strength as its radius, and the formula
        // would not hold.
        const double distance = surfaceDistance(unitSphere, points[i]);
        distances += distance * distance;
    }
    const auto n = static_cast<double>(calibration.pointsUsed);
    calibration.fieldStrength = sum / n;
    // For strengths that are almost equal, rounding can bring the difference just below zero, and
    // its square root would be NaN.
    const double variance = std::max(0.0, squares / n - calibration.fieldStrength * calibration.fieldStrength);
    calibration.fieldSpread = std::sqrt(variance) / calibration.fieldStrength;
    calibration.residual = std::sqrt(distances / n);
    calibration.coverage = calibration.regions.share();
}

} // namespace

MagnetometerCalibration calibrateMagnetometer(std::span<const TimedReadings> frames)
{
    const SensorPoints read = sensorPoints(frames, Sensor::Magnetometer);
    return calibrateMagnetometer(read.points, read.clipped, read.beyondRange);
}

MagnetometerCalibration calibrateMagnetometer(std::span<const Eigen::Vector3d> points, std::size_t clipped,
                                              std::size_t beyondRange)
{
    MagnetometerCalibration calibration;
    calibration.clipped = clipped;
    calibration.beyondRange = beyondRange;
    // Returns before any region is counted, so coverage stays 0 here whatever the points are.
    if (points.size() < kLeastPoints) {
        calibration.refused = "too few points: " + std::to_string(points.size()) + " readings, at least " +
                              std::to_string(kLeastPoints) + " needed";
        return calibration;
    }
    const std::optional<RobustFit> fit = robustFit(points);
    if (!fit) {
        // Say at least which directions the cloud lacks, seen from its mean.
        const Ellipsoid fromMean = centredOnMean(points);
        // Without a fit there is no correction, so these are raw directions from the mean.
        // `fitted` stays false, and offset and matrix keep their defaults.
        for (const Eigen::Vector3d &p : points)
            calibration.regions.add(p - fromMean.centre);
        calibration.coverage = calibration.regions.share();
        const std::string missing = missingDirections(calibration.regions);
        calibration.refused = "the readings lie on no ellipsoid (on a plane or a line, as when the unit only turns "
                              "about one axis)" +
                              (missing.empty() ? std::string() : "; " + missing);
        return calibration;
    }
    const Eigen::Matrix3d &toUnitSphere = fit->ellipsoid.correction;
    calibration.fitted = true;
    calibration.offset = fit->ellipsoid.centre;
    // Dividing a 3×3 matrix by c divides its determinant by c³, hence the cube root. Semi-axes of
    // 200, 250 and 400 counts give a root of about 1/271.4 and a matrix of about diag(1.357,
    // 1.086, 0.679), whose determinant is 1.
    calibration.matrix = toUnitSphere / std::cbrt(toUnitSphere.determinant());
    calibration.pointsUsed = fit->keptCount;
    calibration.outliers = points.size() - fit->keptCount;
    // Must follow the assignments above: it corrects points with offset and matrix and divides by
    // `pointsUsed`.
    measure(calibration, points, fit->kept, fit->ellipsoid);
    // A refusal for coverage keeps the fit and its figures, so `fitted` alone does not mean
    // accepted.
    if (calibration.coverage < kLeastCoverage)
        calibration.refused = tooLittleCoverage(calibration.regions);
    return calibration;
}

} // namespace vantrel::calibration
