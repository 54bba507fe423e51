#include "analysis/calibration/SixFaceCalibration.h"

#include "analysis/calibration/SensorPoints.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace vantrel::calibration {

namespace {

constexpr std::size_t kFewestStillFrames = 5;
// A turn may begin or end within a hold and still pass for still: the mean
// leaves out this much at either end.
constexpr std::int64_t kHoldEdgeMicroseconds = kStillWindowMicroseconds / 2;

// Sums of the readings, and of their squares, from the first point to each,
// taken from the middle of the range so that they stay small.
struct RunningSums {
    std::vector<Eigen::Vector3d> sums{Eigen::Vector3d::Zero()};
    std::vector<Eigen::Vector3d> squares{Eigen::Vector3d::Zero()};

    explicit RunningSums(const std::vector<Eigen::Vector3d> &points)
    {
        for (const Eigen::Vector3d &p : points) {
            const Eigen::Vector3d v = p.array() - kMiddleOfRange;
            sums.push_back(sums.back() + v);
            squares.push_back(squares.back() + v.cwiseProduct(v));
        }
    }
    // Over the points first to last, both included.
    [[nodiscard]] Eigen::Vector3d mean(std::size_t first, std::size_t last) const
    {
        return (sums[last + 1] - sums[first]) / static_cast<double>(last + 1 - first) +
               Eigen::Vector3d::Constant(kMiddleOfRange);
    }
    [[nodiscard]] double largestDeviation(std::size_t first, std::size_t last) const
    {
        const auto n = static_cast<double>(last + 1 - first);
        const Eigen::Vector3d m = (sums[last + 1] - sums[first]) / n;
        const Eigen::Vector3d variance = (squares[last + 1] - squares[first]) / n - m.cwiseProduct(m);
        return std::sqrt(std::max(0.0, variance.maxCoeff()));
    }
};

// The face a still hold's mean lies on, if it lies near one.
std::optional<std::size_t> faceOf(const Eigen::Vector3d &mean)
{
    const Eigen::Vector3d fromMiddle = mean.array() - kMiddleOfRange;
    Eigen::Index axis = 0;
    const double along = fromMiddle.cwiseAbs().maxCoeff(&axis);
    for (Eigen::Index other = 0; other < 3; ++other)
        if (other != axis && along < kFaceDominance * std::abs(fromMiddle(other)))
            return std::nullopt;
    return static_cast<std::size_t>(2 * axis) + (fromMiddle(axis) < 0 ? 1 : 0);
}

void pool(std::optional<Face> &face, const Eigen::Vector3d &mean, std::size_t frames)
{
    if (!face) {
        face = Face{mean, frames};
        return;
    }
    const auto before = static_cast<double>(face->frames);
    face->frames += frames;
    face->mean = (face->mean * before + mean * static_cast<double>(frames)) / static_cast<double>(face->frames);
}

// The faces of every still hold long enough.
std::array<std::optional<Face>, 6> stillFaces(const SensorPoints &read)
{
    std::array<std::optional<Face>, 6> faces;
    const RunningSums sums(read.points);
    const std::vector<std::int64_t> &t = read.microseconds;
    std::optional<std::size_t> holdStart; // the first point of the hold under way
    std::size_t windowStart = 0;
    const auto endHold = [&](std::size_t last) {
        if (holdStart && t[last] - t[*holdStart] >= kShortestFaceMicroseconds) {
            std::size_t first = *holdStart;
            while (t[first] - t[*holdStart] < kHoldEdgeMicroseconds)
                ++first;
            std::size_t end = last;
            while (t[last] - t[end] < kHoldEdgeMicroseconds)
                --end;
            const Eigen::Vector3d mean = sums.mean(first, end);
            if (const std::optional<std::size_t> face = faceOf(mean))
                pool(faces[*face], mean, end + 1 - first);
        }
        holdStart.reset();
    };
    for (std::size_t i = 0; i < read.points.size(); ++i) {
        while (t[i] - t[windowStart] > kStillWindowMicroseconds)
            ++windowStart;
        // The window must reach back a whole 0.5 s: the frame before it is older.
        const bool full = windowStart > 0 && i + 1 - windowStart >= kFewestStillFrames;
        const bool still = full && sums.largestDeviation(windowStart, i) <= kMostStillDeviation;
        if (still && !holdStart)
            holdStart = windowStart;
        if (!still && holdStart)
            endHold(i - 1);
    }
    if (holdStart)
        endHold(read.points.size() - 1);
    return faces;
}

double degreesBetween(const Eigen::Vector3d &a, const Eigen::Vector3d &b)
{
    const double cosine = std::clamp(a.dot(b) / (a.norm() * b.norm()), -1.0, 1.0);
    return std::acos(cosine) * 180.0 / std::numbers::pi;
}

} // namespace

int AccelerometerCalibration::facesTaken() const
{
    return static_cast<int>(std::count_if(faces.begin(), faces.end(), [](const auto &f) { return f.has_value(); }));
}

bool AccelerometerCalibration::calibrated() const
{
    return std::any_of(offset.begin(), offset.end(), [](const auto &o) { return o.has_value(); });
}

AccelerometerCalibration calibrateSixFaces(std::span<const TimedReadings> frames)
{
    const SensorPoints read = sensorPoints(frames, Sensor::Accelerometer);
    AccelerometerCalibration calibration;
    calibration.clipped = read.clipped;
    calibration.beyondRange = read.beyondRange;
    calibration.faces = stillFaces(read);

    std::array<std::optional<Eigen::Vector3d>, 3> halfSpans; // c_k
    for (std::size_t axis = 0; axis < 3; ++axis) {
        const std::optional<Face> &up = calibration.faces[2 * axis];
        const std::optional<Face> &down = calibration.faces[2 * axis + 1];
        if (!up || !down)
            continue;
        const auto k = static_cast<Eigen::Index>(axis);
        calibration.offset[axis] = (up->mean(k) + down->mean(k)) / 2;
        calibration.countsPerG[axis] = (up->mean(k) - down->mean(k)) / 2;
        halfSpans[axis] = (up->mean - down->mean) / 2;
    }
    // D, with the mean of the others for an axis whose faces are missing.
    double knownSum = 0;
    int known = 0;
    for (const std::optional<double> &perG : calibration.countsPerG)
        if (perG) {
            knownSum += *perG;
            ++known;
        }
    Eigen::Vector3d perG = Eigen::Vector3d::Constant(known > 0 ? knownSum / known : 1);
    for (std::size_t axis = 0; axis < 3; ++axis)
        if (calibration.countsPerG[axis])
            perG(static_cast<Eigen::Index>(axis)) = *calibration.countsPerG[axis];
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t j = (i + 1) % 3;
        if (halfSpans[i] && halfSpans[j])
            calibration.angles[i] =
                degreesBetween(halfSpans[i]->cwiseQuotient(perG), halfSpans[j]->cwiseQuotient(perG));
    }
    return calibration;
}

} // namespace vantrel::calibration
