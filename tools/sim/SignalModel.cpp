/*
 * Reads the signal options into a channel and its figures, and plays the resulting plan over a set
 * of readings. For each sample play() sums the signals of a channel around the rest value and
 * converts the sum once, leaving other channels as they were. Noises and walks draw from one
 * generator in plan order, so adding a noise changes the values that the walks draw.
 */
#include "tools/sim/SignalModel.h"

#include "tools/sim/ReadingGenerator.h"
#include "tools/sim/RecordFormat.h"

#include <charconv>
#include <cmath>
#include <numbers>

namespace vantrel::sim {

namespace {

constexpr double kAtRest = 512;

// Starts at 1, so Count cannot be chosen.
std::optional<std::size_t> channelNamed(std::string_view name)
{
    for (std::size_t k = 1; k < kChannels.size(); ++k)
        if (kChannels[k].name == name)
            return k;
    return std::nullopt;
}

// from_chars() also reads "inf" and "nan", which isfinite() refuses; the test of the end refuses
// text left over, as in "5x".
std::optional<double> figure(std::string_view text, double lowest)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value < lowest)
        return std::nullopt;
    return value;
}

// NAME and the figures after it, split at the colons from the right (a
// name holds none), each at least `lowest`.
std::optional<std::pair<std::size_t, std::vector<double>>> channelAndFigures(const std::string &text,
                                                                             std::size_t figures, double lowest)
{
    std::vector<double> values(figures);
    std::string_view rest = text;
    // For two figures, "NAME:5:100" gives 100 first, then 5, and leaves NAME. With a figure too
    // many a colon stays in the rest, and no channel matches.
    for (std::size_t i = figures; i-- > 0;) {
        const std::size_t colon = rest.rfind(':');
        if (colon == std::string_view::npos)
            return std::nullopt;
        const std::optional<double> value = figure(rest.substr(colon + 1), lowest);
        if (!value)
            return std::nullopt;
        values[i] = *value;
        rest = rest.substr(0, colon);
    }
    const std::optional<std::size_t> channel = channelNamed(rest);
    if (!channel)
        return std::nullopt;
    return std::pair{*channel, values};
}

} // namespace

std::optional<Tone> parseTone(const std::string &text)
{
    const auto parsed = channelAndFigures(text, 2, 0.0);
    // The shared lower bound lets zero through, which is fine for an amplitude but not for a
    // frequency.
    if (!parsed || parsed->second[0] <= 0)
        return std::nullopt;
    return Tone{parsed->first, parsed->second[0], parsed->second[1]};
}

std::optional<WhiteNoise> parseWhiteNoise(const std::string &text)
{
    const auto parsed = channelAndFigures(text, 1, 0.0);
    if (!parsed)
        return std::nullopt;
    return WhiteNoise{parsed->first, parsed->second[0]};
}

std::optional<RandomWalk> parseRandomWalk(const std::string &text)
{
    const auto parsed = channelAndFigures(text, 1, 0.0);
    if (!parsed)
        return std::nullopt;
    return RandomWalk{parsed->first, parsed->second[0]};
}

std::vector<std::string> truthLines(const SignalPlan &plan)
{
    std::vector<std::string> lines;
    for (const Tone &tone : plan.tones)
        lines.push_back(recordline::truth("tone", tone.channel, {tone.hertz, tone.amplitude}));
    for (const WhiteNoise &noise : plan.noises)
        lines.push_back(recordline::truth("noise", noise.channel, {noise.deviation}));
    for (const RandomWalk &walk : plan.walks)
        lines.push_back(recordline::truth("walk", walk.channel, {walk.perRootSecond}));
    return lines;
}

// m_walked is sized from m_plan, as `plan` has been moved from by then; m_plan must therefore stay
// declared before it.
SignalModel::SignalModel(SignalPlan plan, std::uint32_t seed)
    : m_plan(std::move(plan)), m_random(seed), m_walked(m_plan.walks.size(), 0.0)
{
}

void SignalModel::play(Readings &readings, double secondsSinceLast)
{
    if (m_plan.empty())
        return;
    // The first sample at t = 0, as the recording's first frame.
    m_time = m_time ? *m_time + secondsSinceLast : 0.0;
    // An empty entry marks a channel without a signal, whose reading is kept.
    std::array<std::optional<double>, kChannelCount> value;
    const auto add = [&value](std::size_t channel, double counts) {
        value[channel] = value[channel].value_or(kAtRest) + counts;
    };
    // A tone of 1 Hz and amplitude 100 reads 512 + 100 = 612 at 0.25 s.
    for (const Tone &tone : m_plan.tones)
        add(tone.channel, tone.amplitude * std::sin(2 * std::numbers::pi * tone.hertz * *m_time));
    for (const WhiteNoise &noise : m_plan.noises)
        add(noise.channel, noise.deviation * m_normal(m_random));
    for (std::size_t i = 0; i < m_plan.walks.size(); ++i) {
        // The square root makes the spread independent of the sample rate: with K = 10 and 0.01 s
        // a step has deviation 1, and 100 steps give 10 after one second. The sum is kept
        // unrounded from sample to sample.
        m_walked[i] += m_plan.walks[i].perRootSecond * std::sqrt(secondsSinceLast) * m_normal(m_random);
        add(m_plan.walks[i].channel, m_walked[i]);
    }
    // Converting after all the sums rounds only once; index 0 is left to the count.
    for (std::size_t k = 1; k < value.size(); ++k)
        if (value[k])
            readings[k] = converterReading(*value[k]);
}

} // namespace vantrel::sim
