// The receive rules over tables of byte streams: what comes out is exactly
// the frames the line delivered intact, in order.

#include "link/FrameReceiver.h"

#include <QByteArray>
#include <QTest>

#include <vector>

using namespace vantrel;

namespace {

// A well-formed frame whose payload bytes are seed, seed+1, ...
QByteArray frame(int seed)
{
    QByteArray bytes(1, char(kStartMarker));
    for (int i = 0; i < kPayloadLength; ++i)
        bytes.append(char(seed + i));
    bytes.append(char(kEndMarker));
    return bytes;
}

QByteArray payloadOf(const QByteArray &wholeFrame)
{
    return wholeFrame.mid(1, kPayloadLength);
}

QByteArray asBytes(const FrameBytes &payload)
{
    return QByteArray(reinterpret_cast<const char *>(payload.data()), kPayloadLength);
}

struct Counts {
    std::uint64_t dropped = 0;
    std::uint64_t discarded = 0;
};

} // namespace

Q_DECLARE_METATYPE(std::vector<QByteArray>)

class FrameReceiverTest : public QObject {
    Q_OBJECT
private slots:
    void delivers_data()
    {
        QTest::addColumn<std::vector<QByteArray>>("feeds");    // bytes, fed in these chunks
        QTest::addColumn<std::vector<QByteArray>>("expected"); // payloads delivered
        QTest::addColumn<int>("dropped");
        QTest::addColumn<int>("discarded");

        const QByteArray f1 = frame(1), f2 = frame(100), f3 = frame(200);
        QTest::newRow("one clean frame") << std::vector{f1} << std::vector{payloadOf(f1)} << 0 << 0;
        QTest::newRow("back to back") << std::vector{f1 + f2 + f3}
                                      << std::vector{payloadOf(f1), payloadOf(f2), payloadOf(f3)} << 0 << 0;
        QTest::newRow("noise before and between frames")
            << std::vector{QByteArray("\x00\xFFxyz", 5) + f1 + QByteArray("Z\x13") + f2}
            << std::vector{payloadOf(f1), payloadOf(f2)} << 0 << 7;

        QByteArray markersInside = frame(0);
        markersInside[1] = 'A';
        markersInside[5] = 'Z';
        markersInside[20] = 'A';
        QTest::newRow("markers inside a payload are data")
            << std::vector{markersInside} << std::vector{payloadOf(markersInside)} << 0 << 0;

        // One payload byte lost: the next frame's 'A' lands on the end-marker
        // offset, is consumed there and cannot start a frame, so that frame is
        // lost too; the one after it is whole.
        QByteArray shortFrame = f1;
        shortFrame.remove(5, 1);
        QTest::newRow("wrong end marker is consumed, not a new start")
            << std::vector{shortFrame + f2 + f3} << std::vector{payloadOf(f3)} << 1 << 21;

        // A stray 'A' in Hunt opens a frame that fails at its end marker; the
        // real frame it swallowed is lost, its 'Z' is hunted past.
        QTest::newRow("stray A in Hunt") << std::vector{QByteArray("A") + f1 + f2} << std::vector{payloadOf(f2)} << 1
                                         << 1;

        std::vector<QByteArray> single;
        for (const char byte : f1 + f2)
            single.push_back(QByteArray(1, byte));
        QTest::newRow("a frame split across many feeds")
            << single << std::vector{payloadOf(f1), payloadOf(f2)} << 0 << 0;

        QTest::newRow("trailing incomplete frame is not delivered")
            << std::vector{f1 + f2.left(12)} << std::vector{payloadOf(f1)} << 0 << 0;
    }
    void delivers()
    {
        QFETCH(std::vector<QByteArray>, feeds);
        QFETCH(std::vector<QByteArray>, expected);
        QFETCH(int, dropped);
        QFETCH(int, discarded);

        FrameReceiver receiver;
        std::vector<QByteArray> delivered;
        for (const QByteArray &chunk : feeds)
            for (const char byte : chunk)
                if (receiver.feed(static_cast<std::uint8_t>(byte)))
                    delivered.push_back(asBytes(receiver.frame()));

        QCOMPARE(delivered, expected);
        QCOMPARE(receiver.framesDelivered(), std::uint64_t(expected.size()));
        QCOMPARE(receiver.framesDropped(), std::uint64_t(dropped));
        QCOMPARE(receiver.bytesDiscarded(), std::uint64_t(discarded));
    }

    void abandonedFrameIsNeverDelivered()
    {
        FrameReceiver receiver;
        const QByteArray f1 = frame(1), f2 = frame(50);
        for (const char byte : f1.left(10))
            QVERIFY(!receiver.feed(static_cast<std::uint8_t>(byte)));
        QCOMPARE(receiver.state(), FrameReceiver::State::Payload);

        receiver.abandonFrame();
        QCOMPARE(receiver.state(), FrameReceiver::State::Hunt);

        // The rest of the abandoned frame is noise; the next whole frame is delivered.
        int delivered = 0;
        for (const char byte : f1.mid(10) + f2)
            if (receiver.feed(static_cast<std::uint8_t>(byte))) {
                ++delivered;
                QCOMPARE(asBytes(receiver.frame()), payloadOf(f2));
            }
        QCOMPARE(delivered, 1);
    }

    void statesFollowTheFrame()
    {
        FrameReceiver receiver;
        const QByteArray f = frame(7);
        QCOMPARE(receiver.state(), FrameReceiver::State::Hunt);
        (void)receiver.feed(kStartMarker);
        QCOMPARE(receiver.state(), FrameReceiver::State::Payload);
        for (int i = 1; i <= kPayloadLength; ++i)
            (void)receiver.feed(static_cast<std::uint8_t>(f[i]));
        QCOMPARE(receiver.state(), FrameReceiver::State::EndMarker);
        QVERIFY(receiver.feed(kEndMarker));
        QCOMPARE(receiver.state(), FrameReceiver::State::Hunt);
    }
};

QTEST_APPLESS_MAIN(FrameReceiverTest)
#include "test_frame_receiver.moc"
