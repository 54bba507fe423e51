// The command bytes the host sends and the decoding of a frame's payload.

#include "link/Protocol.h"

#include <QTest>

using namespace vantrel;

using Bytes = std::vector<int>;
// Qt's specialisation macro has to stand at global scope, outside the unnamed namespace below, so
// that addColumn and QFETCH can carry these types in a data table.
Q_DECLARE_METATYPE(LinkSettings)
Q_DECLARE_METATYPE(Range)
Q_DECLARE_METATYPE(Frequency)

namespace {

// Widens each command to int and keeps the order, so a table row can state the expected bytes as
// plain hexadecimal literals.
Bytes asBytes(const std::vector<DeviceCommand> &commands)
{
    Bytes bytes;
    for (const DeviceCommand command : commands)
        bytes.push_back(static_cast<int>(command));
    return bytes;
}

// Fills the fields directly instead of going through chooseRange or chooseFrequency, so a row can
// hold states those calls are not used to build here: several ranges at once, or a frequency such
// as 75. A frequency of 0 stands for none chosen.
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

// A string_view need not end in a null byte, so its length is passed along instead of being
// searched for.
QByteArray bytesOf(std::string_view text)
{
    return {text.data(), static_cast<qsizetype>(text.size())};
}

} // namespace

class ProtocolTest : public QObject {
    Q_OBJECT
private slots:
    // The rows fix the order on the wire: range byte, then frequency byte, then the start byte
    // 0x23, which comes last even when nothing else is sent. 2g at 150 therefore gives 0x26, 0x2B,
    // 0x23. A frequency outside the five known ones is dropped, not rounded to a neighbour.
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
        // The qualification is needed: inside the class the plain name finds the test slot, which
        // hides the free function.
        QCOMPARE(asBytes(vantrel::startupCommands(settings)), expected);
    }

    // Each range: its byte, its written form, and the one named flag choosing it sets.
    void ranges_data()
    {
        QTest::addColumn<Range>("range");
        QTest::addColumn<int>("byte");
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<int>("flag"); // 0 Range1_5g, 1 Range2g, 2 Range4g, 3 Range6g
        QTest::newRow("1.5g") << Range::G1_5 << 0x25 << QByteArray("1.5g") << 0;
        QTest::newRow("2g") << Range::G2 << 0x26 << QByteArray("2g") << 1;
        QTest::newRow("4g") << Range::G4 << 0x27 << QByteArray("4g") << 2;
        QTest::newRow("6g") << Range::G6 << 0x28 << QByteArray("6g") << 3;
    }
    void ranges()
    {
        QFETCH(Range, range);
        QFETCH(int, byte);
        QFETCH(QByteArray, written);
        QFETCH(int, flag);
        QCOMPARE(static_cast<int>(command(range)), byte);
        QCOMPARE(bytesOf(writtenForm(range)), written);
        QVERIFY(parseRange(written.toStdString()) == range);
        QVERIFY(rangeSetBy(command(range)) == range);
        // A command byte belongs to one group only: ranges take 0x25 to 0x28 and frequencies 0x29
        // to 0x2D, so looking a range byte up as a frequency must find nothing.
        QVERIFY(!frequencySetBy(command(range)));

        LinkSettings chosen = settings(0, true, true, true, true); // choosing clears the others
        chosen.chooseRange(range);
        const std::array flags{chosen.Range1_5g, chosen.Range2g, chosen.Range4g, chosen.Range6g};
        // For 2g the flag is 1, so the array must read false, true, false, false.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(flags[static_cast<std::size_t>(i)], i == flag);
        // The same state seen through rangeFlag, which has to agree with the named fields for each
        // entry of kRanges.
        for (const RangeEntry &other : kRanges)
            QCOMPARE(chosen.rangeFlag(other.range), other.range == range);
        // The frequency is still 0 here, so just the range byte precedes the start byte. The
        // parentheses around Bytes keep the macro from splitting its argument at the comma inside
        // the braces.
        QCOMPARE(asBytes(vantrel::startupCommands(chosen)), (Bytes{byte, 0x23}));
    }

    // Each frequency: its byte, its written form, and the number the settings store.
    void frequencies_data()
    {
        QTest::addColumn<Frequency>("frequency");
        QTest::addColumn<int>("byte");
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<int>("stored");
        QTest::newRow("50") << Frequency::Hz50 << 0x29 << QByteArray("50") << 50;
        QTest::newRow("100") << Frequency::Hz100 << 0x2A << QByteArray("100") << 100;
        QTest::newRow("150") << Frequency::Hz150 << 0x2B << QByteArray("150") << 150;
        QTest::newRow("200") << Frequency::Hz200 << 0x2C << QByteArray("200") << 200;
        QTest::newRow("250") << Frequency::Hz250 << 0x2D << QByteArray("250") << 250;
    }
    void frequencies()
    {
        QFETCH(Frequency, frequency);
        QFETCH(int, byte);
        QFETCH(QByteArray, written);
        QFETCH(int, stored);
        QCOMPARE(static_cast<int>(command(frequency)), byte);
        QCOMPARE(bytesOf(writtenForm(frequency)), written);
        QCOMPARE(hertz(frequency), stored);
        QVERIFY(parseFrequency(written.toStdString()) == frequency);
        QVERIFY(frequencySetBy(command(frequency)) == frequency);
        QVERIFY(!rangeSetBy(command(frequency)));

        // Starts from default settings, which must have no range chosen: the last check expects
        // the frequency byte and the start byte alone.
        LinkSettings chosen;
        chosen.chooseFrequency(frequency);
        // The field is converted to int because QCOMPARE wants both sides of one type.
        QCOMPARE(int(chosen.Frequency), stored);
        QVERIFY(chosen.frequency() == frequency);
        QCOMPARE(asBytes(vantrel::startupCommands(chosen)), (Bytes{byte, 0x23}));
    }

    // Only the exact written form is taken: what a user types wrong is refused, not guessed.
    void writtenFormsRefused_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("capital G") << QByteArray("2G");
        QTest::newRow("no unit") << QByteArray("1.5");
        QTest::newRow("leading blank") << QByteArray(" 2g");
        QTest::newRow("trailing blank") << QByteArray("100 ");
        QTest::newRow("leading zero") << QByteArray("050");
        QTest::newRow("plus sign") << QByteArray("+50");
        QTest::newRow("with unit") << QByteArray("50Hz");
        QTest::newRow("not a choice") << QByteArray("75");
        QTest::newRow("range for frequency") << QByteArray("6");
    }
    // Each text goes through both parsers, so a near miss for one must not be accepted by the
    // other: "6" lacks the g of a range and is no listed frequency either.
    void writtenFormsRefused()
    {
        QFETCH(QByteArray, text);
        QVERIFY(!parseRange(text.toStdString()));
        QVERIFY(!parseFrequency(text.toStdString()));
    }

    void stopCommandIsSpace() { QCOMPARE(static_cast<int>(stopCommand()), 0x20); }

    // A reading is high * 256 + low, unsigned: 0x80, 0x00 gives 128 * 256 = 32768, where a signed
    // 16-bit reading would give -32768.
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
        // Fills one channel per pass in an otherwise zero payload and then looks at all of them,
        // so a value that lands in a neighbouring channel, or in two, is caught. Channel k
        // occupies bytes 2k and 2k + 1.
        for (int k = 0; k < kChannelCount; ++k) {
            FrameBytes payload{};
            payload[static_cast<std::size_t>(2 * k)] = static_cast<std::uint8_t>(high);
            payload[static_cast<std::size_t>(2 * k + 1)] = static_cast<std::uint8_t>(low);
            const Readings readings = vantrel::decodeReadings(payload);
            for (int j = 0; j < kChannelCount; ++j)
                QCOMPARE(readings[static_cast<std::size_t>(j)], j == k ? expected : 0);
        }
    }

    // Byte i holds i + 1, so neighbouring bytes differ and a shifted offset or swapped pair
    // changes the result. Channel 0 reads 1 * 256 + 2 = 258 and channel 1 reads 3 * 256 + 4 = 772.
    void decodeReadsEachChannelFromItsOwnOffset()
    {
        FrameBytes payload{};
        for (int i = 0; i < kPayloadLength; ++i)
            payload[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i + 1);
        const Readings readings = vantrel::decodeReadings(payload);
        for (int k = 0; k < kChannelCount; ++k)
            QCOMPARE(readings[static_cast<std::size_t>(k)], (2 * k + 1) * 256 + (2 * k + 2));
    }

    // Checks encodeFrame against decodeReadings, with values at the byte boundary (255, 256) and
    // at both ends of the unsigned range.
    void encodedFrameDecodesBack()
    {
        const Readings readings{0, 1, 255, 256, 1023, 0x4141, 0x5A5A, 0x1113, 65535, 32767};
        const Frame frame = encodeFrame(readings);
        QCOMPARE(frame.front(), kStartMarker);
        QCOMPARE(frame.back(), kEndMarker);
        FrameBytes payload{};
        // Drops one marker at each end. What remains must be exactly as long as FrameBytes, since
        // std::copy does not check the room in its target.
        std::copy(frame.begin() + 1, frame.end() - 1, payload.begin());
        QCOMPARE(vantrel::decodeReadings(payload), readings);
    }
};

QTEST_APPLESS_MAIN(ProtocolTest)
#include "test_protocol.moc"
