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
#include <optional>

class QPainter;
class QRectF;

namespace vantrel {

class ReadingGlyphs {
public:
    explicit ReadingGlyphs(const QFont &font);

    void draw(QPainter &painter, const QRectF &box, const QString &text);

    // The part of `box` whose pixels differ between `before` and `after`
    // drawn in it: from where the two first differ to where the longer ends,
    // widened by how far a glyph's ink reaches past its advance. The whole
    // box where either is drawn as text.
    [[nodiscard]] QRectF changedPart(const QRectF &box, const QString &before, const QString &after) const;

private:
    static constexpr int kLongest = 16; // characters drawn from glyphs; longer texts are laid out

    // Where `c` is among the characters shaped, or -1.
    [[nodiscard]] static int indexOf(QChar c);
    bool learn(const QFont &font);
    // How far `text` reaches when drawn from glyphs in `box`; none when it is
    // drawn as text instead.
    [[nodiscard]] std::optional<qreal> advance(const QRectF &box, QStringView text) const;

    QFont m_font;
    std::array<quint32, 11> m_glyphs{};
    std::array<qreal, 11> m_advances{};
    qreal m_lineHeight = 0;
    qreal m_ascent = 0;
    qreal m_inkOverhang = 0; // the farthest any glyph's ink reaches outside its advance
    bool m_usable = false;
    // Reused for every reading: its arrays are this object's own.
    QGlyphRun m_run;
    std::array<quint32, kLongest> m_runGlyphs{};
    std::array<QPointF, kLongest> m_runPositions{};
};

} // namespace vantrel
