// Fuzzes the frame receiver against a second, deliberately plain model of the
// receive rules: one scan over the whole stream by index, with its own marker
// constants. After every byte the receiver's state and counters must be the
// model's, the frames it delivers must be the model's, at the same byte and in
// order, and each delivered payload must decode to its big-endian pairs.
//
// Input layout: the low three bits of the first byte say how many plan bytes
// follow (none: the stream is fed without any abandonFrame()). The plan bytes
// cut the stream into feeds, used cyclically: the low six bits plus one give a
// feed's length, the top bit calls abandonFrame() after that feed. The rest of
// the input is the byte stream.

#include "link/FrameReceiver.h"
#include "link/Protocol.h"
#include "tests/fuzz/PlannedInput.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

using vantrel::FrameBytes;
using vantrel::FrameReceiver;
using State = FrameReceiver::State;

// Written out here rather than taken from the protocol header, so that a
// wrong constant there is a disagreement too.
constexpr std::uint8_t kA = 0x41;
constexpr std::uint8_t kZ = 0x5A;
constexpr std::size_t kPayloadBytes = 20;
constexpr std::size_t kFrameBytes = kPayloadBytes + 2;

void require(bool condition, const char *what, std::size_t position)
{
    if (condition)
        return;
    std::fprintf(stderr, "receiver and model disagree: %s (after %zu stream bytes)\n", what, position);
    std::abort();
}

struct Snapshot {
    State state = State::Hunt;
    std::uint64_t delivered = 0;
    std::uint64_t dropped = 0;
    std::uint64_t discarded = 0;
    bool operator==(const Snapshot &) const = default;
};

Snapshot snapshotOf(const FrameReceiver &receiver)
{
    return {receiver.state(), receiver.framesDelivered(), receiver.framesDropped(), receiver.bytesDiscarded()};
}

struct Delivery {
    std::size_t position = 0; // stream bytes consumed when the frame came out
    FrameBytes payload{};
    bool operator==(const Delivery &) const = default;
};

struct Trace {
    std::vector<Snapshot> after; // after[p]: the receiver after the first p bytes
    std::vector<Delivery> deliveries;
};

// The receive rules, by index. abandonAt[p] marks an abandonFrame() after the
// first p bytes. A frame spans 22 positions from its 'A' whatever they hold;
// only an abandon inside that span cuts it short, and the byte after the
// payload is consumed whether it is 'Z' or not.
Trace model(std::span<const std::uint8_t> stream, const std::vector<bool> &abandonAt)
{
    const std::size_t n = stream.size();
    Trace trace;
    trace.after.resize(n + 1);
    Snapshot now;
    std::size_t i = 0;
    while (i < n) {
        if (stream[i] != kA) {
            ++now.discarded;
            trace.after[++i] = now;
            continue;
        }
        const std::size_t start = i;
        const std::size_t last = std::min(start + kFrameBytes, n);
        bool abandoned = false;
        while (i < last && !abandoned) {
            ++i;
            const std::size_t taken = i - start; // the 'A' and taken - 1 bytes after it
            if (taken == kFrameBytes) {
                if (stream[start + kFrameBytes - 1] == kZ) {
                    ++now.delivered;
                    Delivery delivery{i, {}};
                    std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(start + 1), kPayloadBytes,
                                delivery.payload.begin());
                    trace.deliveries.push_back(delivery);
                } else {
                    ++now.dropped;
                }
                now.state = State::Hunt;
            } else if (abandonAt[i]) {
                now.state = State::Hunt;
                abandoned = true;
            } else {
                now.state = taken <= kPayloadBytes ? State::Payload : State::EndMarker;
            }
            trace.after[i] = now;
        }
    }
    return trace;
}

void checkDecoding(const FrameBytes &payload, std::size_t position)
{
    const vantrel::Readings readings = vantrel::decodeReadings(payload);
    for (std::size_t k = 0; k < readings.size(); ++k) {
        const int expected = (payload[2 * k] << 8) | payload[2 * k + 1];
        require(readings[k] == expected, "decodeReadings differs from the big-endian pair", position);
    }
    // The simulated unit's encoder must give back the frame it came from.
    const vantrel::Frame frame = vantrel::encodeFrame(readings);
    require(frame.front() == kA && frame.back() == kZ, "encodeFrame markers", position);
    require(std::equal(payload.begin(), payload.end(), frame.begin() + 1), "encodeFrame payload", position);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto [plan, stream] = plannedInput(data, size);
    const std::size_t n = stream.size();

    FrameReceiver receiver;
    std::vector<bool> abandonAt(n + 1, false);
    std::vector<Snapshot> seen(n + 1);
    std::vector<Delivery> delivered;
    seen[0] = snapshotOf(receiver);

    std::size_t position = 0;
    for (std::size_t feed = 0; position < n; ++feed) {
        const std::uint8_t step = plan.empty() ? 0 : plan[feed % plan.size()];
        const std::size_t end = plan.empty() ? n : std::min(n, position + (step & 0x3Fu) + 1);
        for (; position < end; ++position) {
            if (receiver.feed(stream[position]))
                delivered.push_back({position + 1, receiver.frame()});
            seen[position + 1] = snapshotOf(receiver);
        }
        if ((step & 0x80u) != 0) {
            receiver.abandonFrame();
            abandonAt[end] = true;
            seen[end] = snapshotOf(receiver);
        }
    }

    const Trace expected = model(stream, abandonAt);
    for (std::size_t p = 0; p <= n; ++p)
        require(seen[p] == expected.after[p], "state or counters", p);
    // Dropped and abandoned frames after the last good one must not touch it.
    if (!expected.deliveries.empty())
        require(receiver.frame() == expected.deliveries.back().payload, "frame() after the last good frame", n);
    require(delivered.size() == expected.deliveries.size(), "number of frames delivered", n);
    for (std::size_t k = 0; k < delivered.size(); ++k) {
        require(delivered[k] == expected.deliveries[k], "delivered frame or the byte it came out at",
                delivered[k].position);
        checkDecoding(delivered[k].payload, delivered[k].position);
    }
    return 0;
}
