#pragma once

// How far apart two colours look, by the textbook formulas: sRGB decoded to
// linear light, then CIE XYZ and CIELAB under D65; the CIEDE2000 colour
// difference; WCAG 2's relative luminance and contrast ratio; and what a
// person with protanopia or deuteranopia sees, by the full-severity
// matrices of Machado, Oliveira and Fernandes (2009) applied in linear light.

#include "look/ChannelAppearance.h"

namespace vantrel::test {

struct LinearRgb {
    double red = 0;
    double green = 0;
    double blue = 0;
};

struct Lab {
    double lightness = 0;
    double a = 0;
    double b = 0;
};

enum class Vision { Normal, Protanopia, Deuteranopia };

[[nodiscard]] LinearRgb linearOf(Rgb colour);
[[nodiscard]] Lab labOf(const LinearRgb &colour);
[[nodiscard]] Lab labOf(Rgb colour);
[[nodiscard]] double ciede2000(const Lab &one, const Lab &other);

// 0 for black to 1 for white.
[[nodiscard]] double relativeLuminance(Rgb colour);
// From 1 (the same) to 21 (black on white).
[[nodiscard]] double contrastRatio(Rgb one, Rgb other);

// The colour as seen with `vision`, in linear light, kept within the gamut.
[[nodiscard]] LinearRgb seenWith(Vision vision, const LinearRgb &colour);
// The CIEDE2000 difference between two colours as seen with `vision`.
[[nodiscard]] double difference(Rgb one, Rgb other, Vision vision);

} // namespace vantrel::test
