// The frame receiver alone: a stream of frames fed to it one byte at a time
// through its API, as the acquisition run feeds it, once clean and once with
// 30 % of the bytes noise between frames. Prints frames a second for each.

#include "link/FrameReceiver.h"
#include "link/Protocol.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string_view>
#include <vector>

namespace {

using namespace vantrel;

constexpr std::size_t kFramesInStream = 1 << 16;

// Frames with readings from a fixed seed; between them, with `noiseShare`
// of all bytes noise, runs of random bytes that never hold a start marker
// (so every frame still arrives intact and is counted).
std::vector<std::uint8_t> makeStream(double noiseShare)
{
    std::mt19937 random(20240613);
    std::uniform_int_distribution<int> reading(0, 0xFFFF);
    std::uniform_int_distribution<int> byte(0, 0xFF);
    // Noise bytes per frame on average: share / (1 - share) of its 22.
    const double meanNoise = kFrameLength * noiseShare / (1 - noiseShare);
    std::uniform_int_distribution<int> noiseRun(0, static_cast<int>(2 * meanNoise));
    std::vector<std::uint8_t> stream;
    for (std::size_t i = 0; i < kFramesInStream; ++i) {
        Readings readings{};
        for (Reading &value : readings)
            value = reading(random);
        const Frame frame = encodeFrame(readings);
        stream.insert(stream.end(), frame.begin(), frame.end());
        for (int n = noiseShare > 0 ? noiseRun(random) : 0; n > 0; --n) {
            std::uint8_t noise = 0;
            do
                noise = static_cast<std::uint8_t>(byte(random));
            while (noise == kStartMarker);
            stream.push_back(noise);
        }
    }
    return stream;
}

struct Result {
    double framesPerSecond = 0;
    double nanosecondsPerByte = 0;
    double noiseShare = 0;
};

Result measure(const std::vector<std::uint8_t> &stream, double seconds)
{
    using Clock = std::chrono::steady_clock;
    FrameReceiver receiver;
    std::uint64_t bytes = 0;
    std::uint64_t frames = 0;
    unsigned checksum = 0; // uses each frame, so none of the work can be left out
    const auto started = Clock::now();
    const auto until = started + std::chrono::duration<double>(seconds);
    do {
        for (const std::uint8_t byte : stream)
            if (receiver.feed(byte)) {
                ++frames;
                checksum += receiver.frame()[0];
            }
        bytes += stream.size();
    } while (Clock::now() < until);
    const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    if (frames != receiver.framesDelivered() || receiver.framesDropped() != 0 || checksum == 1)
        std::fprintf(stderr, "bench_receiver: frames went missing\n");
    const double noise = static_cast<double>(receiver.bytesDiscarded()) / static_cast<double>(bytes);
    return {static_cast<double>(frames) / elapsed, 1e9 * elapsed / static_cast<double>(bytes), noise};
}

} // namespace

int main(int argc, char **argv)
{
    double seconds = 2;
    if (argc == 3 && std::string_view(argv[1]) == "--seconds" && std::strtod(argv[2], nullptr) > 0) {
        seconds = std::strtod(argv[2], nullptr);
    } else if (argc != 1) {
        std::fputs("Usage: bench_receiver [--seconds N]   (default 2, for each stream)\n"
                   "Feeds a clean stream of frames and one with 30 % noise bytes to the\n"
                   "frame receiver one byte at a time and prints frames a second.\n",
                   stderr);
        return 2;
    }
    for (const double noiseShare : {0.0, 0.3}) {
        const Result result = measure(makeStream(noiseShare), seconds);
        std::printf("%s: %.1f M frames/s, %.2f ns a byte (%.0f %% of the bytes noise)\n",
                    noiseShare > 0 ? "with noise" : "clean", result.framesPerSecond / 1e6, result.nanosecondsPerByte,
                    100 * result.noiseShare);
    }
    return 0;
}
