// The recording format: the text the writer makes, the clock of its rows,
// and the reader taking back exactly that, refusing the first line that
// differs with its number.

#include "record/CsvFormat.h"
#include "record/CsvReader.h"
#include "record/RowClock.h"

#include <QTest>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

using namespace vantrel;
using namespace vantrel::record;

namespace {

// Ten consecutive values, so two channels swapped on the way through the text show up. The largest
// `first` used is 65526, whose last reading is then 65535, the largest a recording takes.
Readings readingsFrom(Reading first)
{
    Readings readings{};
    for (std::size_t i = 0; i < readings.size(); ++i)
        readings[i] = first + static_cast<Reading>(i);
    return readings;
}

// What a reader made of a whole text, fed in pieces of `pieceSize` bytes.
struct ReadBack {
    std::vector<CsvRow> rows;
    std::optional<CsvFault> fault;
    std::optional<std::chrono::system_clock::time_point> firstFrame;
};

// Collects the rows of every piece and then calls finish(), because some faults, such as a last
// line cut short or an empty file, can only be known once the text has ended.
ReadBack readInPieces(const std::string &text, std::size_t pieceSize, std::int64_t latestTime = kLatestCsvTime)
{
    CsvReader reader(latestTime);
    ReadBack back;
    // With npos as the piece size, the first pass takes the whole text and 0 + npos ends the loop.
    // An empty text never enters it, so the reader meets that case through finish() alone.
    for (std::size_t at = 0; at < text.size(); at += pieceSize)
        for (const CsvRow &row : reader.read(std::string_view(text).substr(at, pieceSize)))
            back.rows.push_back(row);
    back.fault = reader.finish();
    back.firstFrame = reader.firstFrame();
    return back;
}

// Whole, byte by byte, and in pieces that cut lines at every other place.
constexpr std::size_t kPieceSizes[] = {std::string::npos, 1, 7, 64};

// This is 2025-06-01T10:15:30.123456Z, the documented example. It has whole microseconds, so it
// comes back unchanged from the six decimals of the preamble.
const std::chrono::system_clock::time_point kFirstFrame{std::chrono::microseconds(1'748'772'930'123'456)};

std::string rowText(std::int64_t microseconds, Reading firstReading = 0)
{
    std::string text;
    appendCsvRow(text, microseconds, readingsFrom(firstReading));
    return text;
}

// A recording of `rows` rows a millisecond apart, as the capture writes one.
std::string recording(int rows)
{
    std::string text = csvPreamble(kFirstFrame);
    for (int i = 0; i < rows; ++i)
        text += rowText(i * 1000, i);
    return text;
}

} // namespace

Q_DECLARE_METATYPE(CsvProblem)
Q_DECLARE_METATYPE(std::vector<std::int64_t>)

class CsvFormatTest : public QObject {
    Q_OBJECT
private slots:
    void preamble_data()
    {
        QTest::addColumn<std::int64_t>("microsecondsSinceEpoch");
        QTest::addColumn<QString>("comment");
        // The epoch itself: every field at its smallest.
        QTest::newRow("epoch") << std::int64_t(0) << "# first frame at 1970-01-01T00:00:00.000000Z\n";
        // Microseconds keep their leading zeros.
        QTest::newRow("one microsecond") << std::int64_t(1) << "# first frame at 1970-01-01T00:00:00.000001Z\n";
        // The last microsecond of a second stays in that second.
        QTest::newRow("end of a second") << std::int64_t(1'748'772'930'999'999)
                                         << "# first frame at 2025-06-01T10:15:30.999999Z\n";
        // UTC, whatever the machine's zone: the documented example.
        QTest::newRow("documented example")
            << std::int64_t(1'748'772'930'123'456) << "# first frame at 2025-06-01T10:15:30.123456Z\n";
    }
    void preamble()
    {
        QFETCH(std::int64_t, microsecondsSinceEpoch);
        QFETCH(QString, comment);
        const std::chrono::system_clock::time_point at{std::chrono::microseconds(microsecondsSinceEpoch)};
        // MagZ is written without the space that Mag X and Mag Y have. Spelled out here rather
        // than taken from `kCsvHeader`, it holds the writer to the exact text; the reader refuses
        // a header that says Mag Z.
        const QString header = QStringLiteral("Time (s),Count,Mag X,Mag Y,MagZ,Acc X,Acc Y,Acc Z,Roll,Pitch,Yaw\n");
        QCOMPARE(QString::fromStdString(csvPreamble(at)), comment + header);
        QCOMPARE(QString::fromStdString(csvPreambleWithoutFrames()), QStringLiteral("# no frames received\n") + header);
        // Two lines, the comment and the header; `kPreambleLines` has to agree with what the
        // writer really puts above the rows.
        QCOMPARE(QString::fromStdString(csvPreamble(at)).count(u'\n'), kPreambleLines);
    }

    void row_data()
    {
        // The time is the count of microseconds split at a million: 2,000,000,123,456 gives
        // 2000000 seconds and 123456 behind the point, where zeros pad it to six digits.
        QTest::addColumn<std::int64_t>("microseconds");
        QTest::addColumn<Reading>("firstReading");
        QTest::addColumn<QString>("row");
        // The first frame is time zero.
        QTest::newRow("first frame") << std::int64_t(0) << Reading(0) << "0.000000,0,1,2,3,4,5,6,7,8,9\n";
        // Six decimals, leading zeros kept.
        QTest::newRow("one microsecond") << std::int64_t(1) << Reading(512)
                                         << "0.000001,512,513,514,515,516,517,518,519,520,521\n";
        // The last microsecond before a whole second.
        QTest::newRow("just short of a second")
            << std::int64_t(999'999) << Reading(0) << "0.999999,0,1,2,3,4,5,6,7,8,9\n";
        // A whole second carries into the seconds.
        QTest::newRow("one second") << std::int64_t(1'000'000) << Reading(0) << "1.000000,0,1,2,3,4,5,6,7,8,9\n";
        // Weeks in, the seconds simply grow.
        QTest::newRow("weeks in") << std::int64_t(2'000'000'123'456) << Reading(65526)
                                  << "2000000.123456,65526,65527,65528,65529,65530,65531,65532,65533,65534,65535\n";
    }
    void row()
    {
        QFETCH(std::int64_t, microseconds);
        QFETCH(Reading, firstReading);
        QFETCH(QString, row);
        std::string out = "kept,";
        appendCsvRow(out, microseconds, readingsFrom(firstReading));
        QCOMPARE(QString::fromStdString(out), QStringLiteral("kept,") + row); // appended, not replaced
    }

    // What the writer writes comes back as it was written.
    void roundTrip_data()
    {
        // In the extremes, 9,223,372,036,854,775,807 is the largest signed 64-bit count. Rows may
        // share a time and readings may fall, as from 65526 to 0; only the time must not go back.
        QTest::addColumn<std::vector<CsvRow>>("rows");
        QTest::addColumn<bool>("withFrames");
        const auto made = [](std::int64_t microseconds, Reading first) {
            return CsvRow{microseconds, readingsFrom(first)};
        };
        QTest::newRow("one frame") << std::vector<CsvRow>{made(0, 0)} << true;
        // The extremes of every field; two rows at the same time.
        QTest::newRow("extremes") << std::vector<CsvRow>{made(0, 65526), made(0, 0), made(999'999, 1),
                                                         made(9'223'372'036'854'775'807, 65526)}
                                  << true;
        // A preamble and a header, the rows yet to come.
        QTest::newRow("first frame, no row yet") << std::vector<CsvRow>{} << true;
        // What a capture that received nothing leaves.
        QTest::newRow("no frames received") << std::vector<CsvRow>{} << false;
    }
    void roundTrip()
    {
        QFETCH(std::vector<CsvRow>, rows);
        QFETCH(bool, withFrames);
        // Without frames the preamble says so and gives no time, so the reader must come back with
        // no first frame as well as no rows.
        std::string text = withFrames ? csvPreamble(kFirstFrame) : csvPreambleWithoutFrames();
        for (const CsvRow &written : rows)
            appendCsvRow(text, written.microseconds, written.readings);
        for (const std::size_t pieceSize : kPieceSizes) {
            const ReadBack back = readInPieces(text, pieceSize);
            QVERIFY2(!back.fault, back.fault ? back.fault->describe().c_str() : "");
            QVERIFY(back.rows == rows);
            QCOMPARE(back.firstFrame, withFrames ? std::optional(kFirstFrame) : std::nullopt);
        }
    }

    // The rows' clock, whatever clock timed the frames: the first frame is
    // time zero and the preamble gives the wall-clock time read when it came;
    // each row's time is its frame's since the first, cut to the microsecond.
    void rowClock_data()
    {
        using Times = std::vector<std::int64_t>;
        QTest::addColumn<Times>("frameNanoseconds");
        QTest::addColumn<Times>("rowMicroseconds");
        QTest::newRow("one frame") << Times{42} << Times{0};
        // The second frame is 1,910,377 ns after the first and the third 3,820,876 ns, cut to 1910
        // and 3820 microseconds. The day before the first frame leaves no mark.
        QTest::newRow("a run's clock, a day from its origin")
            << Times{86'400'000'000'123, 86'400'001'910'500, 86'400'003'820'999} << Times{0, 1910, 3820};
        // The later frames come 999, 1999 and 2000 ns after the first, so cutting gives 0, 1 and
        // 2; rounding would give 1, 2 and 2.
        QTest::newRow("cut, not rounded") << Times{1'000, 1'999, 2'999, 3'000} << Times{0, 0, 1, 2};
        QTest::newRow("frames at the same time") << Times{5'000, 5'000, 7'000} << Times{0, 0, 2};
    }
    void rowClock()
    {
        QFETCH(std::vector<std::int64_t>, frameNanoseconds);
        QFETCH(std::vector<std::int64_t>, rowMicroseconds);
        record::RowClock clock;
        // Before the first row the clock has no start to measure from and answers zero; the same
        // call after the loop gives the last row's time.
        QCOMPARE(clock.since(std::chrono::nanoseconds(frameNanoseconds.back())), std::chrono::microseconds(0));
        std::string text;
        std::vector<CsvRow> expected;
        // The preamble holds whole microseconds, so the time read back may lie a fraction of one
        // below the clock's. Cutting the lower bound the same way keeps it from landing after that
        // time.
        const auto before = std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now());
        for (std::size_t i = 0; i < frameNanoseconds.size(); ++i) {
            // The first call also writes the preamble: nothing else puts one into `text`, and the
            // reader below would refuse a recording without it.
            clock.appendRow(text, std::chrono::nanoseconds(frameNanoseconds[i]), readingsFrom(Reading(i)));
            expected.push_back({rowMicroseconds[i], readingsFrom(Reading(i))});
        }
        const auto after = std::chrono::system_clock::now();

        const ReadBack back = readInPieces(text, std::string::npos);
        QVERIFY2(!back.fault, back.fault ? back.fault->describe().c_str() : "");
        QVERIFY(back.rows == expected);
        QVERIFY(back.firstFrame && before <= *back.firstFrame && *back.firstFrame <= after);
        QCOMPARE(clock.since(std::chrono::nanoseconds(frameNanoseconds.back())),
                 std::chrono::microseconds(rowMicroseconds.back()));
    }

    // Save Data's clock starts at a frame read long before, with that frame's
    // wall-clock time: rows as a capture from that frame on would have them.
    void rowClockStartedAtAnEarlierFrame()
    {
        record::RowClock clock;
        std::string text;
        const std::chrono::microseconds first(7'000'000);
        // start() writes the preamble with the time it is given, and appendRow() then adds rows
        // only. The frame 1910 microseconds after the start is written as 0.001910, with no trace
        // of the 7 s.
        clock.start(text, first, kFirstFrame);
        clock.appendRow(text, first, readingsFrom(0));
        clock.appendRow(text, first + std::chrono::microseconds(1910), readingsFrom(1));
        QCOMPARE(text, csvPreamble(kFirstFrame) + rowText(0, 0) + rowText(1910, 1));
    }

    // Each line no writer writes is refused at its number; the rows above it
    // come through and nothing after it does.
    void refused_data()
    {
        // `line` and `field` count from 1, with field 0 for a fault not pinned to one field;
        // `rowsBefore` is how many rows must have come through above the refused line.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<quint64>("line");
        QTest::addColumn<CsvProblem>("problem");
        QTest::addColumn<int>("field");
        QTest::addColumn<int>("rowsBefore");
        const auto bytes = [](const std::string &text) { return QByteArray::fromStdString(text); };
        // Ends with its own newline, which the carriage-return case below takes off and puts back
        // after the carriage return.
        const std::string header(kCsvHeader);
        const std::string good = recording(2); // lines 1 to 4
        const std::string ten = "0.002000,1,2,3,4,5,6,7,8,9,";

        QTest::newRow("empty file") << QByteArray() << quint64(1) << CsvProblem::NotARecording << 0 << 0;
        QTest::newRow("header first") << bytes(header + rowText(0)) << quint64(1) << CsvProblem::NotARecording << 0
                                      << 0;
        QTest::newRow("comment in milliseconds") << bytes("# first frame at 2025-06-01T10:15:30.123Z\n" + header)
                                                 << quint64(1) << CsvProblem::NotARecording << 0 << 0;
        QTest::newRow("comment on a day no calendar has")
            << bytes("# first frame at 2025-02-30T10:15:30.123456Z\n" + header) << quint64(1)
            << CsvProblem::NotARecording << 0 << 0;
        QTest::newRow("comment in local time") << bytes("# first frame at 2025-06-01T10:15:30.123456+02:00\n" + header)
                                               << quint64(1) << CsvProblem::NotARecording << 0 << 0;
        // A clock that counts nanoseconds in 64 bits ends in 2262. Multiplied out unchecked, this
        // year would wrap round to a time in the 2160s and pass for a real date, so the range has
        // to be checked first.
        QTest::newRow("comment in a year the system clock cannot hold")
            << bytes("# first frame at 9763-06-01T10:15:30.123456Z\n" + header) << quint64(1)
            << CsvProblem::NotARecording << 0 << 0;
        QTest::newRow("another comment") << bytes("# frames received\n" + header) << quint64(1)
                                         << CsvProblem::NotARecording << 0 << 0;
        // The text ends after a whole line, so the header is missing rather than cut; a text that
        // stops inside the header is Truncated, as in the last case.
        QTest::newRow("comment alone") << bytes(csvFirstFrameComment(kFirstFrame)) << quint64(2)
                                       << CsvProblem::MissingHeader << 0 << 0;
        QTest::newRow("header naming a channel otherwise")
            << bytes(csvFirstFrameComment(kFirstFrame) +
                     "Time (s),Count,Mag X,Mag Y,Mag Z,Acc X,Acc Y,Acc Z,Roll,Pitch,Yaw\n")
            << quint64(2) << CsvProblem::WrongHeader << 0 << 0;
        QTest::newRow("header with a carriage return")
            << bytes(csvFirstFrameComment(kFirstFrame) + header.substr(0, header.size() - 1) + "\r\n") << quint64(2)
            << CsvProblem::WrongHeader << 0 << 0;
        QTest::newRow("a reading short") << bytes(good + "0.002000,1,2,3,4,5,6,7,8,9\n") << quint64(5)
                                         << CsvProblem::FieldCount << 0 << 2;
        QTest::newRow("a reading too many")
            << bytes(good + ten + "10,11\n") << quint64(5) << CsvProblem::FieldCount << 0 << 2;
        // A blank line amounts to one empty field. The number of fields is what the fault names,
        // not the field that is no number.
        QTest::newRow("blank line") << bytes(good + "\n") << quint64(5) << CsvProblem::FieldCount << 0 << 2;
        QTest::newRow("a word for a reading")
            << bytes(good + "0.002000,1,2,x,4,5,6,7,8,9,10\n") << quint64(5) << CsvProblem::NotANumber << 4 << 2;
        QTest::newRow("an empty reading")
            << bytes(good + ten + "\n") << quint64(5) << CsvProblem::NotANumber << 11 << 2;
        QTest::newRow("leading zeros") << bytes(good + ten + "007\n") << quint64(5) << CsvProblem::NotANumber << 11
                                       << 2;
        QTest::newRow("a plus sign") << bytes(good + ten + "+7\n") << quint64(5) << CsvProblem::NotANumber << 11 << 2;
        QTest::newRow("a decimal reading")
            << bytes(good + ten + "7.5\n") << quint64(5) << CsvProblem::NotANumber << 11 << 2;
        // Only the newline ends a line, so the carriage return stays in the last field and makes
        // it something other than a number.
        QTest::newRow("a carriage return")
            << bytes(good + ten + "10\r\n") << quint64(5) << CsvProblem::NotANumber << 11 << 2;
        QTest::newRow("time in milliseconds")
            << bytes(good + "0.002,1,2,3,4,5,6,7,8,9,10\n") << quint64(5) << CsvProblem::NotANumber << 1 << 2;
        QTest::newRow("time without seconds")
            << bytes(good + ".002000,1,2,3,4,5,6,7,8,9,10\n") << quint64(5) << CsvProblem::NotANumber << 1 << 2;
        // A minus sign makes a time no number at all, while a negative reading, a few cases below,
        // is a number out of range.
        QTest::newRow("negative time") << bytes(good + "-0.002000,1,2,3,4,5,6,7,8,9,10\n") << quint64(5)
                                       << CsvProblem::NotANumber << 1 << 2;
        // One microsecond past the largest signed 64-bit count, which ends in 807. The text has
        // the right form, but its value would overflow.
        QTest::newRow("time past what the writer can write")
            << bytes(csvPreamble(kFirstFrame) + "9223372036854.775808,1,2,3,4,5,6,7,8,9,10\n") << quint64(3)
            << CsvProblem::NotANumber << 1 << 0;
        QTest::newRow("one past the largest reading")
            << bytes(good + ten + "65536\n") << quint64(5) << CsvProblem::ReadingOutOfRange << 11 << 2;
        QTest::newRow("a negative reading") << bytes(good + "0.002000,-5,2,3,4,5,6,7,8,9,10\n") << quint64(5)
                                            << CsvProblem::ReadingOutOfRange << 2 << 2;
        QTest::newRow("a reading of eight digits") << bytes(good + "0.002000,99999999,2,3,4,5,6,7,8,9,10\n")
                                                   << quint64(5) << CsvProblem::ReadingOutOfRange << 2 << 2;
        QTest::newRow("time going backwards")
            << bytes(good + rowText(999)) << quint64(5) << CsvProblem::TimeBackwards << 0 << 2;
        QTest::newRow("a row in a recording of no frames")
            << bytes(csvPreambleWithoutFrames() + rowText(0)) << quint64(3) << CsvProblem::RowWithoutFrames << 0 << 0;
        // The longest row the writer makes has 80 characters, 20 for the time and 6 for each of
        // the ten readings with its comma. 200 digits without a comma are also too few fields, but
        // the length is what the fault names.
        QTest::newRow("a line longer than any row")
            << bytes(good + std::string(200, '1') + "\n") << quint64(5) << CsvProblem::LineTooLong << 0 << 2;
        // The length alone is enough to refuse the line, with no newline to wait for; the fault
        // stays LineTooLong even though the text ends inside the line.
        QTest::newRow("a line longer than any row, never ending")
            << bytes(good + std::string(200, '1')) << quint64(5) << CsvProblem::LineTooLong << 0 << 2;
        // After a refused line nothing counts, good rows included.
        QTest::newRow("good rows after a refused one") << bytes(good + ten + "x\n" + rowText(3000) + rowText(4000))
                                                       << quint64(5) << CsvProblem::NotANumber << 11 << 2;
        // Cut by a power loss: the rows above the last line are whole.
        QTest::newRow("last row without its newline")
            << bytes(good + rowText(2000).substr(0, 12)) << quint64(5) << CsvProblem::Truncated << 0 << 2;
        QTest::newRow("ends inside the header") << bytes(csvFirstFrameComment(kFirstFrame) + header.substr(0, 10))
                                                << quint64(2) << CsvProblem::Truncated << 0 << 0;
    }
    void refused()
    {
        QFETCH(QByteArray, text);
        QFETCH(quint64, line);
        QFETCH(CsvProblem, problem);
        QFETCH(int, field);
        QFETCH(int, rowsBefore);
        const CsvFault expected{line, problem, field};
        // The same fault and the same rows are expected for every piece size, so rows that arrive
        // in one piece with the refused line must still be handed over.
        for (const std::size_t pieceSize : kPieceSizes) {
            const ReadBack back = readInPieces(text.toStdString(), pieceSize);
            QVERIFY(back.fault);
            QCOMPARE(back.fault->describe(), expected.describe());
            QCOMPARE(back.rows.size(), std::size_t(rowsBefore));
        }
    }

    // A reader told the latest time its rows may give takes a row at that
    // time and refuses the first row after it, naming it and the time.
    void refusedAfterTheLatestTime_data()
    {
        QTest::addColumn<std::int64_t>("latest");
        QTest::addColumn<std::int64_t>("lastTime");
        QTest::addColumn<QString>("fault"); // empty: taken
        // 2^48 - 1 microseconds, which the fault's text gives in seconds as 281474976.710655.
        constexpr std::int64_t kHistoryLatest = (std::int64_t{1} << 48) - 1;
        QTest::newRow("at the latest") << kHistoryLatest << kHistoryLatest << QString();
        QTest::newRow("a microsecond after")
            << kHistoryLatest << kHistoryLatest + 1
            << "line 5: field 1 (Time (s)) is after 281474976.710655, the latest time the history holds";
        QTest::newRow("at the latest the writer writes") << kLatestCsvTime << kLatestCsvTime << QString();
    }
    void refusedAfterTheLatestTime()
    {
        QFETCH(std::int64_t, latest);
        QFETCH(std::int64_t, lastTime);
        QFETCH(QString, fault);
        const std::string text = csvPreamble(kFirstFrame) + rowText(0) + rowText(0, 1) + rowText(lastTime, 2);
        for (const std::size_t pieceSize : kPieceSizes) {
            const ReadBack back = readInPieces(text, pieceSize, latest);
            QCOMPARE(back.fault ? QString::fromStdString(back.fault->describe()) : QString(), fault);
            QCOMPARE(back.rows.size(), std::size_t(fault.isEmpty() ? 3 : 2));
            if (fault.isEmpty())
                QCOMPARE(back.rows.back().microseconds, lastTime);
        }
    }

    // Once refused, the reader takes nothing more, and says so before the end.
    void refusalHolds()
    {
        CsvReader reader;
        QCOMPARE(reader.read(csvPreambleWithoutFrames() + "x\n").size(), std::size_t(0));
        const std::optional<CsvFault> refusal = reader.refusal();
        QVERIFY(refusal);
        // A whole recording, good on its own, yields no row after a refusal, and finish() must
        // return the first fault, not one from this text.
        QVERIFY(reader.read(recording(3)).empty());
        QCOMPARE(reader.finish(), refusal);
    }

    // What a person reads: the line, the field and its column, what is wrong.
    void described_data()
    {
        QTest::addColumn<quint64>("line");
        QTest::addColumn<CsvProblem>("problem");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("text");
        // Fields are counted from 1 with the time first, so field 2 is Count and field 3 is Mag X.
        // Field 0 names no column.
        QTest::newRow("a reading") << quint64(7) << CsvProblem::ReadingOutOfRange << 3
                                   << "line 7: field 3 (Mag X) is outside 0 to 65535";
        QTest::newRow("the time") << quint64(12) << CsvProblem::NotANumber << 1
                                  << "line 12: field 1 (Time (s)) is not a number as recordings write it";
        QTest::newRow("the last channel") << quint64(3) << CsvProblem::NotANumber << 11
                                          << "line 3: field 11 (Yaw) is not a number as recordings write it";
        QTest::newRow("a whole row") << quint64(5) << CsvProblem::FieldCount << 0
                                     << "line 5: a row of another number of fields than 11";
        QTest::newRow("cut short") << quint64(9) << CsvProblem::Truncated << 0
                                   << "line 9: cut short: the file ends inside this line";
    }
    void described()
    {
        QFETCH(quint64, line);
        QFETCH(CsvProblem, problem);
        QFETCH(int, field);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(CsvFault{line, problem, field}.describe()), text);
    }
};

// No application object is created: the writer, the reader and the row clock are called directly
// and need no event loop.
QTEST_APPLESS_MAIN(CsvFormatTest)
#include "test_csv_format.moc"
