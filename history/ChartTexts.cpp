/*
 * Puts the view into words, reading the history and the view afresh for the cursor line, the
 * summary and the announcement. Only the accessible summary is kept between calls, in mutable
 * members behind a const method. New frames alone do not renew it until it has aged; markStale()
 * makes the next call do so.
 */
#include "history/ChartTexts.h"

#include "history/Strips.h"

#include <QStringList>

#include <algorithm>

namespace vantrel::history {

namespace {

// A screen reader's summary of the view is made afresh at most once a second while nothing else changes.
constexpr qint64 kSummaryIntervalMs = 1000;

} // namespace

QString secondsText(Microseconds time, int decimals)
{
    return QString::number(static_cast<double>(time) / 1e6, 'f', decimals);
}

QString ChartTexts::cursorLine() const
{
    // A cursor outlives its frame, so the held one is asked for: the lookups below need a frame
    // the history still has.
    const std::optional<FrameIndex> cursor = m_view.heldCursor();
    if (!cursor)
        return {};
    const FrameStore &frames = m_history.frames();
    const StoredReadings &readings = frames.readings(*cursor);
    QStringList parts;
    // Hidden channels are listed here too, unlike in summary().
    for (int k = 0; k < kChannelCount; ++k)
        parts << QStringLiteral("%1 %2").arg(channelName(k)).arg(readings[static_cast<std::size_t>(k)]);
    return QStringLiteral("%1 s: %2").arg(secondsText(frames.time(*cursor), 3), parts.join(QStringLiteral(", ")));
}

QString ChartTexts::summary() const
{
    const FrameSpan frames = m_view.visibleFrames();
    if (frames.empty())
        return QStringLiteral("No frames in view");
    const SpanSummary summary = m_history.summary(frames);
    QStringList lines;
    for (int k = 0; k < kChannelCount; ++k) {
        if (!m_view.channelShown(k))
            continue;
        const ChannelSummary &s = summary[static_cast<std::size_t>(k)];
        lines << QStringLiteral("%1: last %2, min %3, max %4, mean %5")
                     .arg(channelName(k))
                     .arg(s.last)
                     .arg(s.min)
                     .arg(s.max)
                     .arg(s.mean, 0, 'f', 1);
    }
    return lines.join(QLatin1Char('\n'));
}

QString ChartTexts::accessibleSummary() const
{
    // The timer is invalid until its first start, so its age is read only after that check.
    if (m_summaryStale || !m_summaryAge.isValid() || m_summaryAge.elapsed() >= kSummaryIntervalMs) {
        m_summary = summary();
        m_summaryAge.start();
        m_summaryStale = false;
    }
    return m_summary;
}

QString ChartTexts::viewAnnouncement() const
{
    const ColumnGrid grid = m_view.grid();
    // A view scrolled back before time 0 has a negative start, which is announced as 0.000.
    return QStringLiteral("%1, %2 s to %3 s")
        .arg(m_view.isLive() ? QStringLiteral("Live") : QStringLiteral("Paused"),
             secondsText(std::max<Microseconds>(0, grid.start()), 3), secondsText(grid.end(), 3));
}

} // namespace vantrel::history
