#pragma once

// The ten digits and the minus sign of one font, laid out once, so that a
// reading is drawn from its glyphs at their known advances instead of being
// laid out and shaped as text on every paint. Drawn this way a reading looks
// exactly as QPainter::drawText draws it left-aligned and vertically
// centred; any other text, a font that kerns or joins these characters, or a
// reading too long for its box is drawn as text.

#include <QFont>
#include <QGlyphRun>
#include <QString>

#include <array>

class QPainter;
class QRectF;

namespace vantrel {

class ReadingGlyphs {
public:
    explicit ReadingGlyphs(const QFont &font);

    void draw(QPainter &painter, const QRectF &box, const QString &text);

private:
    static constexpr int kLongest = 16; // characters drawn from glyphs; longer texts are laid out

    // Where `c` is among the characters shaped, or -1.
    [[nodiscard]] static int indexOf(QChar c);
    bool learn(const QFont &font);

    QFont m_font;
    std::array<quint32, 11> m_glyphs{};
    std::array<qreal, 11> m_advances{};
    qreal m_lineHeight = 0;
    qreal m_ascent = 0;
    bool m_usable = false;
    // Reused for every reading: its arrays are this object's own.
    QGlyphRun m_run;
    std::array<quint32, kLongest> m_runGlyphs{};
    std::array<QPointF, kLongest> m_runPositions{};
};

} // namespace vantrel
