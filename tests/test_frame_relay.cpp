// What a viewer of the shared port receives, over scripts of viewer bytes,
// recorded frames and a line that fills up: only whole frames, only between
// the start and stop bytes, and every frame that could not go counted.

#include "tools/capture/FrameRelay.h"

#include <QByteArray>
#include <QTest>

#include <algorithm>
#include <vector>

using namespace vantrel;
using vantrel::capture::FrameRelay;

namespace {

// One thing that happens to the relay.
struct Event {
    enum Kind { ViewerSends, FrameRecorded, ViewerReads, ViewerLeaves } kind;
    QByteArray bytes = {}; // what the viewer sends
    int room = 0;          // what the viewer's reading frees on the line
};

Event sends(const char *bytes)
{
    return {Event::ViewerSends, QByteArray(bytes)};
}
Event sends(QByteArray bytes)
{
    return {Event::ViewerSends, std::move(bytes)};
}
Event recorded()
{
    return {Event::FrameRecorded};
}
Event reads(int room)
{
    return {Event::ViewerReads, {}, room};
}
Event leaves()
{
    return {Event::ViewerLeaves};
}

// The readings of the capture's frame number `index`: every one differs from frame to frame.
Readings readings(int index)
{
    Readings values{};
    for (std::size_t k = 0; k < values.size(); ++k)
        values[k] = index * 1031 + static_cast<int>(k) * 257;
    return values;
}

QByteArray wholeFrame(int index)
{
    const Frame frame = encodeFrame(readings(index));
    return QByteArray(reinterpret_cast<const char *>(frame.data()), kFrameLength);
}

// The viewer's line: takes bytes while it has room, as a pseudo-terminal does.
struct Line {
    std::size_t room = 0;
    QByteArray taken;

    std::size_t take(std::span<const std::uint8_t> bytes)
    {
        const std::size_t count = std::min(room, bytes.size());
        taken.append(reinterpret_cast<const char *>(bytes.data()), qsizetype(count));
        room -= count;
        return count;
    }
};

struct Expected {
    std::vector<int> framesOnLine; // the capture's frame numbers, whole and in order, since the last viewer came
    std::uint64_t dropped = 0;
    std::uint64_t settingsIgnored = 0;
    std::uint64_t relayedToViewersGone = 0;
};

constexpr int kRoomy = 1 << 20;

} // namespace

Q_DECLARE_METATYPE(std::vector<Event>)
Q_DECLARE_METATYPE(Expected)

class FrameRelayTest : public QObject {
    Q_OBJECT
private slots:
    void relays_data()
    {
        QTest::addColumn<int>("room"); // on the line at first
        QTest::addColumn<std::vector<Event>>("events");
        QTest::addColumn<Expected>("expected");

        const auto r = recorded();
        QTest::newRow("nothing before the start byte") << kRoomy << std::vector{r, r, r} << Expected{{}, 0, 0};
        QTest::newRow("every frame from the start byte on")
            << kRoomy << std::vector{r, sends("\x23"), r, r, r} << Expected{{1, 2, 3}, 0, 0};
        QTest::newRow("nothing after the stop byte, again after a new start")
            << kRoomy << std::vector{sends("\x23"), r, sends("\x20"), r, r, sends("\x23"), r} << Expected{{0, 3}, 0, 0};
        QTest::newRow("range and frequency bytes ignored and counted")
            << kRoomy << std::vector{sends("\x26\x2B\x23"), r, sends("\x25\x28\x29\x2D"), r} << Expected{{0, 1}, 0, 6};
        QTest::newRow("other bytes change nothing") << kRoomy
                                                    << std::vector{sends(QByteArray("\x00\xFF"
                                                                                    "AZ\x30",
                                                                                    5)),
                                                                   r}
                                                    << Expected{{}, 0, 0};
        QTest::newRow("a full line drops whole frames and counts them")
            << 2 * kFrameLength << std::vector{sends("\x23"), r, r, r, r, reads(kFrameLength), r}
            << Expected{{0, 1, 4}, 2, 0};
        // 30 bytes of room: frame 1 goes out in part; it is finished before
        // anything else, and frame 2, which came meanwhile, is dropped whole.
        QTest::newRow("a frame the line took in part is finished first")
            << 30 << std::vector{sends("\x23"), r, r, r, reads(kRoomy), r} << Expected{{0, 1, 3}, 1, 0};
        QTest::newRow("a frame under way is finished after the stop byte")
            << 30 << std::vector{sends("\x23"), r, r, sends("\x20"), reads(kRoomy), r} << Expected{{0, 1}, 0, 0};
        QTest::newRow("XOFF holds frames back until XON")
            << kRoomy << std::vector{sends("\x23"), r, sends("\x13"), r, r, sends("\x11"), r} << Expected{{0, 3}, 2, 0};
        QTest::newRow("a new start byte lifts XOFF too")
            << kRoomy << std::vector{sends("\x23"), r, sends("\x13"), r, sends("\x23"), r} << Expected{{0, 2}, 1, 0};
        // What a viewer left behind on the line is discarded with it.
        QTest::newRow("a viewer's XOFF goes with it")
            << kRoomy << std::vector{sends("\x23"), r, sends("\x13"), r, leaves(), r, sends("\x23"), r}
            << Expected{{3}, 1, 0, 1};
        QTest::newRow("a viewer gone without its stop byte leaves the relay stopped")
            << kRoomy << std::vector{sends("\x23"), r, leaves(), r, r, sends("\x23"), r} << Expected{{3}, 0, 0, 1};
        QTest::newRow("a frame under way is not finished for the next viewer")
            << 30 << std::vector{sends("\x23"), r, r, leaves(), reads(kRoomy), sends("\x23"), r}
            << Expected{{2}, 0, 0, 2};
    }
    void relays()
    {
        QFETCH(int, room);
        QFETCH(std::vector<Event>, events);
        QFETCH(Expected, expected);

        Line line{std::size_t(room), {}};
        FrameRelay relay([&line](std::span<const std::uint8_t> bytes) { return line.take(bytes); });
        int framesRecorded = 0;
        for (const Event &event : events) {
            switch (event.kind) {
            case Event::ViewerSends:
                for (const char byte : event.bytes)
                    relay.receive(static_cast<std::uint8_t>(byte));
                break;
            case Event::FrameRecorded:
                relay.relay(readings(framesRecorded++));
                break;
            case Event::ViewerReads:
                line.room += std::size_t(event.room);
                break;
            case Event::ViewerLeaves:
                relay.viewerLeft();
                line.room += std::size_t(line.taken.size());
                line.taken.clear();
                break;
            }
        }
        QVERIFY(relay.finishFrame());

        QByteArray wholeFrames;
        for (const int index : expected.framesOnLine)
            wholeFrames += wholeFrame(index);
        QCOMPARE(line.taken.toHex(' '), wholeFrames.toHex(' '));
        QCOMPARE(relay.framesRelayed(), expected.relayedToViewersGone + expected.framesOnLine.size());
        QCOMPARE(relay.framesDropped(), expected.dropped);
        QCOMPARE(relay.settingBytesIgnored(), expected.settingsIgnored);
    }

    // A frame still under way holds everything else back until the line has room.
    void aFrameUnderWayWaitsForRoom()
    {
        Line line{10, {}};
        FrameRelay relay([&line](std::span<const std::uint8_t> bytes) { return line.take(bytes); });
        relay.receive(0x23);
        relay.relay(readings(0));
        QVERIFY(!relay.finishFrame());
        QCOMPARE(line.taken, wholeFrame(0).left(10));
        line.room = 5;
        QVERIFY(!relay.finishFrame());
        line.room = kRoomy;
        QVERIFY(relay.finishFrame());
        QCOMPARE(line.taken, wholeFrame(0));
    }
};

QTEST_APPLESS_MAIN(FrameRelayTest)
#include "test_frame_relay.moc"
