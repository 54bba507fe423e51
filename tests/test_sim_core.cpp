// The simulated unit's pieces on their own, on made-up time points: what it
// makes of the host's bytes, when it sends, how fast the line lets bytes out,
// how faults spoil frames and what the record says. No process, no clock.

#include "link/serve/CommandState.h"
#include "tools/sim/FaultInjector.h"
#include "tools/sim/FrameSchedule.h"
#include "tools/sim/LinePacer.h"
#include "tools/sim/OutputQueue.h"
#include "tools/sim/ReadingGenerator.h"
#include "tools/sim/RecordFormat.h"
#include "tools/sim/SignalModel.h"
#include "tools/sim/SimulatedImu.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <span>
#include <sstream>

using namespace vantrel;
using namespace vantrel::sim;
using namespace vantrel::serve;
using namespace std::chrono_literals;

using Bytes = std::vector<std::uint8_t>;
// QFETCH and addColumn carry their values in a QVariant, so a column type Qt doesn't know must be
// declared here, at global scope and ahead of the first test that uses it.
Q_DECLARE_METATYPE(Bytes)
Q_DECLARE_METATYPE(vantrel::sim::recordline::Entry)
Q_DECLARE_METATYPE(FaultPlan)
Q_DECLARE_METATYPE(Range)
Q_DECLARE_METATYPE(Frequency)
Q_DECLARE_METATYPE(Pacing)

namespace {

// A made-up moment, `offset` after an arbitrary origin.
Clock::time_point at(Clock::duration offset)
{
    // The hour keeps the origin clear of the clock's own zero, so a test can ask about at(0ms) -
    // 1ns, just before the origin, and still be on the clock's positive side.
    return Clock::time_point{} + 1h + offset;
}

qint64 nanosecondsAfterOrigin(Clock::time_point point)
{
    // Gives plain integers, so a failed QCOMPARE prints both numbers. A point before the origin
    // comes out negative.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(point - at(0ns)).count();
}

bool mayAppearInNoise(std::uint8_t byte)
{
    // The end marker is let through here. A check that must also rule it out, like the one for a
    // wrong end byte, has to say so itself.
    return byte != kStartMarker && byte != kXon && byte != kXoff;
}

std::vector<std::string> words(const std::string &line)
{
    // Extraction skips any run of white space, so this can't tell one space from two and gives an
    // empty vector for a blank line. Exact spacing is checked by comparing whole lines instead.
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string word; in >> word;)
        out.push_back(word);
    return out;
}

Bytes firstBytes(const OutputQueue &queue, std::size_t most)
{
    // A span owns nothing, so the bytes are copied out before the test goes on to change the
    // queue. Fewer than `most` come back when the queue holds less.
    const std::span<const std::uint8_t> front = queue.front(most);
    return {front.begin(), front.end()};
}

// Index 0 is the frame count and 1 to 9 are the channels. The values differ, so swapped channels
// would show, and none of their bytes is a marker or a flow-control byte: 530, for one, is 0x0212.
// Such bytes in a frame therefore come from a fault.
const Readings kSomeReadings{0, 500, 510, 520, 530, 540, 550, 560, 570, 580};

} // namespace

// Qt Test runs each private slot as a test and pairs name() with name_data(), calling the first
// once per row of the second. A row's values must be streamed in the order of its addColumn calls,
// with exactly those types. The tests build their own objects and share no state, so they may run
// alone or in any order.
class SimCoreTest : public QObject {
    Q_OBJECT
private slots:
    // The rows show the command bytes at work: 0x25 to 0x28 choose the range, 0x29 to 0x2D the
    // frequency, 0x23 starts and 0x20 stops streaming, 0x13 pauses and 0x11 resumes.
    void commandState_data()
    {
        QTest::addColumn<Bytes>("sent");
        QTest::addColumn<Range>("range");
        QTest::addColumn<Frequency>("frequency");
        QTest::addColumn<bool>("streaming");
        QTest::addColumn<bool>("paused");
        // With no byte applied this pins the power-on state, which later rows lean on for whatever
        // their own bytes don't set.
        QTest::newRow("power-on: 2g at 100, idle") << Bytes{} << Range::G2 << Frequency::Hz100 << false << false;
        QTest::newRow("1.5g") << Bytes{0x25} << Range::G1_5 << Frequency::Hz100 << false << false;
        QTest::newRow("4g") << Bytes{0x27} << Range::G4 << Frequency::Hz100 << false << false;
        QTest::newRow("6g") << Bytes{0x28} << Range::G6 << Frequency::Hz100 << false << false;
        // 2g is also the power-on range, so 0x26 alone would prove nothing. The 0x28 before it
        // moves the state away first.
        QTest::newRow("2g after 6g") << Bytes{0x28, 0x26} << Range::G2 << Frequency::Hz100 << false << false;
        QTest::newRow("50") << Bytes{0x29} << Range::G2 << Frequency::Hz50 << false << false;
        QTest::newRow("150") << Bytes{0x2B} << Range::G2 << Frequency::Hz150 << false << false;
        QTest::newRow("200") << Bytes{0x2C} << Range::G2 << Frequency::Hz200 << false << false;
        QTest::newRow("250 after 50") << Bytes{0x29, 0x2D} << Range::G2 << Frequency::Hz250 << false << false;
        QTest::newRow("the window's start-up")
            << Bytes{0x28, 0x2B, 0x23} << Range::G6 << Frequency::Hz150 << true << false;
        QTest::newRow("stop ends streaming") << Bytes{0x23, 0x20} << Range::G2 << Frequency::Hz100 << false << false;
        QTest::newRow("settings kept across a stop")
            << Bytes{0x27, 0x23, 0x20, 0x23} << Range::G4 << Frequency::Hz100 << true << false;
        // Pausing is kept apart from streaming: an XOFF is remembered even when nothing is being
        // sent.
        QTest::newRow("XOFF pauses, streaming or not") << Bytes{0x13} << Range::G2 << Frequency::Hz100 << false << true;
        QTest::newRow("XON resumes") << Bytes{0x23, 0x13, 0x11} << Range::G2 << Frequency::Hz100 << true << false;
        // 0x20 clears streaming and leaves the pause set, so after a later start the unit would
        // still be held until an XON.
        QTest::newRow("stop leaves the pause")
            << Bytes{0x23, 0x13, 0x20} << Range::G2 << Frequency::Hz100 << false << true;
        // 0x21, 0x22 and 0x24 lie between the start and stop bytes and the settings, 0x2E is one
        // past the last frequency, and 0x41 and 0x5A are the frame markers.
        QTest::newRow("neighbours of the commands change nothing")
            << Bytes{0x00, 0x21, 0x22, 0x24, 0x2E, 0x41, 0x5A, 0xFF} << Range::G2 << Frequency::Hz100 << false << false;
    }
    void commandState()
    {
        QFETCH(Bytes, sent);
        QFETCH(Range, range);
        QFETCH(Frequency, frequency);
        QFETCH(bool, streaming);
        QFETCH(bool, paused);
        CommandState state;
        // The bytes go to one state in order, so a later setting replaces an earlier one, as 0x26
        // does after 0x28.
        for (const std::uint8_t byte : sent)
            state.apply(byte);
        QVERIFY(state.range() == range);
        QVERIFY(state.frequency() == frequency);
        QCOMPARE(state.streaming(), streaming);
        QCOMPARE(state.paused(), paused);
    }

    // Samples at `taken` (each one period after the one before, or late),
    // then the time the next falls due.
    void frameSchedule_data()
    {
        QTest::addColumn<std::vector<int>>("takenAtMs");
        QTest::addColumn<int>("periodMs");
        QTest::addColumn<int>("nextDueMs");
        QTest::newRow("first sample due at the restart") << std::vector<int>{} << 10 << 0;
        QTest::newRow("on time: one period on") << std::vector<int>{0, 10, 20} << 10 << 30;
        // The sample due at 10 is taken at 13. The next is due at 20, not 23, so one late wake-up
        // doesn't shift those that follow.
        QTest::newRow("taken late: the grid holds, not the lateness") << std::vector<int>{0, 13} << 10 << 20;
        // The sample due at 10 is taken at 90, and the next stays due at 20. That is already past,
        // so a caller that keeps asking sends the missed samples one after another until it has
        // caught up.
        QTest::newRow("behind by a little: what is owed comes at once") << std::vector<int>{0, 90} << 10 << 20;
        // The next slot is 20, which is 100 ms before the 120 at which the sample was taken. That
        // much lag is still kept.
        QTest::newRow("behind by exactly the most lag: still owed") << std::vector<int>{0, 120} << 10 << 20;
        // One millisecond later the next slot lies 101 ms back. The old grid is given up and a new
        // one starts from the moment of taking: 121 + 10 = 131.
        QTest::newRow("behind by more: a fresh grid") << std::vector<int>{0, 121} << 10 << 131;
        // With no period the due time never moves from the restart, even when a sample is taken at
        // 5.
        QTest::newRow("zero period: each due at once") << std::vector<int>{0, 0, 5} << 0 << 0;
    }
    void frameSchedule()
    {
        QFETCH(std::vector<int>, takenAtMs);
        QFETCH(int, periodMs);
        QFETCH(int, nextDueMs);
        FrameSchedule schedule;
        // restart() makes the first sample due at the given moment itself, not one period after
        // it.
        schedule.restart(at(0ms));
        // advance() is told when the sample was really taken, not when it was due. It needs both
        // times to choose between keeping the grid and starting a fresh one.
        for (const int ms : takenAtMs)
            schedule.advance(at(std::chrono::milliseconds(ms)), std::chrono::milliseconds(periodMs));
        // The milliseconds are widened before multiplying, since an int of nanoseconds would
        // overflow a little past 2147 ms.
        QCOMPARE(nanosecondsAfterOrigin(schedule.nextDue()), qint64(nextDueMs) * 1'000'000);
        // The due moment itself counts as due, and one nanosecond earlier does not. A sender that
        // sleeps until exactly nextDue() may therefore send on waking.
        QVERIFY(schedule.due(at(std::chrono::milliseconds(nextDueMs))));
        QVERIFY(!schedule.due(at(std::chrono::milliseconds(nextDueMs)) - 1ns));
    }

    // One byte takes 10 bits at 115200 bit/s: 86 805.5... ns, rounded up where it ends.
    void linePacerGrantsAsTheBufferEmpties()
    {
        // The flag chooses flood mode. With false the pacer models a 64-byte buffer that empties
        // at the line's speed.
        LinePacer pacer(false);
        QVERIFY(pacer.lineIdle(at(0ns)));
        // grant() only answers how many bytes may go now, and handOver() is what fills the buffer.
        // If both took room, the second 22 below would find only 20 bytes free and be refused.
        QCOMPARE(pacer.grant(22, at(0ns)), 22u);
        pacer.handOver(22, at(0ns));
        QCOMPARE(pacer.grant(22, at(0ns)), 22u);
        pacer.handOver(22, at(0ns));
        // 44 of 64 taken: room for 20, not for a frame.
        QCOMPARE(pacer.grant(22, at(0ns)), 0u);
        const Clock::time_point granted = pacer.whenGranted(22);
        // For 22 bytes to fit in 64, at most 42 may still be waiting, so 2 of the 44 must leave.
        // That is 20 bits, or 173 611.1 ns, rounded up so that the room is really there at the
        // time named.
        QCOMPARE(nanosecondsAfterOrigin(granted), qint64(173'612)); // two bytes out
        QCOMPARE(pacer.grant(22, granted - 1ns), 0u);
        QCOMPARE(pacer.grant(22, granted), 22u);

        // The line is idle once all 44 bytes are out, not a nanosecond before.
        const auto allOut = at(3'819'445ns);
        // 44 bytes are 440 bits, which take 3 819 444.4 ns and again round up. The buffer being
        // empty enough for a frame and the line being idle are separate moments, more than 3.6 ms
        // apart here.
        QVERIFY(!pacer.lineIdle(allOut - 1ns));
        QVERIFY(pacer.lineIdle(allOut));
    }

    void linePacerSendsLongBurstsInHalfBuffers()
    {
        // More than a buffer is waiting, so the request can never fit whole. The empty buffer is
        // filled with 64 bytes at once. After that the pacer holds back until half of it is free
        // and then grants 32, rather than letting bytes trickle out one by one.
        LinePacer pacer(false);
        QCOMPARE(pacer.grant(1000, at(0ns)), LinePacer::kBufferBytes);
        pacer.handOver(LinePacer::kBufferBytes, at(0ns));
        QCOMPARE(pacer.grant(1000, at(0ns)), 0u);
        const Clock::time_point granted = pacer.whenGranted(1000);
        QCOMPARE(pacer.grant(1000, granted), LinePacer::kBufferBytes / 2);
        // Asked again for the nanosecond before, the pacer still refuses, so whenGranted() names
        // the earliest moment that works and not merely one that does.
        QCOMPARE(pacer.grant(1000, granted - 1ns), 0u);
    }

    // A sender that always has bytes and wakes `lateUs` after each time the
    // pacer names: over one made-up second never more than the line carries
    // plus one buffer, and as long as it wakes within half a buffer's line
    // time (2.78 ms) the line never runs dry.
    void linePacerHoldsTheLineRate_data()
    {
        QTest::addColumn<int>("lateUs");
        QTest::addColumn<bool>("keepsLineBusy");
        QTest::newRow("woken on time") << 0 << true;
        QTest::newRow("woken 1 ms late") << 1000 << true;
        // When the pacer's time comes, 32 bytes are left in the buffer, and they last 2.78 ms. A
        // wake-up 2.7 ms late refills it with less than 0.1 ms to spare.
        QTest::newRow("woken 2.7 ms late") << 2700 << true;
        // The remaining 32 bytes run out after 2.78 ms, so the line then stands idle for about 7
        // ms in each round.
        QTest::newRow("woken 10 ms late: the line idles") << 10000 << false;
    }
    void linePacerHoldsTheLineRate()
    {
        QFETCH(int, lateUs);
        QFETCH(bool, keepsLineBusy);
        // 115200 bits at 10 bits a byte make 11 520 bytes a second.
        constexpr std::uint64_t kLineBytesPerSecond = LinePacer::kBitsPerSecond / LinePacer::kBitsPerByte;
        // Far more than the 11 584 bytes the test lets through in its second, so the sender is
        // never short of bytes and an idle line can only come from waking late.
        constexpr std::size_t kPending = 1'000'000;
        LinePacer pacer(false);
        std::uint64_t handedOver = 0;
        bool wentIdle = false;
        // Time jumps straight to the next wake-up. The step of at least 1 ns keeps the loop moving
        // should the pacer name a moment that isn't after `now`.
        for (Clock::time_point now = at(0ns); now <= at(1s);
             now = std::max(now + 1ns, pacer.whenGranted(kPending) + std::chrono::microseconds(lateUs))) {
            // This must look before the next bytes are handed over, as they would make the line
            // busy again and hide the gap. The very start is left out, because a line that has
            // carried nothing yet is idle anyway.
            wentIdle = wentIdle || (handedOver > 0 && pacer.lineIdle(now));
            const std::size_t granted = pacer.grant(kPending, now);
            pacer.handOver(granted, now);
            handedOver += granted;
        }
        // The extra 64 bytes are the buffer's first filling, which is handed over at once and not
        // at line speed. The bound is thus 11 520 + 64 = 11 584.
        QVERIFY2(handedOver <= kLineBytesPerSecond + LinePacer::kBufferBytes, qPrintable(QString::number(handedOver)));
        // The row woken 10 ms late has to see an idle line, which also shows that the check is
        // able to notice one.
        QCOMPARE(wentIdle, !keepsLineBusy);
        // A line that never ran dry has carried a full second's bytes, so at least that many were
        // handed over. A sender that wakes too late falls short of this, so its row is left out.
        if (keepsLineBusy)
            QVERIFY2(handedOver >= kLineBytesPerSecond, qPrintable(QString::number(handedOver)));
    }

    void floodPacerLetsEverythingThrough()
    {
        // In flood mode a handover leaves nothing behind: right after a million bytes, at the same
        // instant, another million are granted and the line counts as idle.
        LinePacer pacer(true);
        pacer.handOver(1'000'000, at(0ns));
        QCOMPARE(pacer.grant(1'000'000, at(0ns)), 1'000'000u);
        QVERIFY(pacer.lineIdle(at(0ns)));
    }

    // A frame, its stray bytes after it, a piece with no record, the next frame.
    void outputQueueReleasesRecordLinesWithTheirFirstByte()
    {
        // Counted from the first byte pushed, frame 0 takes 0 to 21, the stray bytes 22 to 24, the
        // piece without a record 25 to 29 and frame 1 takes 30 to 51, which makes 52 in all.
        OutputQueue queue;
        queue.push({Bytes(22, 0xAA), {"frame 0"}});
        queue.push({Bytes{1, 2, 3}, {"fault stray 0 01 02 03"}});
        queue.push({Bytes(5, 0xBB), {}});
        queue.push({Bytes(22, 0xCC), {"fault flow-bytes 1", "frame 1"}});
        QCOMPARE(queue.size(), 52u);

        // takeRecordFor(n) gives the lines of pieces whose first byte is among the next n, and
        // gives them once. It counts from the front of the queue, so it has to be asked before
        // those bytes are consumed.
        QCOMPARE(queue.takeRecordFor(1), std::vector<std::string>{"frame 0"});
        QCOMPARE(queue.takeRecordFor(22), std::vector<std::string>{}); // already taken; the stray starts at 22
        queue.consume(20);
        // Two bytes of frame 0 are left and the stray bytes follow: front() runs across the edge
        // between pieces. The parentheses around Bytes keep the commas in its braces from
        // splitting the macro's arguments.
        QCOMPARE(firstBytes(queue, 4), (Bytes{0xAA, 0xAA, 1, 2}));
        // The front is now at 20, so three bytes cover 20 to 22 and just reach the first stray
        // byte. Two would not have released its line.
        QCOMPARE(queue.takeRecordFor(3), std::vector<std::string>{"fault stray 0 01 02 03"});
        queue.consume(5);
        QCOMPARE(queue.takeRecordFor(5), std::vector<std::string>{}); // the piece without a record, then frame 1 at 30
        // One byte more, at 30, is the first of frame 1. Both of its lines come out together, in
        // the order they were pushed.
        QCOMPARE(queue.takeRecordFor(6), (std::vector<std::string>{"fault flow-bytes 1", "frame 1"}));
        // Only 27 bytes are left. Consuming more than that empties the queue and does no harm.
        queue.consume(100);
        QVERIFY(queue.empty());
        QCOMPARE(firstBytes(queue, 10), Bytes{});
    }

    // A flood keeps the queue from running empty; the bytes and the record
    // positions survive the queue compacting itself.
    void outputQueueKeepsItsPlaceInALongStream()
    {
        OutputQueue queue;
        Bytes burst(70'000);
        // The byte counter wraps after 255, so position i holds i mod 256. A queue that lost its
        // place would show the wrong value: position 66 000 should hold 208 and the next 209.
        std::iota(burst.begin(), burst.end(), std::uint8_t{0});
        queue.push({burst, {"fault garbage 0 70000"}});
        queue.push({Bytes(22, 0xCC), {"frame 1"}});
        // Takes the burst's own line out of the way, so that the only one left to find is that of
        // frame 1.
        QCOMPARE(queue.takeRecordFor(1).size(), 1u);
        for (std::size_t done = 0; done < 66'000; done += 1000)
            queue.consume(1000);
        QCOMPARE(queue.size(), 70'022u - 66'000u);
        QCOMPARE(firstBytes(queue, 2), (Bytes{burst[66'000], burst[66'001]}));
        // 4000 bytes of the burst remain, from 66 000 to 69 999, and their line is already taken.
        // Frame 1 begins with the 4001st.
        QCOMPARE(queue.takeRecordFor(4000), std::vector<std::string>{});
        QCOMPARE(queue.takeRecordFor(4001), std::vector<std::string>{"frame 1"});
    }

    // Each fault hits frames N, 2N, 3N, ... counted from 1 (sequence N-1, ...).
    void faultInjector_data()
    {
        QTest::addColumn<FaultPlan>("plan");
        QTest::addColumn<quint64>("sequence");
        QTest::addColumn<bool>("dropped");
        QTest::addColumn<bool>("badEnd");
        QTest::addColumn<bool>("flowBytes");
        QTest::addColumn<bool>("stray");
        QTest::addColumn<int>("garbage");
        // Builds a plan with only the named faults set. The rest keep their defaults, which the
        // first row shows to mean no fault at all.
        const auto plan = [](auto set) {
            FaultPlan p;
            set(p);
            return p;
        };
        QTest::newRow("no faults: the frame alone")
            << FaultPlan{} << quint64(0) << false << false << false << false << 0;
        QTest::newRow("every 3rd loses a byte: frame 3 does")
            << plan([](FaultPlan &p) { p.dropByteEvery = 3; }) << quint64(2) << true << false << false << false << 0;
        QTest::newRow("every 3rd loses a byte: frame 4 does not")
            << plan([](FaultPlan &p) { p.dropByteEvery = 3; }) << quint64(3) << false << false << false << false << 0;
        QTest::newRow("a wrong end marker")
            << plan([](FaultPlan &p) { p.badEndEvery = 1; }) << quint64(0) << false << true << false << false << 0;
        QTest::newRow("flow-control bytes and markers as data")
            << plan([](FaultPlan &p) { p.flowBytesEvery = 2; }) << quint64(1) << false << false << true << false << 0;
        QTest::newRow("stray bytes after frame 5")
            << plan([](FaultPlan &p) { p.strayEvery = 5; }) << quint64(4) << false << false << false << true << 0;
        QTest::newRow("a burst of garbage after frame 2") << plan([](FaultPlan &p) {
            p.garbageEvery = 2;
            p.garbageSize = 4096;
        }) << quint64(1) << false << false << false << false
                                                          << 4096;
        // All five faults strike one frame, which pins how they combine: the order of the frame's
        // record lines and the order of the pieces after it.
        QTest::newRow("every spoiler at once") << plan([](FaultPlan &p) {
            p.dropByteEvery = p.badEndEvery = p.flowBytesEvery = p.strayEvery = p.garbageEvery = 1;
            p.garbageSize = 300;
        }) << quint64(0) << true << true << true
                                               << true << 300;
    }
    void faultInjector()
    {
        QFETCH(FaultPlan, plan);
        QFETCH(quint64, sequence);
        QFETCH(bool, dropped);
        QFETCH(bool, badEnd);
        QFETCH(bool, flowBytes);
        QFETCH(bool, stray);
        QFETCH(int, garbage);

        // The seed decides what the plan leaves open, such as which byte is dropped, so the test
        // can't know the choices beforehand. It reads them from the record and checks that the
        // bytes agree.
        FaultInjector injector(plan, 11);
        const std::vector<Transmission> out = injector.transmit(sequence, kSomeReadings);
        // The frame comes first, then the stray bytes, then the garbage. A fault that doesn't
        // strike leaves no empty piece behind.
        QCOMPARE(out.size(), 1u + (stray ? 1 : 0) + (garbage > 0 ? 1 : 0));
        const std::string seq = std::to_string(sequence);

        // The frame: its record lines in order, and its bytes as they say.
        Readings sent = kSomeReadings;
        // Channels 1 to 4 are replaced by the start marker, the end marker, XOFF and XON, each
        // twice over. Both bytes of a reading are the same, so their order in the frame makes no
        // difference here.
        if (flowBytes) {
            sent[1] = 0x4141;
            sent[2] = 0x5A5A;
            sent[3] = 0x1313;
            sent[4] = 0x1111;
        }
        const Frame frame = encodeFrame(sent);
        Bytes expected(frame.begin(), frame.end());
        // A copy that is worked off from the front: each fault's line is checked and removed, in
        // the order flow bytes, dropped byte, bad end. Whatever is left at the end has to be the
        // frame line or nothing.
        std::vector<std::string> lines = out[0].record;
        if (flowBytes) {
            QVERIFY(!lines.empty());
            QCOMPARE(lines.front(), "fault flow-bytes " + seq);
            lines.erase(lines.begin());
        }
        if (dropped) {
            QVERIFY(!lines.empty());
            const std::vector<std::string> line = words(lines.front());
            QCOMPARE(line.size(), 4u);
            QCOMPARE(line[1], std::string("drop-byte"));
            QCOMPARE(line[2], seq);
            const int offset = std::stoi(line[3]);
            // Offset 0 is the start marker and the one after the payload is the end marker, so the
            // allowed offsets are 1 to 20. A frame that loses a byte is short but still has both
            // its markers.
            QVERIFY2(offset >= 1 && offset <= kPayloadLength, "a payload byte, never a marker");
            expected.erase(expected.begin() + offset);
            lines.erase(lines.begin());
        }
        if (badEnd) {
            QVERIFY(!lines.empty());
            const std::uint8_t end = out[0].bytes.back();
            // mayAppearInNoise() accepts the end marker, and with that byte the frame wouldn't be
            // spoilt at all, so it is ruled out separately.
            QVERIFY(end != kEndMarker && mayAppearInNoise(end));
            QCOMPARE(lines.front(), recordline::badEnd(sequence, end));
            expected.back() = end;
            lines.erase(lines.begin());
        }
        // Flow bytes alone don't spoil a frame: it is still well formed and keeps its frame line,
        // which has to show the replaced readings and not the ones passed in.
        if (dropped || badEnd)
            QCOMPARE(lines, std::vector<std::string>{}); // a spoilt frame has no frame line
        else
            QCOMPARE(lines, std::vector<std::string>{recordline::frame(sequence, sent)});
        QCOMPARE(out[0].bytes, expected);

        // Moves on only past pieces that exist, so garbage is found at index 1 without stray bytes
        // and at index 2 with them.
        std::size_t next = 1;
        if (stray) {
            const Transmission &piece = out[next++];
            QVERIFY(!piece.bytes.empty() && piece.bytes.size() <= 4);
            QVERIFY(std::all_of(piece.bytes.begin(), piece.bytes.end(), mayAppearInNoise));
            QCOMPARE(piece.record, std::vector<std::string>{recordline::stray(sequence, piece.bytes)});
        }
        if (garbage > 0) {
            const Transmission &piece = out[next++];
            QCOMPARE(piece.bytes.size(), std::size_t(garbage));
            QVERIFY(std::all_of(piece.bytes.begin(), piece.bytes.end(), mayAppearInNoise));
            // Garbage is recorded by its size alone, while the line for stray bytes lists every
            // one of them. Only the size can be checked against the record here.
            QCOMPARE(piece.record, (std::vector<std::string>{"fault garbage " + seq + ' ' + std::to_string(garbage)}));
        }

        // The seed alone decides: a second injector spoils the same way.
        FaultInjector again(plan, 11);
        // The second injector must be asked for the same frame as its first call, just like the
        // one above. Equal seeds promise equal choices only after equal calls.
        const std::vector<Transmission> repeated = again.transmit(sequence, kSomeReadings);
        QCOMPARE(repeated.size(), out.size());
        for (std::size_t i = 0; i < out.size(); ++i) {
            QCOMPARE(repeated[i].bytes, out[i].bytes);
            QCOMPARE(repeated[i].record, out[i].record);
        }
    }

    // Each writer's line, and the same line read back.
    // A lost frame sends nothing and says so; the frames around it go out.
    void lostFrames_data()
    {
        QTest::addColumn<int>("every");
        QTest::addColumn<int>("inARow");
        QTest::addColumn<quint64>("sequence");
        QTest::addColumn<bool>("lost");
        QTest::newRow("every 10th: frame 10 is lost") << 10 << 1 << quint64(9) << true;
        QTest::newRow("every 10th: frame 11 is not") << 10 << 1 << quint64(10) << false;
        QTest::newRow("every 10th: frame 5 is not") << 10 << 1 << quint64(4) << false;
        // A run starts at every 10th frame and covers three, so 10, 11 and 12 are lost, then 20,
        // 21 and 22. Sequence 21 is frame 22, the last of the second run.
        QTest::newRow("three in a row from each 10th: frame 22") << 10 << 3 << quint64(21) << true;
        QTest::newRow("three in a row from each 10th: frame 23 is not") << 10 << 3 << quint64(22) << false;
        // Sequence 1 is frame 2, and 2 mod 10 is below 3, just as for frame 22. A test on the
        // remainder alone would lose it, although no run has started before frame 10.
        QTest::newRow("three in a row: frames 1 and 2 are not") << 10 << 3 << quint64(1) << false;
    }
    void lostFrames()
    {
        QFETCH(int, every);
        QFETCH(int, inARow);
        QFETCH(quint64, sequence);
        QFETCH(bool, lost);
        FaultPlan plan;
        plan.loseEvery = every;
        plan.loseFrames = inARow;
        FaultInjector injector(plan, 11);
        const std::vector<Transmission> out = injector.transmit(sequence, kSomeReadings);
        // A lost frame still gives one piece, with a record line and no bytes. The caller thus
        // learns of the gap without a special case for an empty result.
        QCOMPARE(out.size(), std::size_t{1});
        QCOMPARE(out[0].bytes.empty(), lost);
        QCOMPARE(out[0].record.front(),
                 lost ? recordline::lostFrame(sequence) : recordline::frame(sequence, kSomeReadings));
    }

    // A channel at rest reads 512 plus what it plays, from t = 0 at the
    // first sample; the others are left as the generator made them.
    void signalModelPlaysItsTruth()
    {
        SignalPlan plan;
        // A tone is given as channel, frequency in Hz and amplitude in counts. Two on the same
        // channel add up, here to at most 120 counts either side of 512, well inside the
        // converter's range.
        plan.tones = {{4, 10.0, 100.0}, {4, 1.0, 20.0}};
        SignalModel model(plan, 3);
        for (int i = 0; i < 100; ++i) {
            Readings readings{};
            // Channel 5 has no signal planned, so the 77 has to survive. Channel 4 starts from 0
            // and still comes out around 512: a planned signal replaces the generator's reading
            // and isn't added to it.
            readings[5] = 77;
            // Each call plays one sample and moves the model on by the period given, so call i
            // plays t = i / 250 s and the first one plays t = 0.
            model.play(readings, 1.0 / 250);
            const double t = i / 250.0;
            const double expected =
                512 + 100 * std::sin(2 * std::numbers::pi * 10 * t) + 20 * std::sin(2 * std::numbers::pi * t);
            QCOMPARE(readings[4], converterReading(expected));
            QCOMPARE(readings[5], 77);
        }
    }

    // White noise of the standard deviation asked for; a walk that wanders
    // K sqrt(t), over many runs.
    void signalModelNoiseAndWalk()
    {
        SignalPlan plan;
        plan.noises = {{6, 20.0}};
        SignalModel noisy(plan, 5);
        double sum = 0, squares = 0;
        const int samples = 20'000;
        for (int i = 0; i < samples; ++i) {
            Readings readings{};
            noisy.play(readings, 0.01);
            sum += readings[6] - 512;
            squares += (readings[6] - 512.0) * (readings[6] - 512.0);
        }
        // The mean is taken out, so a constant offset wouldn't count as noise. With 20 000 samples
        // the estimate itself scatters by about 0.5 %, which leaves the 3 % below plenty of room.
        const double deviation = std::sqrt(squares / samples - (sum / samples) * (sum / samples));
        QVERIFY2(std::abs(deviation / 20 - 1) < 0.03, qPrintable(QString::number(deviation)));

        double wandered = 0;
        const int runs = 400;
        for (int run = 0; run < runs; ++run) {
            SignalPlan walking;
            walking.walks = {{7, 10.0}};
            // Each run gets its own seed. With a shared one the 400 walks would be the same walk,
            // and their spread would say nothing.
            SignalModel model(walking, static_cast<std::uint32_t>(run));
            Readings readings{};
            for (int i = 0; i < 100; ++i)
                model.play(readings, 0.01); // 1 s in all
            // Only where the walk stands after its 100 steps of 10 ms counts. It is measured from
            // 512, where it set out, and not from the mean of the runs.
            wandered += (readings[7] - 512.0) * (readings[7] - 512.0);
        }
        const double spread = std::sqrt(wandered / runs); // K sqrt(1 s)
        // Over 1 s a walk of K = 10 spreads by 10 counts. From 400 runs that figure scatters by
        // about 3.5 %, hence a wider limit than for the noise.
        QVERIFY2(std::abs(spread / 10 - 1) < 0.1, qPrintable(QString::number(spread)));
    }

    void signalOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("refusal"); // empty: taken
        // Takes both ways of giving a value, after a space or after an equals sign. A channel name
        // with a space in it stays one argument.
        QTest::newRow("a tone, noise and a walk")
            << QStringList{"--tone", "Acc X:12.5:40", "--noise=Acc X:3", "--walk", "Roll:0.5", "--tone", "Yaw:1:2"}
            << QString();
        QTest::newRow("frames lost") << QStringList{"--lose-every", "100", "--lose-frames", "3"} << QString();
        QTest::newRow("no tone on Count")
            << QStringList{"--tone", "Count:1:2"} << "invalid value 'Count:1:2' for --tone";
        QTest::newRow("no tone of 0 Hz") << QStringList{"--tone", "Acc X:0:2"}
                                         << "invalid value 'Acc X:0:2' for --tone";
        QTest::newRow("a tone needs its amplitude")
            << QStringList{"--tone", "Acc X:5"} << "invalid value 'Acc X:5' for --tone";
        QTest::newRow("no negative noise")
            << QStringList{"--noise", "Acc X:-1"} << "invalid value 'Acc X:-1' for --noise";
        QTest::newRow("no channel of that name")
            << QStringList{"--walk", "AccX:1"} << "invalid value 'AccX:1' for --walk";
        QTest::newRow("lost frames in a row need --lose-every")
            << QStringList{"--lose-frames", "2"} << "--lose-frames needs --lose-every";
        // Losing 3 of every 3 would let no frame through from the third on, so a run has to be
        // shorter than its period.
        QTest::newRow("fewer in a row than the period")
            << QStringList{"--lose-every", "3", "--lose-frames", "3"} << "--lose-frames must be less than --lose-every";
        QTest::newRow("not on a replay") << QStringList{"--replay", "a.csv", "--noise", "Roll:1"}
                                         << "--tone, --noise and --walk play generated readings, not --replay";
    }
    void signalOptions()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, refusal);
        // This name hides the helper words() for the rest of the function.
        std::vector<std::string> words;
        for (const QString &argument : arguments)
            words.push_back(argument.toStdString());
        const ParseResult parsed = parseOptions(words);
        if (!refusal.isEmpty()) {
            QVERIFY(std::holds_alternative<UsageError>(parsed));
            QCOMPARE(QString::fromStdString(std::get<UsageError>(parsed).message), refusal);
            return;
        }
        QVERIFY(std::holds_alternative<SimOptions>(parsed));
        const SimOptions &options = std::get<SimOptions>(parsed);
        // Two rows are accepted, and this tells them apart. A further accepted row without
        // --lose-every would be held to the truth lines below.
        if (options.faults.loseEvery != 0) {
            QCOMPARE(options.faults.loseEvery, 100);
            QCOMPARE(options.faults.loseFrames, 3);
            return;
        }
        // The lines are grouped as tones, noises and walks, whatever the order on the command
        // line: the Yaw tone came last there and is second here. Channel names have become
        // indices, with Acc X as 4, Roll as 7 and Yaw as 9.
        QCOMPARE(truthLines(options.atRest), (std::vector<std::string>{"truth tone 4 12.5 40", "truth tone 9 1 2",
                                                                       "truth noise 4 3", "truth walk 7 0.5"}));
    }

    void recordLines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<recordline::Entry>("entry");
        using Kind = recordline::Entry::Kind;
        const auto text = [](const std::string &line) { return QByteArray::fromStdString(line); };
        // `number` holds whatever a line counts or names first: the seed, the frame's sequence, or
        // the channel of a truth. Fields a kind doesn't use stay at their defaults, which the
        // comparison with the parsed entry also covers.
        const auto entry = [](Kind kind, std::uint64_t number = 0) {
            recordline::Entry made;
            made.kind = kind;
            made.number = number;
            return made;
        };
        recordline::Entry command = entry(Kind::Command);
        command.byte = 0x0A;
        recordline::Entry frame = entry(Kind::Frame, 70'000);
        // The count may use the full 16 bits, while the last channel stands at 1023, the
        // converter's top value.
        frame.readings = {65535, 0, 1, 2, 3, 4, 5, 6, 7, 1023};
        recordline::Entry dropped = entry(Kind::DroppedByte, 7);
        // `count` has two uses: for a dropped byte it is the offset in the frame, 20 being the
        // last payload byte, and for garbage it is the size of the burst.
        dropped.count = 20;
        recordline::Entry badEnd = entry(Kind::BadEnd, 2);
        badEnd.byte = 0xFF;
        recordline::Entry stray = entry(Kind::Stray, 1);
        stray.bytes = {0x00, 0xAB};
        recordline::Entry garbage = entry(Kind::Garbage, 9);
        garbage.count = 4096;

        QTest::newRow("seed") << text(recordline::seed(4'294'967'295u)) << QByteArray("seed 4294967295")
                              << entry(Kind::Seed, 4'294'967'295u);
        QTest::newRow("command, two hex digits")
            << text(recordline::command(0x0A)) << QByteArray("command 0a") << command;
        QTest::newRow("frame, readings in decimal")
            << text(recordline::frame(70'000, {65535, 0, 1, 2, 3, 4, 5, 6, 7, 1023}))
            << QByteArray("frame 70000 65535 0 1 2 3 4 5 6 7 1023") << frame;
        QTest::newRow("drop-byte") << text(recordline::droppedByte(7, 20)) << QByteArray("fault drop-byte 7 20")
                                   << dropped;
        QTest::newRow("bad-end") << text(recordline::badEnd(2, 0xFF)) << QByteArray("fault bad-end 2 ff") << badEnd;
        QTest::newRow("flow-bytes") << text(recordline::flowBytes(5)) << QByteArray("fault flow-bytes 5")
                                    << entry(Kind::FlowBytes, 5);
        QTest::newRow("stray") << text(recordline::stray(1, Bytes{0x00, 0xAB})) << QByteArray("fault stray 1 00 ab")
                               << stray;
        QTest::newRow("garbage") << text(recordline::garbage(9, 4096)) << QByteArray("fault garbage 9 4096") << garbage;
        QTest::newRow("lost") << text(recordline::lostFrame(12)) << QByteArray("fault lost 12")
                              << entry(Kind::LostFrame, 12);
        recordline::Entry tone = entry(Kind::Truth, 4);
        tone.model = "tone";
        // 0.1 has no exact binary form. It must be written as 0.1 and still read back as the very
        // same double, since the entries are compared for equality.
        tone.figures = {12.5, 0.1};
        QTest::newRow("truth tone, figures as short as they read back")
            << text(recordline::truth("tone", 4, {12.5, 0.1})) << QByteArray("truth tone 4 12.5 0.1") << tone;
        recordline::Entry walk = entry(Kind::Truth, 9);
        walk.model = "walk";
        walk.figures = {3};
        QTest::newRow("truth walk") << text(recordline::truth("walk", 9, {3})) << QByteArray("truth walk 9 3") << walk;
        QTest::newRow("hangup") << text(recordline::hangup()) << QByteArray("hangup") << entry(Kind::Hangup);
    }
    void recordLines()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, expected);
        QFETCH(recordline::Entry, entry);
        // The text is checked first, on its own. A writer and a parser that were wrong in the same
        // way would still agree with each other.
        QCOMPARE(line, expected);
        const std::optional<recordline::Entry> readBack = recordline::parse(line.toStdString());
        QVERIFY(readBack);
        QVERIFY(*readBack == entry);
        // The lines that count as faults are exactly those that begin with "fault ", lost frames
        // and flow bytes among them.
        QCOMPARE(readBack->isFault(), line.startsWith("fault "));
    }

    // Lines no writer writes are not taken for one that does.
    void recordLinesRefused_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("empty") << QByteArray(""); // a blank line at the end of a file
        // The 3 is the sequence, so only nine readings follow where a frame has ten. The next row
        // has eleven.
        QTest::newRow("a frame short of a reading") << QByteArray("frame 3 1 2 3 4 5 6 7 8 9");
        QTest::newRow("a frame with a reading too many") << QByteArray("frame 3 1 2 3 4 5 6 7 8 9 10 11");
        QTest::newRow("a reading that is not a number") << QByteArray("frame 3 1 2 3 4 5 6 7 8 9 x");
        QTest::newRow("a command in decimal digits too many") << QByteArray("command 123");
        QTest::newRow("a command in one digit") << QByteArray("command a");
        QTest::newRow("a command that is not hex") << QByteArray("command zz");
        QTest::newRow("a fault of no kind the unit injects") << QByteArray("fault melt 3 1");
        QTest::newRow("a drop-byte without its offset") << QByteArray("fault drop-byte 3");
        QTest::newRow("stray without bytes") << QByteArray("fault stray 3");
        // One past the largest 32-bit value, which the seed row above writes and reads back.
        QTest::newRow("a seed past 32 bits") << QByteArray("seed 4294967296");
        QTest::newRow("two spaces between fields") << QByteArray("command  0a");
        QTest::newRow("a line cut short") << QByteArray("fram");
        // Numbers and bytes only as the writers write them, within what the unit sends.
        QTest::newRow("a negative reading") << QByteArray("frame 0 -5 1 2 3 4 5 6 7 8");
        QTest::newRow("a reading past 16 bits") << QByteArray("frame 0 99999999 1 2 3 4 5 6 7 8");
        QTest::newRow("a sequence with a sign") << QByteArray("frame +3 0 1 2 3 4 5 6 7 8");
        QTest::newRow("a seed with leading zeros") << QByteArray("seed 007");
        QTest::newRow("a sequence with a leading zero") << QByteArray("fault flow-bytes 03");
        QTest::newRow("a command in capitals") << QByteArray("command 2A");
        // Offsets 0 and 21 would be the two markers. Only 1 to 20 are taken, the same limits the
        // injector is held to.
        QTest::newRow("a dropped start marker") << QByteArray("fault drop-byte 3 0");
        QTest::newRow("a dropped end marker") << QByteArray("fault drop-byte 3 21");
        QTest::newRow("a stray start marker") << QByteArray("fault stray 3 41");
        // One forbidden byte refuses the whole line, even when the byte before it is fine.
        QTest::newRow("a stray XON") << QByteArray("fault stray 3 00 11");
        QTest::newRow("five stray bytes") << QByteArray("fault stray 3 00 01 02 03 04");
        QTest::newRow("a bad end that is the end marker") << QByteArray("fault bad-end 3 5a");
        QTest::newRow("a bad end that is XOFF") << QByteArray("fault bad-end 3 13");
        QTest::newRow("an empty burst of garbage") << QByteArray("fault garbage 3 0");
        // The largest burst is 1 048 576 bytes, and this is one more.
        QTest::newRow("garbage past the largest burst") << QByteArray("fault garbage 3 1048577");
        QTest::newRow("a lost frame with more") << QByteArray("fault lost 3 1");
        QTest::newRow("a truth of Count") << QByteArray("truth noise 0 3");
        // Channels run from 1 to 9, so this and the row before stand just outside either end.
        QTest::newRow("a truth of no channel") << QByteArray("truth noise 10 3");
        QTest::newRow("a truth of no model the unit plays") << QByteArray("truth hum 4 3");
        QTest::newRow("a tone without its amplitude") << QByteArray("truth tone 4 12.5");
        // The value is a proper number, but a writer would put 3. Reading is strict enough that an
        // accepted line can be written again character for character.
        QTest::newRow("a figure not written as short as it reads") << QByteArray("truth noise 4 3.0");
    }
    void recordLinesRefused()
    {
        QFETCH(QByteArray, line);
        QVERIFY(!recordline::parse(line.toStdString()));
    }

    // The accelerometer sees 1 g whichever way the unit turns, in the
    // counts of the chosen range.
    void readingsFollowTheRange_data()
    {
        QTest::addColumn<Range>("range");
        QTest::addColumn<double>("countsPerG");
        // 512 counts stand for the full range on either side of the middle, so 1 g is 512 divided
        // by the range: 341.3 counts here and 128 at 4g.
        QTest::newRow("1.5g") << Range::G1_5 << 512 / 1.5;
        QTest::newRow("2g") << Range::G2 << 256.0;
        QTest::newRow("4g") << Range::G4 << 128.0;
        QTest::newRow("6g") << Range::G6 << 512 / 6.0;
    }
    void readingsFollowTheRange()
    {
        QFETCH(Range, range);
        QFETCH(double, countsPerG);
        // Two generators with one seed run side by side and have to agree on every sample,
        // whichever range is asked for.
        ReadingGenerator generator(5);
        ReadingGenerator same(5);
        for (int i = 0; i < 2000; ++i) {
            const Readings readings = generator.next(range, 0.01);
            QVERIFY(same.next(range, 0.01) == readings);
            QCOMPARE(readings[0], 0); // the count is the caller's
            for (int k = 1; k < kChannelCount; ++k) {
                const Reading value = readings[static_cast<std::size_t>(k)];
                QVERIFY(value >= 0 && value <= 1023);
                // Looking at the low byte is enough: up to 1023 the high byte is 0 to 3, which is
                // none of the four.
                const auto low = static_cast<std::uint8_t>(value & 0xFF);
                QVERIFY2(low != kXon && low != kXoff && low != kStartMarker && low != kEndMarker,
                         "such bytes come only when a fault asks for them");
            }
            const double x = readings[4] - 512.0;
            const double y = readings[5] - 512.0;
            const double z = readings[6] - 512.0;
            // Channels 4 to 6 are the three axes around their middle of 512. Turning the unit
            // shifts gravity between them but leaves the length of the vector alone, so this holds
            // in any position.
            const double g = std::sqrt(x * x + y * y + z * z);
            QVERIFY2(std::abs(g - countsPerG) < 6, qPrintable(QStringLiteral("sample %1: %2").arg(i).arg(g)));
        }
    }

    // The period the host's frequency byte sets, seen as when the next frame
    // falls due after one is taken.
    void unitSendsOnePeriodApart_data()
    {
        QTest::addColumn<Bytes>("sent");
        QTest::addColumn<Pacing>("pacing");
        QTest::addColumn<qint64>("periodNs");
        QTest::newRow("power-on: 100 Hz") << Bytes{0x23} << Pacing::Frequency << qint64(10'000'000);
        QTest::newRow("50") << Bytes{0x29, 0x23} << Pacing::Frequency << qint64(20'000'000);
        // A period of 1/150 s is 6 666 666.7 ns and is cut to whole nanoseconds. The 0x26 sets a
        // range and must not disturb the timing.
        QTest::newRow("150") << Bytes{0x26, 0x2B, 0x23} << Pacing::Frequency << qint64(6'666'666);
        QTest::newRow("200") << Bytes{0x2C, 0x23} << Pacing::Frequency << qint64(5'000'000);
        QTest::newRow("250, sent while streaming") << Bytes{0x23, 0x2D} << Pacing::Frequency << qint64(4'000'000);
        // The 50 Hz command is accepted and recorded, but this pacing takes no notice of it. Only
        // the line then limits how fast frames go out.
        QTest::newRow("line rate: back to back") << Bytes{0x29, 0x23} << Pacing::LineRate << qint64(0);
        QTest::newRow("flood: back to back") << Bytes{0x23} << Pacing::Flood << qint64(0);
    }
    void unitSendsOnePeriodApart()
    {
        QFETCH(Bytes, sent);
        QFETCH(Pacing, pacing);
        QFETCH(qint64, periodNs);
        SimOptions options;
        options.pacing = pacing;
        SimulatedImu unit(options, 1);
        // Before a start there is no due time at all, as opposed to one far in the future.
        QVERIFY(!unit.nextFrameDue());
        // receive() acts on the byte and returns the line to be recorded for it.
        for (const std::uint8_t byte : sent)
            QCOMPARE(unit.receive(byte, at(0ns)), recordline::command(byte));
        QVERIFY(unit.frameDue(at(0ns)));
        std::vector<Transmission> first = unit.takeFrame(at(0ns));
        QCOMPARE(first.size(), 1u);
        QCOMPARE(nanosecondsAfterOrigin(*unit.nextFrameDue()), periodNs);
        // At the same instant a further frame is due only when the period is zero.
        QCOMPARE(unit.frameDue(at(0ns)), periodNs == 0);
    }

    // What holds the unit's frames back, and what lets them go again.
    void unitSendsOnlyWhenAllowed()
    {
        SimOptions options;
        // The three frames allowed are those taken at 0 ms, 50 ms and 2 s.
        options.frameLimit = 3;
        SimulatedImu unit(options, 1);
        QVERIFY(!unit.frameDue(at(0ms))); // not started

        unit.receive(0x23, at(0ms));
        (void)unit.takeFrame(at(0ms));
        unit.receive(kXoff, at(1ms));
        QVERIFY(unit.paused());
        QVERIFY(!unit.frameDue(at(50ms)));
        // A paused unit names no due time, so a caller has nothing to wake up for until the XON
        // comes.
        QVERIFY(!unit.nextFrameDue());
        unit.receive(kXon, at(50ms));
        QVERIFY(unit.frameDue(at(50ms))); // owed since 10 ms
        (void)unit.takeFrame(at(50ms));

        unit.receive(0x20, at(60ms));
        QVERIFY(!unit.frameDue(at(1s)));
        // A new start samples at once, on a grid of its own.
        unit.receive(0x23, at(2s));
        // On the grid before the stop this frame would be almost 2 s overdue. The start sets a new
        // grid at 2 s, so nothing is owed for the time between.
        QCOMPARE(nanosecondsAfterOrigin(*unit.nextFrameDue()), qint64(2'000'000'000));
        (void)unit.takeFrame(at(2s));
        QVERIFY(!unit.nextFrameDue()); // the frame limit; the unit still takes commands
        // Reaching the frame limit only silences the unit. Hanging up is an option of its own and
        // isn't set here.
        QVERIFY(!unit.hangupDue());
    }

    void unitCountsFramesInSixteenBits()
    {
        SimOptions options;
        // With no period between frames, all 65 538 can be taken at the same made-up moment.
        options.pacing = Pacing::Flood;
        options.hangupAfter = 65'538;
        SimulatedImu unit(options, 2);
        unit.receive(0x23, at(0ns));
        std::vector<Transmission> last;
        for (int i = 0; i < 65'538; ++i) {
            QVERIFY(unit.frameDue(at(0ns)));
            last = unit.takeFrame(at(0ns));
        }
        // The line reads frame, sequence, count, so index 1 is the sequence and index 2 the count.
        // The last frame has sequence 65 537, and 65 537 - 65 536 = 1 is its count.
        const std::vector<std::string> line = words(last.front().record.front());
        QCOMPARE(line[1], std::string("65537")); // the sequence keeps counting
        QCOMPARE(line[2], std::string("1"));     // the count wrapped
        // Byte 0 is the start marker. The count follows with its high byte first, so 1 is sent as
        // 0 and then 1.
        QCOMPARE(last.front().bytes[1], std::uint8_t{0});
        QCOMPARE(last.front().bytes[2], std::uint8_t{1});
        // The hangup falls due once the last of the 65 538 frames is taken, and from then on no
        // frame is due, even in a flood.
        QVERIFY(unit.hangupDue());
        QVERIFY(!unit.frameDue(at(0ns)));
    }
};

// Makes a main() without an application object, as nothing here needs an event loop. The class is
// declared in a .cpp file, so its moc output has to be included after it, as the last line does.
QTEST_APPLESS_MAIN(SimCoreTest)
#include "test_sim_core.moc"
