#include "tools/capture/LiveStatus.h"

#include "tools/capture/Console.h"

namespace vantrel::capture {

namespace {

constexpr int kUpdateIntervalMs = 250;

} // namespace

LiveStatus::LiveStatus(Console &console, std::function<CaptureCounts()> counts)
    : m_console(console), m_counts(std::move(counts))
{
    m_timer.setInterval(kUpdateIntervalMs);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { update(); });
}

void LiveStatus::start()
{
    if (!m_console.isTerminal())
        return;
    // The first line comes at the first tick, so a port that cannot be
    // opened is reported without a status line before it.
    m_clock.start();
    m_rate.addSample(0, m_counts().rowsWritten);
    m_timer.start();
}

void LiveStatus::stop()
{
    m_timer.stop();
    if (m_shown)
        update(); // the final figures stay on screen above the summary
}

void LiveStatus::update()
{
    m_shown = true;
    const CaptureCounts counts = m_counts();
    const std::int64_t now = m_clock.elapsed();
    m_rate.addSample(now, counts.rowsWritten);
    m_console.showStatus(liveStatusLine(counts, m_rate.perSecond(now)));
}

} // namespace vantrel::capture
