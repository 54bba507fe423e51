/*
 * Cuts incoming pieces into lines and checks each against what the writer would produce. read()
 * passes whole lines to take(), which uses m_expecting to move from the comment to the header and
 * then to rows, or to nothing if the comment announced no frames. A line split between pieces
 * waits in m_partLine. The first refusal is kept and stops all further parsing, though rows
 * accepted earlier in the same piece are still returned. finish() must follow the last piece,
 * since only it can judge how the file ends.
 */
#include "record/CsvReader.h"

#include "record/CsvFormat.h"

#include <algorithm>
#include <limits>

namespace vantrel::record {

namespace {

using namespace std::chrono;

constexpr std::string_view kFirstFrameCommentStart = "# first frame at ";
constexpr std::int64_t kMicrosecondsPerSecond = 1'000'000;
constexpr std::size_t kFieldsPerRow = 1 + kChannelCount;
// The widest row: the longest time appendCsvRow writes, then ",65535" for each reading.
constexpr std::string_view kLongestTime = "9223372036854.775807";
constexpr std::size_t kLongestRow = kLongestTime.size() + static_cast<std::size_t>(kChannelCount) * 6;
// Also bounds m_partLine: input without newlines is refused once it passes this length instead of
// being gathered whole.
constexpr std::size_t kLongestLine = std::max(kLongestRow, kCsvHeader.size());

// The text must not be empty; callers pass header or comment text that ends in a newline.
std::string_view withoutNewline(std::string_view text)
{
    return text.substr(0, text.size() - 1);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Decimal digits as std::to_chars writes a whole number: at least one, and
// no leading zero unless the number is 0.
bool isPlainNumber(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), isDigit) && (text.size() == 1 || text.front() != '0');
}

// The value of a plain number of at most 18 digits.
std::int64_t valueOf(std::string_view digits)
{
    // Eighteen digits always fit in 64 bits, so nothing here checks for overflow. Callers limit
    // the length first: 13 digits for seconds, 5 for a reading.
    std::int64_t value = 0;
    for (const char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

// Exactly `count` digits, leading zeros included.
std::optional<int> fixedDigits(std::string_view text, std::size_t count)
{
    if (text.size() != count)
        return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (!isDigit(c))
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Seconds, a point and six decimals, as appendCsvRow writes them.
std::optional<std::int64_t> timeField(std::string_view field)
{
    const std::size_t point = field.find('.');
    if (point == std::string_view::npos)
        return std::nullopt;
    const std::string_view seconds = field.substr(0, point);
    const std::optional<int> micro = fixedDigits(field.substr(point + 1), 6);
    if (!isPlainNumber(seconds) || !micro)
        return std::nullopt;
    // With equal lengths and no leading zeros, comparing the text gives the same order as
    // comparing the numbers, so an oversized value is turned away before valueOf sees it.
    const std::string_view most = kLongestTime.substr(0, kLongestTime.find('.'));
    if (seconds.size() > most.size() || (seconds.size() == most.size() && seconds > most))
        return std::nullopt;
    const std::int64_t time = valueOf(seconds) * kMicrosecondsPerSecond;
    // Compared by subtraction because the sum itself could overflow. For 9223372036854.775808 the
    // seconds pass the check above, but the limit less 775808 is 9223372036853999999, below the
    // 9223372036854000000 already in time, so the field is refused.
    if (time > std::numeric_limits<std::int64_t>::max() - *micro)
        return std::nullopt;
    return time + *micro;
}

// The time in "YYYY-MM-DDTHH:MM:SS.ffffff", none if it is not one.
std::optional<system_clock::time_point> isoTime(std::string_view text)
{
    // The length is tested first, which makes the fixed positions below valid to index.
    if (text.size() != 26 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != '.')
        return std::nullopt;
    const auto y = fixedDigits(text.substr(0, 4), 4);
    const auto mo = fixedDigits(text.substr(5, 2), 2);
    const auto d = fixedDigits(text.substr(8, 2), 2);
    const auto h = fixedDigits(text.substr(11, 2), 2);
    const auto mi = fixedDigits(text.substr(14, 2), 2);
    const auto s = fixedDigits(text.substr(17, 2), 2);
    const auto us = fixedDigits(text.substr(20, 6), 6);
    if (!y || !mo || !d || !h || !mi || !s || !us || *h > 23 || *mi > 59 || *s > 59)
        return std::nullopt;
    // The digits alone would admit 30 February; ok() rejects days the month does not have.
    const year_month_day date{year{*y}, month{static_cast<unsigned>(*mo)}, day{static_cast<unsigned>(*d)}};
    if (!date.ok())
        return std::nullopt;
    const sys_time<microseconds> time = sys_days(date) + hours(*h) + minutes(*mi) + seconds(*s) + microseconds(*us);
    // The writer is given a system_clock time, which spans some centuries only.
    if (time < ceil<microseconds>(system_clock::time_point::min()) ||
        time > floor<microseconds>(system_clock::time_point::max()))
        return std::nullopt;
    // Converted only after the range check, because a clock with finer ticks than microseconds
    // could overflow here.
    return time_point_cast<system_clock::duration>(time);
}

// The header's name for a field, counted from 1.
std::string_view columnName(int field)
{
    // Skips one comma for each field before the wanted one, so field 3 starts after the second
    // comma. A number past the last column gives an empty name.
    std::string_view rest = withoutNewline(kCsvHeader);
    for (int i = 1; i < field && !rest.empty(); ++i) {
        const std::size_t comma = rest.find(',');
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    return rest.substr(0, rest.find(','));
}

// The texts for faults in a single field start with "is", because describe() puts the field's
// number and name in front of them.
std::string problemText(const CsvFault &fault)
{
    switch (fault.problem) {
    case CsvProblem::NotARecording:
        return "not a recording: the first line is neither \"# first frame at <time>\" nor \"" +
               std::string(withoutNewline(kCsvNoFramesComment)) + "\"";
    case CsvProblem::MissingHeader:
        return "the header is missing";
    case CsvProblem::WrongHeader:
        return "not the header \"" + std::string(withoutNewline(kCsvHeader)) + "\"";
    case CsvProblem::FieldCount:
        return "a row of another number of fields than " + std::to_string(kFieldsPerRow);
    case CsvProblem::NotANumber:
        return "is not a number as recordings write it";
    case CsvProblem::ReadingOutOfRange:
        return "is outside 0 to 65535";
    case CsvProblem::TimeBackwards:
        return "its time is before the row above's";
    case CsvProblem::TimeTooLate: {
        std::string text = "is after ";
        appendCsvTime(text, fault.latestTime);
        return text + ", the latest time the history holds";
    }
    case CsvProblem::RowWithoutFrames:
        return "a row in a recording of no frames";
    case CsvProblem::LineTooLong:
        return "longer than any line of a recording";
    case CsvProblem::Truncated:
        return "cut short: the file ends inside this line";
    }
    return {};
}

} // namespace

std::string CsvFault::describe() const
{
    std::string text = "line " + std::to_string(line) + ": ";
    if (field > 0)
        text += "field " + std::to_string(field) + " (" + std::string(columnName(field)) + ") ";
    return text + problemText(*this);
}

std::span<const CsvRow> CsvReader::read(std::string_view piece)
{
    // Clearing keeps the capacity, so later pieces reuse the storage; it also ends the life of the
    // span returned before.
    m_rows.clear();
    while (!m_refusal && !piece.empty()) {
        const std::size_t newline = piece.find('\n');
        if (newline == std::string_view::npos) {
            m_partLine.append(piece);
            if (m_partLine.size() > kLongestLine) {
                // The line never reached take(), which does the counting, so it is counted here
                // for the fault to carry its number.
                ++m_linesTaken;
                refuse(CsvProblem::LineTooLong);
            }
            break;
        }
        if (m_partLine.empty()) {
            // A line lying whole within the piece is parsed where it is, without a copy.
            take(piece.substr(0, newline));
        } else {
            m_partLine.append(piece.substr(0, newline));
            take(m_partLine);
            m_partLine.clear();
        }
        piece.remove_prefix(newline + 1);
    }
    return m_rows;
}

std::optional<CsvFault> CsvReader::finish()
{
    m_rows.clear();
    if (m_refusal)
        return m_refusal;
    // Even a last line that lacks only its newline counts as cut short, since a final 12 might be
    // the start of 123. It was never counted, hence the added 1.
    if (!m_partLine.empty())
        return CsvFault{m_linesTaken + 1, CsvProblem::Truncated};
    if (m_expecting == Expecting::Comment)
        return CsvFault{1, CsvProblem::NotARecording};
    if (m_expecting == Expecting::Header)
        return CsvFault{2, CsvProblem::MissingHeader};
    return std::nullopt;
}

void CsvReader::take(std::string_view line)
{
    ++m_linesTaken;
    // read() measures only unfinished lines, so a long line that arrives complete is caught here.
    if (line.size() > kLongestLine)
        return refuse(CsvProblem::LineTooLong);
    switch (m_expecting) {
    case Expecting::Comment:
        return takeComment(line);
    case Expecting::Header:
        if (line != withoutNewline(kCsvHeader))
            return refuse(CsvProblem::WrongHeader);
        // m_firstFrame is set only by the comment that gives a time, so it tells here which kind
        // of recording this is.
        m_expecting = m_firstFrame ? Expecting::Rows : Expecting::Nothing;
        return;
    case Expecting::Rows:
        return takeRow(line);
    case Expecting::Nothing:
        return refuse(CsvProblem::RowWithoutFrames);
    }
}

void CsvReader::takeComment(std::string_view line)
{
    m_expecting = Expecting::Header;
    if (line == withoutNewline(kCsvNoFramesComment))
        return;
    // Taken only if the writer writes that very line for the time it gives.
    const std::optional<system_clock::time_point> time =
        line.starts_with(kFirstFrameCommentStart) && line.ends_with('Z')
            ? isoTime(line.substr(kFirstFrameCommentStart.size(), line.size() - kFirstFrameCommentStart.size() - 1))
            : std::nullopt;
    // isoTime() checks the form and range; writing the time out again and comparing makes the
    // writer's own output the final test.
    if (!time || withoutNewline(csvFirstFrameComment(*time)) != line)
        return refuse(CsvProblem::NotARecording);
    m_firstFrame = time;
}

void CsvReader::takeRow(std::string_view line)
{
    // With the comma count settled first, each search below finds its comma until the last field,
    // where npos makes substr take the rest of the line. An empty line counts as one field and is
    // refused here.
    if (static_cast<std::size_t>(std::count(line.begin(), line.end(), ',')) + 1 != kFieldsPerRow)
        return refuse(CsvProblem::FieldCount);
    CsvRow row;
    std::size_t comma = line.find(',');
    const std::optional<std::int64_t> time = timeField(line.substr(0, comma));
    if (!time)
        return refuse(CsvProblem::NotANumber, 1);
    if (*time > m_latestTime)
        return refuse(CsvProblem::TimeTooLate, 1);
    row.microseconds = *time;
    for (std::size_t k = 0; k < row.readings.size(); ++k) {
        // Drops the previous field and its comma, so line starts at the field being read.
        line.remove_prefix(comma + 1);
        comma = line.find(',');
        const std::string_view field = line.substr(0, comma);
        const int fieldNumber = static_cast<int>(k) + 2;
        // A minus sign before a plain number, or more digits than 65535 has,
        // is a number out of range.
        const bool negative = field.starts_with('-');
        const std::string_view digits = negative ? field.substr(1) : field;
        // 007 and -0 are not numbers as written here, while -5, 70000 and 123456 are well formed
        // but out of range. The length test comes before valueOf, which keeps long digit strings
        // away from it.
        if (!isPlainNumber(digits) || (negative && digits == "0"))
            return refuse(CsvProblem::NotANumber, fieldNumber);
        if (negative || digits.size() > 5 || valueOf(digits) > 65535)
            return refuse(CsvProblem::ReadingOutOfRange, fieldNumber);
        row.readings[k] = static_cast<Reading>(valueOf(digits));
    }
    // Equal times are allowed. This comes after the readings, so a bad reading in the same row is
    // reported first.
    if (row.microseconds < m_lastTime)
        return refuse(CsvProblem::TimeBackwards);
    m_lastTime = row.microseconds;
    // Reached only when the whole row has passed, so a refused row is never delivered in part.
    m_rows.push_back(row);
}

void CsvReader::refuse(CsvProblem problem, int field)
{
    m_refusal = CsvFault{m_linesTaken, problem, field, problem == CsvProblem::TimeTooLate ? m_latestTime : 0};
    // The line being parsed may be a view into m_partLine, so callers return at once and do not
    // read it again.
    m_partLine.clear();
}

} // namespace vantrel::record
