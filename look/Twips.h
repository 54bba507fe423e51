#pragma once

// Window layouts are kept in twips (1/1440 inch). At 96 dots per inch 15
// twips make one logical pixel; Qt's high-DPI scaling takes it from there.

#include <QRect>
#include <QRectF>

#include <cmath>

namespace vantrel {

inline constexpr double kTwipsPerPixel = 15.0;

constexpr double twipsToPixels(double twips)
{
    return twips / kTwipsPerPixel;
}

inline int twipsToWholePixels(double twips)
{
    return static_cast<int>(std::lround(twipsToPixels(twips)));
}

inline QRect twipsRect(double left, double top, double width, double height)
{
    return {twipsToWholePixels(left), twipsToWholePixels(top), twipsToWholePixels(width), twipsToWholePixels(height)};
}

inline QRectF twipsRectF(double left, double top, double width, double height)
{
    return {twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height)};
}

} // namespace vantrel
