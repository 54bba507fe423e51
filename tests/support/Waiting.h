#pragma once

// The terms tests wait in. A wait is a std::chrono duration and a count of
// events a Times, so that neither can be passed where the other is meant:
// waitForCommand(0x20, 2) does not compile.

#include <QCoreApplication>
#include <QTest>

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace vantrel::test {

// How many times in all something must have happened.
struct Times {
    constexpr explicit Times(std::size_t n) : count(n) {}
    std::size_t count;
};

// A byte no host sends and the simulated unit ignores. A test sends it once
// the host under test has let the line go, and waits for it: the line keeps
// its order, so every byte the host sent is ahead of it. A check that a host
// sent nothing more rests on the marker's arrival, not on a pause.
inline constexpr std::uint8_t kMarker = 0x7E;

// A guard against hangs, not a measure: far beyond what any healthy wait
// takes on two loaded cores in the sanitizer build.
inline constexpr std::chrono::milliseconds kHangGuard{10'000};

// Pumps the event loop until `condition` holds; false if `timeout` passed first.
template <typename Condition>
[[nodiscard]] bool waitUntil(Condition condition, std::chrono::milliseconds timeout = kHangGuard)
{
    return QTest::qWaitFor(condition, static_cast<int>(timeout.count()));
}

// Lets the event loop go round `passes` times without waiting: whatever a
// source does on every pass (a notifier that keeps firing, say) has had as
// many chances, however busy the machine. Checks that something did not
// happen again are made after this, not after a pause.
inline void passEventLoop(Times passes)
{
    for (std::size_t i = 0; i < passes.count; ++i)
        QCoreApplication::processEvents();
}

} // namespace vantrel::test
