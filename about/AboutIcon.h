#pragma once

// The About dialog's own picture: an inertial unit with its three axes, in the
// sixteen colours of the classic desktop palette and no others.

#include <QImage>
#include <QRgb>

#include <array>

namespace vantrel {

inline constexpr int kAboutIconSize = 32;

// Black, the dark and light primaries and secondaries, the two greys, white.
inline constexpr std::array<QRgb, 16> kClassicPalette{
    0xff000000, 0xff800000, 0xff008000, 0xff808000, 0xff000080, 0xff800080, 0xff008080, 0xffc0c0c0,
    0xff808080, 0xffff0000, 0xff00ff00, 0xffffff00, 0xff0000ff, 0xffff00ff, 0xff00ffff, 0xffffffff,
};

// 32 x 32; every pixel is either fully transparent or one of kClassicPalette.
[[nodiscard]] QImage aboutIconImage();

} // namespace vantrel
