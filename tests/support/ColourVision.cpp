/*
 * Measures how different two colours look, with pure functions that share only constant tables.
 * difference() runs the whole chain: each colour is decoded to linear light, passed through the
 * vision matrix, turned into CIELAB and compared by ciede2000(). contrastRatio() takes a shorter
 * path, from linear light to luminance, and ignores vision.
 */
#include "tests/support/ColourVision.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace vantrel::test {

namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

// Linear sRGB to XYZ, and the D65 white the CIELAB values are taken against.
constexpr Matrix kToXyz{
    {{0.4124564, 0.3575761, 0.1804375}, {0.2126729, 0.7151522, 0.0721750}, {0.0193339, 0.1191920, 0.9503041}}};
// These are the row sums of kToXyz, so white comes out with all three ratios at 1, up to rounding,
// and so with a and b at 0.
constexpr std::array<double, 3> kWhite{0.95047, 1.0, 1.08883};

// Each row here and in kDeuteranopia sums to 1 within rounding, so greys stay grey.
constexpr Matrix kProtanopia{
    {{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}}};
constexpr Matrix kDeuteranopia{
    {{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}}};

std::array<double, 3> times(const Matrix &matrix, const LinearRgb &colour)
{
    std::array<double, 3> out{};
    for (std::size_t i = 0; i < 3; ++i)
        out[i] = matrix[i][0] * colour.red + matrix[i][1] * colour.green + matrix[i][2] * colour.blue;
    return out;
}

double decoded(std::uint8_t value)
{
    const double v = value / 255.0;
    // A value of 10 is 0.0392, on the straight part, and gives about 0.00304; 255 gives 1.
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// CIELAB's cube root, with its straight part near black.
double labPart(double t)
{
    // The two parts meet at 6/29. At zero the straight one gives 4/29, which makes the lightness
    // 116 * 4/29 - 16 = 0.
    constexpr double delta = 6.0 / 29.0;
    return t > delta * delta * delta ? std::cbrt(t) : t / (3 * delta * delta) + 4.0 / 29.0;
}

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

// The hue angle, in degrees from 0 to 360; 0 for a grey.
double hueAngle(double b, double a)
{
    if (a == 0 && b == 0)
        return 0;
    const double degrees = std::atan2(b, a) * 180.0 / std::numbers::pi;
    return degrees < 0 ? degrees + 360 : degrees;
}

} // namespace

LinearRgb linearOf(Rgb colour)
{
    return {decoded(colour.red), decoded(colour.green), decoded(colour.blue)};
}

Lab labOf(const LinearRgb &colour)
{
    const std::array<double, 3> xyz = times(kToXyz, colour);
    const double fx = labPart(xyz[0] / kWhite[0]);
    const double fy = labPart(xyz[1] / kWhite[1]);
    const double fz = labPart(xyz[2] / kWhite[2]);
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

Lab labOf(Rgb colour)
{
    return labOf(linearOf(colour));
}

// As Sharma, Wu and Dalal (2005) set it out, with kL = kC = kH = 1.
double ciede2000(const Lab &one, const Lab &other)
{
    const double meanChroma = (std::hypot(one.a, one.b) + std::hypot(other.a, other.b)) / 2;
    const double power7 = std::pow(meanChroma, 7);
    // For greys g is 0.5, and it falls towards 0 as chroma grows. The constant 25^7 keeps the
    // divisor above zero.
    const double g = 0.5 * (1 - std::sqrt(power7 / (power7 + std::pow(25.0, 7))));
    const double a1 = (1 + g) * one.a;
    const double a2 = (1 + g) * other.a;
    const double c1 = std::hypot(a1, one.b);
    const double c2 = std::hypot(a2, other.b);
    const double h1 = hueAngle(one.b, a1);
    const double h2 = hueAngle(other.b, a2);

    const double deltaL = other.lightness - one.lightness;
    const double deltaC = c2 - c1;
    double deltaH = 0;
    // If either colour is grey its hue is 0, so this sum is the other colour's hue and needs no
    // halving.
    double meanHue = h1 + h2;
    if (c1 * c2 != 0) {
        // Hues are compared the short way round the circle. For 350 and 30 the difference of -320
        // becomes 40, and the mean is (380 - 360) / 2 = 10, not 190.
        deltaH = h2 - h1;
        if (deltaH > 180)
            deltaH -= 360;
        else if (deltaH < -180)
            deltaH += 360;
        if (std::abs(h1 - h2) <= 180)
            meanHue = (h1 + h2) / 2;
        else
            meanHue = (h1 + h2 < 360 ? h1 + h2 + 360 : h1 + h2 - 360) / 2;
    }
    // This turns the angle into a length in chroma units. It keeps its sign, which the last term
    // of the result needs.
    const double deltaHue = 2 * std::sqrt(c1 * c2) * std::sin(radians(deltaH / 2));

    const double meanL = (one.lightness + other.lightness) / 2;
    const double meanC = (c1 + c2) / 2;
    const double t = 1 - 0.17 * std::cos(radians(meanHue - 30)) + 0.24 * std::cos(radians(2 * meanHue)) +
                     0.32 * std::cos(radians(3 * meanHue + 6)) - 0.20 * std::cos(radians(4 * meanHue - 63));
    // The rotation peaks at 30 for a mean hue of 275 and fades on both sides, to about 11 at 250.
    const double rotation = 30 * std::exp(-std::pow((meanHue - 275) / 25, 2));
    const double meanC7 = std::pow(meanC, 7);
    const double rc = 2 * std::sqrt(meanC7 / (meanC7 + std::pow(25.0, 7)));
    const double sl = 1 + 0.015 * (meanL - 50) * (meanL - 50) / std::sqrt(20 + (meanL - 50) * (meanL - 50));
    const double sc = 1 + 0.045 * meanC;
    const double sh = 1 + 0.015 * meanC * t;
    // Never positive, so the cross term lowers the result when the chroma and hue differences have
    // the same sign.
    const double rt = -std::sin(radians(2 * rotation)) * rc;

    const double l = deltaL / sl;
    const double c = deltaC / sc;
    const double h = deltaHue / sh;
    return std::sqrt(l * l + c * c + h * h + rt * c * h);
}

double relativeLuminance(Rgb colour)
{
    const LinearRgb linear = linearOf(colour);
    return 0.2126 * linear.red + 0.7152 * linear.green + 0.0722 * linear.blue;
}

double contrastRatio(Rgb one, Rgb other)
{
    const double first = relativeLuminance(one);
    const double second = relativeLuminance(other);
    // Taking the larger luminance first makes the order of the arguments irrelevant. White on
    // black gives 1.05 / 0.05 = 21.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

LinearRgb seenWith(Vision vision, const LinearRgb &colour)
{
    if (vision == Vision::Normal)
        return colour;
    const std::array<double, 3> seen = times(vision == Vision::Protanopia ? kProtanopia : kDeuteranopia, colour);
    // The matrices can leave the range: pure green under protanopia has red 1.052583 and blue
    // -0.048116, which become 1 and 0.
    return {std::clamp(seen[0], 0.0, 1.0), std::clamp(seen[1], 0.0, 1.0), std::clamp(seen[2], 0.0, 1.0)};
}

double difference(Rgb one, Rgb other, Vision vision)
{
    return ciede2000(labOf(seenWith(vision, linearOf(one))), labOf(seenWith(vision, linearOf(other))));
}

} // namespace vantrel::test
