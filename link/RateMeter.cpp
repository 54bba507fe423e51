#include "link/RateMeter.h"

#include <algorithm>

namespace vantrel {

namespace {

constexpr std::int64_t kWindowMs = 1000;
constexpr std::int64_t kResolutionMs = 10;

} // namespace

void RateMeter::restart()
{
    m_samples.clear();
}

void RateMeter::addSample(std::int64_t milliseconds, std::uint64_t total)
{
    // The newest sample stands in for every one that came within the
    // resolution of the sample before it.
    const std::size_t count = m_samples.size();
    if (count >= 2 && m_samples[count - 1].milliseconds - m_samples[count - 2].milliseconds < kResolutionMs)
        m_samples.back() = {milliseconds, total};
    else
        m_samples.push_back({milliseconds, total});
    // Keep one sample at least a window old: the count starts there.
    while (m_samples.size() > 2 && milliseconds - m_samples[1].milliseconds >= kWindowMs)
        m_samples.pop_front();
}

double RateMeter::perSecond(std::int64_t milliseconds) const
{
    if (m_samples.empty())
        return 0.0;
    // The last sample at least a window before now, or the oldest there is.
    const auto newer =
        std::upper_bound(m_samples.cbegin(), m_samples.cend(), milliseconds - kWindowMs,
                         [](std::int64_t bound, const Sample &sample) { return bound < sample.milliseconds; });
    const Sample &start = newer == m_samples.cbegin() ? m_samples.front() : *std::prev(newer);
    const std::int64_t span = milliseconds - start.milliseconds;
    if (span <= 0)
        return 0.0;
    return static_cast<double>(m_samples.back().total - start.total) * 1000.0 / static_cast<double>(span);
}

} // namespace vantrel
