#pragma once

// Channels of the unit lying still, playing what a test must know the truth
// of: tones (a frequency and an amplitude), white noise of a standard
// deviation, a random walk. A channel given any of them reads 512 plus
// their sum instead of swaying (ReadingGenerator.h), so its readings hold
// nothing else but the converter's rounding. Deterministic for a seed; its
// time is the samples' own, one period a frame, lost frames included, so a
// tone keeps its phase against Count.

#include "link/Protocol.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace vantrel::sim {

struct Tone {
    std::size_t channel = 1; // in kChannels; never Count
    double hertz = 0;
    double amplitude = 0; // counts: A in A sin(2 pi f t)
};
struct WhiteNoise {
    std::size_t channel = 1;
    double deviation = 0; // counts
};
// Each sample adds a step of standard deviation K sqrt(dt): after t
// seconds it has wandered K sqrt(t); its Allan deviation is K sqrt(tau / 3).
struct RandomWalk {
    std::size_t channel = 1;
    double perRootSecond = 0; // K, counts/sqrt(s)
};

struct SignalPlan {
    std::vector<Tone> tones;
    std::vector<WhiteNoise> noises;
    std::vector<RandomWalk> walks;

    [[nodiscard]] bool empty() const { return tones.empty() && noises.empty() && walks.empty(); }
};

// "NAME:HZ:AMPLITUDE", "NAME:SIGMA", "NAME:K", NAME a channel but Count as
// the recording names it; none if the text is not one.
[[nodiscard]] std::optional<Tone> parseTone(const std::string &text);
[[nodiscard]] std::optional<WhiteNoise> parseWhiteNoise(const std::string &text);
[[nodiscard]] std::optional<RandomWalk> parseRandomWalk(const std::string &text);

// The record's truth lines for the plan (RecordFormat.h), one a signal.
[[nodiscard]] std::vector<std::string> truthLines(const SignalPlan &plan);

class SignalModel {
public:
    SignalModel(SignalPlan plan, std::uint32_t seed);

    // The next sample, `secondsSinceLast` after the previous one, over the
    // channels the plan plays.
    void play(Readings &readings, double secondsSinceLast);

private:
    SignalPlan m_plan;
    std::mt19937 m_random;
    std::normal_distribution<double> m_normal;
    std::vector<double> m_walked; // one a walk
    std::optional<double> m_time; // none before the first sample
};

} // namespace vantrel::sim
