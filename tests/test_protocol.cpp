// The command bytes the host sends and the decoding of a frame's payload.

#include "link/Protocol.h"

#include <QTest>

using namespace vantrel;

using Bytes = std::vector<int>;
Q_DECLARE_METATYPE(LinkSettings)

namespace {

Bytes asBytes(const std::vector<DeviceCommand> &commands)
{
    Bytes bytes;
    for (const DeviceCommand command : commands)
        bytes.push_back(static_cast<int>(command));
    return bytes;
}

LinkSettings settings(std::int16_t frequency, bool r15 = false, bool r2 = false, bool r4 = false, bool r6 = false)
{
    LinkSettings s;
    s.Frequency = frequency;
    s.Range1_5g = r15;
    s.Range2g = r2;
    s.Range4g = r4;
    s.Range6g = r6;
    return s;
}

} // namespace

class ProtocolTest : public QObject {
    Q_OBJECT
private slots:
    void startupCommands_data()
    {
        QTest::addColumn<LinkSettings>("settings");
        QTest::addColumn<Bytes>("expected");
        QTest::newRow("nothing chosen: start byte alone") << settings(0) << Bytes{0x23};
        QTest::newRow("2g at 150") << settings(150, false, true) << Bytes{0x26, 0x2B, 0x23};
        QTest::newRow("unknown frequency adds nothing") << settings(75) << Bytes{0x23};
        QTest::newRow("negative frequency adds nothing") << settings(-50) << Bytes{0x23};
        QTest::newRow("1.5g") << settings(0, true) << Bytes{0x25, 0x23};
        QTest::newRow("4g") << settings(0, false, false, true) << Bytes{0x27, 0x23};
        QTest::newRow("6g at 50") << settings(50, false, false, false, true) << Bytes{0x28, 0x29, 0x23};
        QTest::newRow("100") << settings(100) << Bytes{0x2A, 0x23};
        QTest::newRow("200") << settings(200) << Bytes{0x2C, 0x23};
        QTest::newRow("1.5g at 250") << settings(250, true) << Bytes{0x25, 0x2D, 0x23};
        // Not reachable from the window, but the widest range goes first.
        QTest::newRow("all ranges set") << settings(0, true, true, true, true) << Bytes{0x28, 0x27, 0x26, 0x25, 0x23};
    }
    void startupCommands()
    {
        QFETCH(LinkSettings, settings);
        QFETCH(Bytes, expected);
        QCOMPARE(asBytes(vantrel::startupCommands(settings)), expected);
    }

    void stopCommandIsSpace() { QCOMPARE(static_cast<int>(stopCommand()), 0x20); }

    void decodeReadings_data()
    {
        QTest::addColumn<int>("high");
        QTest::addColumn<int>("low");
        QTest::addColumn<int>("expected");
        QTest::newRow("unsigned, not -1") << 0xFF << 0xFF << 65535;
        QTest::newRow("low byte") << 0x00 << 0x01 << 1;
        QTest::newRow("high byte first") << 0x01 << 0x00 << 256;
        QTest::newRow("sign bit of high byte") << 0x80 << 0x00 << 32768;
    }
    void decodeReadings()
    {
        QFETCH(int, high);
        QFETCH(int, low);
        QFETCH(int, expected);
        for (int k = 0; k < kChannelCount; ++k) {
            FrameBytes payload{};
            payload[static_cast<std::size_t>(2 * k)] = static_cast<std::uint8_t>(high);
            payload[static_cast<std::size_t>(2 * k + 1)] = static_cast<std::uint8_t>(low);
            const Readings readings = vantrel::decodeReadings(payload);
            for (int j = 0; j < kChannelCount; ++j)
                QCOMPARE(readings[static_cast<std::size_t>(j)], j == k ? expected : 0);
        }
    }

    void decodeReadsEachChannelFromItsOwnOffset()
    {
        FrameBytes payload{};
        for (int i = 0; i < kPayloadLength; ++i)
            payload[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i + 1);
        const Readings readings = vantrel::decodeReadings(payload);
        for (int k = 0; k < kChannelCount; ++k)
            QCOMPARE(readings[static_cast<std::size_t>(k)], (2 * k + 1) * 256 + (2 * k + 2));
    }

    void encodedFrameDecodesBack()
    {
        const Readings readings{0, 1, 255, 256, 1023, 0x4141, 0x5A5A, 0x1113, 65535, 32767};
        const Frame frame = encodeFrame(readings);
        QCOMPARE(frame.front(), kStartMarker);
        QCOMPARE(frame.back(), kEndMarker);
        FrameBytes payload{};
        std::copy(frame.begin() + 1, frame.end() - 1, payload.begin());
        QCOMPARE(vantrel::decodeReadings(payload), readings);
    }
};

QTEST_APPLESS_MAIN(ProtocolTest)
#include "test_protocol.moc"
