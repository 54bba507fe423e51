#include "app/widgets/ReadingGlyphs.h"

#include <QPainter>
#include <QRawFont>
#include <QRectF>
#include <QTextLayout>

#include <algorithm>

namespace vantrel {

namespace {

constexpr QStringView kCharacters = u"0123456789-";

constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;

} // namespace

ReadingGlyphs::ReadingGlyphs(const QFont &font) : m_font(font)
{
    m_usable = learn(font);
}

int ReadingGlyphs::indexOf(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    return c == u'-' ? 10 : -1;
}

// Lays out every pair of the characters once and takes each one's glyph and
// advance from it; usable only if each pair sits at the plain sum of the
// advances (no kerning, no ligature), as drawing from glyphs assumes.
bool ReadingGlyphs::learn(const QFont &font)
{
    QString pairs;
    for (const QChar first : kCharacters)
        for (const QChar second : kCharacters)
            pairs.append(first).append(second);
    QTextLayout layout(pairs, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (!line.isValid() || runs.size() != 1 || runs.front().glyphIndexes().size() != pairs.size())
        return false;
    const QList<quint32> glyphs = runs.front().glyphIndexes();
    const QList<QPointF> positions = runs.front().positions();

    // The first pairs are "00", "01", ..., so each character's advance is
    // where the character after its first appearance starts.
    std::array<bool, kCharacters.size()> known{};
    for (qsizetype i = 0; i + 1 < pairs.size(); ++i) {
        const int k = indexOf(pairs[i]);
        if (known[static_cast<std::size_t>(k)])
            continue;
        known[static_cast<std::size_t>(k)] = true;
        m_glyphs[static_cast<std::size_t>(k)] = glyphs[i];
        m_advances[static_cast<std::size_t>(k)] = positions[i + 1].x() - positions[i].x();
    }
    qreal x = positions.front().x();
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        const auto k = static_cast<std::size_t>(indexOf(pairs[i]));
        if (!known[k] || glyphs[i] != m_glyphs[k] || positions[i].x() != x || positions[i].y() != line.ascent())
            return false;
        x += m_advances[k];
    }
    const QRawFont rawFont = runs.front().rawFont();
    for (std::size_t k = 0; k < m_glyphs.size(); ++k) {
        const QRectF ink = rawFont.boundingRect(m_glyphs[k]);
        m_inkOverhang = std::max({m_inkOverhang, -ink.left(), ink.right() - m_advances[k]});
    }
    m_lineHeight = line.height();
    m_ascent = line.ascent();
    m_run.setRawFont(rawFont);
    return true;
}

void ReadingGlyphs::draw(QPainter &painter, const QRectF &box, const QString &text)
{
    const auto drawAsText = [&] {
        painter.setFont(m_font);
        painter.drawText(box, kTextFlags, text);
    };
    if (!advance(box, text))
        return drawAsText();
    qreal x = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto k = static_cast<std::size_t>(indexOf(text[i]));
        m_runGlyphs[static_cast<std::size_t>(i)] = m_glyphs[k];
        m_runPositions[static_cast<std::size_t>(i)] = QPointF(x, 0);
        x += m_advances[k];
    }
    m_run.setRawData(m_runGlyphs.data(), m_runPositions.data(), static_cast<int>(text.size()));
    painter.drawGlyphRun(QPointF(box.left(), box.top() + (box.height() - m_lineHeight) / 2 + m_ascent), m_run);
}

std::optional<qreal> ReadingGlyphs::advance(const QRectF &box, QStringView text) const
{
    if (!m_usable || text.size() > kLongest)
        return std::nullopt;
    qreal x = 0;
    for (const QChar c : text) {
        const int k = indexOf(c);
        if (k < 0)
            return std::nullopt;
        x += m_advances[static_cast<std::size_t>(k)];
    }
    if (x > box.width())
        return std::nullopt; // laid-out text would be clipped to the box
    return x;
}

QRectF ReadingGlyphs::changedPart(const QRectF &box, const QString &before, const QString &after) const
{
    const std::optional<qreal> beforeEnd = advance(box, before);
    const std::optional<qreal> afterEnd = advance(box, after);
    if (!beforeEnd || !afterEnd)
        return box;
    // Left-aligned, so the characters the two share at the start sit at the
    // same places and look the same in both.
    qsizetype same = 0;
    while (same < before.size() && same < after.size() && before[same] == after[same])
        ++same;
    if (same == before.size() && same == after.size())
        return {};
    const qreal start = *advance(box, QStringView(after).first(same));
    // A pixel more on each side for the antialiased edge of a glyph's ink.
    const qreal margin = m_inkOverhang + 1;
    const qreal left = std::max(box.left(), box.left() + start - margin);
    const qreal right = std::min(box.right(), box.left() + std::max(*beforeEnd, *afterEnd) + margin);
    return {left, box.top(), right - left, box.height()};
}

} // namespace vantrel
