/*
 * Turns the text of the calibration options into a CalibrationTruth, judges whether that truth can
 * be played, and carries it to and from record lines. The setters of truthOptions() check one
 * value at a time and write straight into the caller's object; truthProblem() then judges what
 * only the whole can show, the matrix and the reach of the readings. Reading a record goes through
 * the same setters, and numbers are written so that they parse back to the same double.
 */
#include "tools/sim/CalibrationTruth.h"

#include "tools/sim/ReadingGenerator.h"

#include <charconv>
#include <cmath>

namespace vantrel::sim {

namespace {

constexpr double kCentre = 512;
constexpr double kLowestUnclipped = 1;
constexpr double kHighestUnclipped = 1022;
constexpr double kNoiseReach = 5; // standard deviations

// The whole text must be used up, so "5x" is refused, as is " 5", since from_chars skips no
// blanks. It does accept "nan"; the negated comparisons refuse that, because any ordering
// comparison with NaN is false. `out` changes only on success.
bool parseDouble(std::string_view text, double lowest, double highest, double &out)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !(value >= lowest) ||
        !(value <= highest))
        return false;
    out = value;
    return true;
}

// N numbers separated by commas, each from lowest to highest.
template <std::size_t N>
bool parseList(const std::string &text, double lowest, double highest, std::array<double, N> &out)
{
    std::array<double, N> values{};
    std::size_t start = 0;
    for (std::size_t k = 0; k < N; ++k) {
        // The last number takes all that is left, so a surplus one is refused: with N = 3,
        // "1,2,3,4" leaves "3,4", where parsing stops at the comma. Too few numbers end in npos.
        const std::size_t comma = k + 1 < N ? text.find(',', start) : text.size();
        if (comma == std::string::npos ||
            !parseDouble(std::string_view(text).substr(start, comma - start), lowest, highest, values[k]))
            return false;
        start = comma + 1;
    }
    // Copied only once every number has passed, so a refused list leaves the old values whole.
    out = values;
    return true;
}

std::string number(double value)
{
    // With no format given, to_chars writes the shortest text that reads back to the same double,
    // at most 24 characters. It adds no terminating zero, hence the end taken from result.ptr.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return {text, result.ptr};
}

template <std::size_t N>
std::string list(const std::array<double, N> &values)
{
    std::string text;
    for (std::size_t k = 0; k < N; ++k)
        text += (k > 0 ? "," : "") + number(values[k]);
    return text;
}

double element(const CalibrationTruth &truth, int row, int column)
{
    return truth.softIron[static_cast<std::size_t>(3 * row + column)];
}

// Sylvester's criterion: a symmetric matrix is positive-definite exactly when its leading minors
// are all above zero, so symmetry is checked first, with a little room for rounding. With a(0,0) =
// a(1,1) = 1 and a(0,1) = a(1,0) = 2, minor2 is 1 - 4 = -3 and the matrix is refused.
bool symmetricPositiveDefinite(const CalibrationTruth &truth)
{
    const auto a = [&](int r, int c) { return element(truth, r, c); };
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < r; ++c)
            if (std::abs(a(r, c) - a(c, r)) > 1e-12)
                return false;
    const double minor2 = a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0);
    const double determinant = a(0, 0) * (a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1)) -
                               a(0, 1) * (a(1, 0) * a(2, 2) - a(1, 2) * a(2, 0)) +
                               a(0, 2) * (a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0));
    return a(0, 0) > 0 && minor2 > 0 && determinant > 0;
}

// Why readings around `centre`, reaching `reach` either way, would clip.
std::optional<std::string> clipping(const char *channel, double centre, double reach, const char *whatToLower)
{
    // Magnetometer offset 310, field 200, identity matrix and noise 1 give centre 822 and reach
    // 205: the top, 1027, is over the limit. Offset 300 tops out at 1017 and passes.
    if (centre - reach >= kLowestUnclipped && centre + reach <= kHighestUnclipped)
        return std::nullopt;
    return std::string(channel) + " would reach 0 or 1023 (" + number(std::round(centre - reach)) + " to " +
           number(std::round(centre + reach)) + "): lower " + whatToLower + ", or give " + kAllowClippingOption;
}

} // namespace

// The setters keep references into `truth`, so it must outlive the map; a copy of the truth is not
// reached by them.
std::map<std::string, TruthSetter> truthOptions(CalibrationTruth &truth)
{
    // `given` only ever rises: a refused value leaves it as it was.
    const auto given = [&truth](bool taken) {
        truth.given = truth.given || taken;
        return taken;
    };
    const auto one = [given](double &field, double lowest, double highest) {
        return TruthSetter([given, &field, lowest, highest](const std::string &text) {
            return given(parseDouble(text, lowest, highest, field));
        });
    };
    const auto three = [given](std::array<double, 3> &field, double lowest, double highest) {
        return TruthSetter([given, &field, lowest, highest](const std::string &text) {
            return given(parseList(text, lowest, highest, field));
        });
    };
    return {
        {"--motion", TruthSetter([&truth, given](const std::string &text) {
             if (text != "tumble" && text != "faces")
                 return false;
             truth.motion = text == "tumble" ? CalibrationMotion::Tumble : CalibrationMotion::Faces;
             return given(true);
         })},
        {"--tilt", one(truth.tiltDegrees, 0, 180)},
        {"--mag-offset", three(truth.magOffset, -511, 511)},
        {"--soft-iron", TruthSetter([&truth, given](const std::string &text) {
             return given(parseList(text, -10, 10, truth.softIron));
         })},
        {"--mag-field", one(truth.magField, 1, 511)},
        {"--acc-offset", three(truth.accOffset, -511, 511)},
        {"--acc-gain", three(truth.accGain, 0.1, 1.5)},
        {"--sensor-noise", one(truth.noise, 0, 50)},
        {"--outliers", one(truth.outliers, 0, 0.5)},
    };
}

std::optional<std::string> truthProblem(const CalibrationTruth &truth)
{
    if (truth.clippingAllowed && !truth.given)
        return std::string(kAllowClippingOption) + " needs --motion or another option of the calibration truth";
    if (!truth.given)
        return std::nullopt;
    // Judged before clippingAllowed can end the check, since that option excuses only the reach of
    // the readings, not a bad matrix.
    if (!symmetricPositiveDefinite(truth))
        return std::string("--soft-iron must be symmetric and positive-definite");
    if (truth.clippingAllowed)
        return std::nullopt;
    static constexpr std::array<const char *, 3> kMag{"Mag X", "Mag Y", "MagZ"};
    static constexpr std::array<const char *, 3> kAcc{"Acc X", "Acc Y", "Acc Z"};
    const double noise = kNoiseReach * truth.noise;
    // The first channel found to clip is the one reported. For the accelerometer at gain 1 and
    // noise 1 the reach is 512 / 1.5 + 5, about 346 counts, so an offset of 163 passes and 165
    // does not.
    for (int axis = 0; axis < 3; ++axis) {
        const auto k = static_cast<std::size_t>(axis);
        // A matrix row times a unit vector is at most the row's length, so this covers every
        // direction, whatever the motion or tilt limit. A row of 1, 0.75, 0 has length 1.25, and a
        // field of 200 then reaches 250 counts before noise.
        const double row = std::hypot(element(truth, axis, 0), element(truth, axis, 1), element(truth, axis, 2));
        if (auto problem = clipping(kMag[k], kCentre + truth.magOffset[k], truth.magField * row + noise,
                                    "--mag-field, --mag-offset or --soft-iron"))
            return problem;
        // The widest range, 1.5g, has the most counts per g.
        if (auto problem = clipping(kAcc[k], kCentre + truth.accOffset[k],
                                    countsPerG(Range::G1_5) * truth.accGain[k] + noise, "--acc-gain or --acc-offset"))
            return problem;
    }
    return std::nullopt;
}

// The defaults and limits quoted here are typed by hand: a change to CalibrationTruth's initial
// values or to the ranges in truthOptions() must be repeated in this text.
std::string truthUsage()
{
    return "Calibration truth (any of these plays a unit being calibrated instead of the\n"
           "sway; the record then holds a line \"calibration OPTION VALUE\" for each of\n"
           "them, defaults included, after its seed line):\n"
           "  --motion tumble|faces\n"
           "                        tumble: turn through every direction (default);\n"
           "                        faces: hold still on each face in turn, 2 s on each\n"
           "                        and 0.75 s to turn, Z up, X up, Y up, Z down, X down,\n"
           "                        Y down, over and over\n"
           "  --tilt DEG            tumble with the unit's Z axis at most DEG from up (0 to\n"
           "                        180; default 180, every direction)\n"
           "  --mag-offset X,Y,Z    hard-iron offset from 512, counts (default 0,0,0)\n"
           "  --soft-iron A11,A12,A13,A21,A22,A23,A31,A32,A33\n"
           "                        soft-iron distortion A, row by row, symmetric positive-\n"
           "                        definite (default the identity)\n"
           "  --mag-field COUNTS    the field's strength before the distortion (default 200)\n"
           "  --acc-offset X,Y,Z    accelerometer offsets from 512, counts (default 0,0,0)\n"
           "  --acc-gain X,Y,Z      counts per g as a share of the range's 512 / g\n"
           "                        (default 1,1,1)\n"
           "  --sensor-noise COUNTS standard deviation of the normal noise on every sensor\n"
           "                        reading (default 1)\n"
           "  --outliers SHARE      share of frames whose magnetometer readings are\n"
           "                        disturbed by 0.2 to 0.5 times the field (default 0)\n"
           "  --allow-clipping      let readings reach 0 and 1023; without it a truth that\n"
           "                        would is refused\n"
           "The readings are then Mag = 512 + offset + A * (field * direction) + noise and\n"
           "Acc = 512 + offset + gain * 512 / g * up + noise, axis by axis: a calibration\n"
           "finds the centre 512 + offset and a soft-iron correction proportional to the\n"
           "inverse of A. The rate channels follow the motion.\n";
}

// Option names must match the keys of truthOptions(), or truthFromRecord() refuses the whole
// record. A new option needs an entry in both.
std::vector<std::string> truthRecord(const CalibrationTruth &truth)
{
    std::vector<std::string> lines{
        std::string("calibration --motion ") + (truth.motion == CalibrationMotion::Tumble ? "tumble" : "faces"),
        "calibration --tilt " + number(truth.tiltDegrees),
        "calibration --mag-offset " + list(truth.magOffset),
        "calibration --soft-iron " + list(truth.softIron),
        "calibration --mag-field " + number(truth.magField),
        "calibration --acc-offset " + list(truth.accOffset),
        "calibration --acc-gain " + list(truth.accGain),
        "calibration --sensor-noise " + number(truth.noise),
        "calibration --outliers " + number(truth.outliers),
    };
    // Written only when set, as a record without the line reads back as false.
    if (truth.clippingAllowed)
        lines.push_back(std::string("calibration ") + kAllowClippingOption);
    return lines;
}

std::optional<CalibrationTruth> truthFromRecord(const std::vector<std::string> &lines)
{
    CalibrationTruth truth;
    const std::map<std::string, TruthSetter> options = truthOptions(truth);
    const std::string prefix = "calibration ";
    for (const std::string &line : lines) {
        if (!line.starts_with(prefix))
            continue;
        const std::string rest = line.substr(prefix.size());
        // Has no value and so no setter. It does not make the truth given: a record with this
        // calibration line alone yields none.
        if (rest == kAllowClippingOption) {
            truth.clippingAllowed = true;
            continue;
        }
        const std::size_t space = rest.find(' ');
        const auto option = options.find(rest.substr(0, space));
        // The test for a missing space comes first, so substr(space + 1) never runs on npos. If an
        // option appears twice, the later line wins; one left out keeps its default.
        if (space == std::string::npos || option == options.end() || !option->second(rest.substr(space + 1)))
            return std::nullopt;
    }
    if (!truth.given)
        return std::nullopt;
    return truth;
}

} // namespace vantrel::sim
