#pragma once

// What the channel display last painted of one row's reading and bar, so
// that a refresh paints only what changed since: the characters of the
// reading from where its old and new texts differ, the stretch of the bar
// between its old and new ends. Unknown at first, and again once another
// paint (one the window system asked for, or one into an image) drew a later
// value over part of them; the next refresh then paints the reading's box or
// the bar's band whole. Boxes are in the display's pixels, bar widths in
// twips.

#include <QRect>
#include <QRectF>
#include <QRegion>
#include <QString>

#include <optional>

namespace vantrel {

class ReadingGlyphs;

class PaintedRow {
public:
    // The part of the reading's box a refresh must paint to show `reading`,
    // from then on taken as painted.
    [[nodiscard]] QRect takeReading(const QRectF &box, const QString &reading, const ReadingGlyphs &glyphs);
    // The part of the bar's band (its track, and beyond it to the display's
    // edge where an over-long bar ends) a refresh must paint to show a bar
    // `barWidth` long, from then on taken as painted.
    [[nodiscard]] QRect takeBar(const QRectF &track, const QRect &band, double barWidth);

    // Another paint drew `reading`, the row's current text, wherever `region` reaches.
    void readingPaintedOver(const QRegion &region, const QRectF &box, const QString &reading);
    // Another paint drew a bar `barWidth` long, the row's current one, wherever `region` reaches.
    void barPaintedOver(const QRegion &region, const QRect &band, double barWidth);

private:
    std::optional<QString> m_reading;
    std::optional<double> m_barWidth;
};

} // namespace vantrel
