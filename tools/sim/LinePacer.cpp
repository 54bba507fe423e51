/*
 * Works out how many bytes may go out now and when the next may follow, from a start time and a
 * byte count. The caller asks grant(), reports what it really sent through handOver(), and waits
 * until whenGranted() when nothing was let through. Unless handOver() is told of every byte sent,
 * the backlog comes out too small and the line runs too fast.
 */
#include "tools/sim/LinePacer.h"

#include <algorithm>
#include <numeric>

namespace vantrel::sim {

namespace {

// One byte takes kBitsPerByte / kBitsPerSecond s, kept as a fraction of
// nanoseconds in lowest terms (10 / 115200 s is 781250 / 9 ns).
constexpr std::int64_t kNanosecondBitsPerByte = 1'000'000'000 * LinePacer::kBitsPerByte;
// Lowest terms keep the products of byte counts and nanoseconds small in 64 bits.
constexpr std::int64_t kCommonFactor = std::gcd(kNanosecondBitsPerByte, LinePacer::kBitsPerSecond);
constexpr std::int64_t kByteNanosecondsNumerator = kNanosecondBitsPerByte / kCommonFactor;
constexpr std::int64_t kByteNanosecondsDenominator = LinePacer::kBitsPerSecond / kCommonFactor;

} // namespace

LinePacer::LinePacer(bool unlimited) : m_unlimited(unlimited) {}

Clock::duration LinePacer::timeForBytes(std::uint64_t count)
{
    // Rounded up, so that by the time returned every one of the bytes is out.
    const auto bytes = static_cast<std::int64_t>(count);
    // One byte takes 781250 / 9 = 86805.6 ns, returned as 86806.
    const std::int64_t ns =
        (bytes * kByteNanosecondsNumerator + kByteNanosecondsDenominator - 1) / kByteNanosecondsDenominator;
    return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(ns));
}

std::uint64_t LinePacer::backlog(Clock::time_point now) const
{
    if (now <= m_busySince)
        return m_bytesSinceBusy;
    const std::int64_t elapsedNs = std::chrono::duration_cast<std::chrono::nanoseconds>(now - m_busySince).count();
    const auto sent = static_cast<std::uint64_t>(elapsedNs * kByteNanosecondsDenominator / kByteNanosecondsNumerator);
    // The line may have had time for more bytes than were handed over; the cap keeps the unsigned
    // subtraction from wrapping.
    return m_bytesSinceBusy - std::min(m_bytesSinceBusy, sent);
}

std::size_t LinePacer::leastGrant(std::size_t pending)
{
    // A 22-byte frame needs room for all 22, while 1000 pending bytes need room for only 32.
    return std::min(pending, kBufferBytes / 2);
}

std::size_t LinePacer::grant(std::size_t pending, Clock::time_point now) const
{
    if (m_unlimited)
        return pending;
    const auto waiting = static_cast<std::size_t>(std::min<std::uint64_t>(backlog(now), kBufferBytes));
    const std::size_t room = kBufferBytes - waiting;
    return room >= leastGrant(pending) ? std::min(pending, room) : 0;
}

void LinePacer::handOver(std::size_t count, Clock::time_point now)
{
    if (m_unlimited)
        return;
    // An idle line starts a new stretch, since idle time must not count as time spent sending.
    if (lineIdle(now)) {
        m_busySince = now;
        m_bytesSinceBusy = count;
    } else {
        m_bytesSinceBusy += count;
    }
}

Clock::time_point LinePacer::whenGranted(std::size_t pending) const
{
    if (m_unlimited)
        return m_busySince;
    // The reverse of grant(): with 64 bytes just handed over and 22 pending, 42 may still wait, so
    // the time is when 22 bytes have left, 1909723 ns after the stretch began.
    const std::uint64_t mayStillWait = kBufferBytes - leastGrant(pending);
    if (m_bytesSinceBusy <= mayStillWait)
        return m_busySince;
    return m_busySince + timeForBytes(m_bytesSinceBusy - mayStillWait);
}

bool LinePacer::lineIdle(Clock::time_point now) const
{
    return m_unlimited || now >= m_busySince + timeForBytes(m_bytesSinceBusy);
}

} // namespace vantrel::sim
