// The calibration's cost: the magnetometer's full fit (algebraic start,
// Levenberg–Marquardt, trimming) of N points, the quick refit on an even
// sample of them as a live window would run it, and the six faces of a
// round of holds. The readings come from the simulated unit's generator
// playing a unit with offsets, soft iron, noise of 2 counts and 5 %
// outliers. Prints the fastest, the median and the slowest of each.

#include "analysis/calibration/EvenSample.h"
#include "analysis/calibration/MagnetometerCalibration.h"
#include "analysis/calibration/SensorPoints.h"
#include "analysis/calibration/SixFaceCalibration.h"
#include "tools/sim/CalibrationTruth.h"
#include "tools/sim/ReadingGenerator.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace vantrel;
using namespace vantrel::calibration;

std::vector<TimedReadings> played(const sim::CalibrationTruth &truth, int frames, double hertz)
{
    sim::ReadingGenerator generator(7, truth);
    std::vector<TimedReadings> out;
    for (int i = 0; i < frames; ++i)
        out.push_back({static_cast<std::int64_t>(i * 1e6 / hertz), generator.next(Range::G2, 1 / hertz)});
    return out;
}

// Milliseconds of each of `runs` calls.
void report(const char *what, int runs, const std::function<bool()> &work)
{
    using Clock = std::chrono::steady_clock;
    std::vector<double> ms;
    bool good = true;
    for (int i = 0; i < runs; ++i) {
        const auto started = Clock::now();
        good = work() && good;
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-44s fastest %7.3f ms, median %7.3f ms, slowest %7.3f ms (%d runs)%s\n", what, ms.front(),
                ms[ms.size() / 2], ms.back(), runs, good ? "" : " -- REFUSED");
}

} // namespace

int main(int argc, char **argv)
{
    int points = 10000;
    int runs = 50;
    int sample = 1500;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (option == "--points" && value >= 100)
            points = value;
        else if (option == "--runs" && value >= 1)
            runs = value;
        else if (option == "--sample" && value >= 100)
            sample = value;
        else {
            std::fprintf(stderr, "Usage: bench_calibration [--points N] [--runs N] [--sample N]\n");
            return 2;
        }
    }

    sim::CalibrationTruth truth;
    truth.given = true;
    truth.magOffset = {-120, 80, 40};
    truth.softIron = {1.2, 0.2, 0, 0.2, 0.9, 0.1, 0, 0.1, 1.1};
    truth.magField = 280;
    truth.noise = 2;
    truth.outliers = 0.05;
    const SensorPoints cloud = sensorPoints(played(truth, points, 100), Sensor::Magnetometer);
    const std::string full = "full fit of " + std::to_string(cloud.points.size()) + " points";
    report(full.c_str(), runs, [&] { return !calibrateMagnetometer(cloud.points).refused; });

    const MagnetometerCalibration last = calibrateMagnetometer(cloud.points);
    const Ellipsoid seen{last.offset, last.matrix};
    const std::string quick = "even sample of " + std::to_string(sample) + " and its refit";
    report(quick.c_str(), runs, [&] { return !calibrateMagnetometer(evenSample(cloud.points, seen, sample)).refused; });

    truth.motion = sim::CalibrationMotion::Faces;
    const std::vector<TimedReadings> faces = played(truth, 4125, 250); // one round at 250 Hz
    report("six faces of 4125 frames", runs, [&] { return calibrateSixFaces(faces).facesTaken() == 6; });
    return 0;
}
