/*
 * Makes one pass to sum the readings for the mean, a second to square the deviations from it, and
 * a third for the extremes.
 */
#include "analysis/noise/ChannelStatistics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vantrel::noise {

ChannelStatistics channelStatistics(std::span<const Reading> values)
{
    ChannelStatistics statistics;
    statistics.frames = values.size();
    // Without this return, the mean would divide by zero and the extremes would be read through
    // end().
    if (values.empty())
        return statistics;
    std::int64_t sum = 0; // exact: readings are 16-bit
    for (const Reading value : values)
        sum += value;
    statistics.mean = static_cast<double>(sum) / static_cast<double>(values.size());
    // Around the mean, so that a large offset costs no precision.
    double squares = 0;
    for (const Reading value : values) {
        const double deviation = value - statistics.mean;
        squares += deviation * deviation;
    }
    // Readings 1, 2, 3, 6 have mean 3, squares 14 and deviation sqrt(14 / 3), about 2.16.
    if (values.size() > 1)
        statistics.standardDeviation = std::sqrt(squares / static_cast<double>(values.size() - 1));
    const auto [least, greatest] = std::minmax_element(values.begin(), values.end());
    statistics.least = *least;
    statistics.greatest = *greatest;
    return statistics;
}

} // namespace vantrel::noise
