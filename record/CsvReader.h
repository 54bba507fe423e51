#pragma once

// Reads a recording back (the text CsvFormat.h writes), strictly: a file is
// taken only as the writer writes it, and the first line that differs is
// refused with its number and what is wrong. Fed piece by piece, so a caller
// can show progress and stop between pieces; it allocates nothing per row.
//
//     CsvReader reader;
//     while (a piece of the file is read into `piece`)
//         for (const CsvRow &row : reader.read(piece)) keep(row);
//     if (const std::optional<CsvFault> fault = reader.finish()) ...
//
// A recording cut by a power loss ends inside a line: finish() then reports
// it as Truncated, and every row before that line has been delivered whole.

#include "link/Protocol.h"

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::record {

// The latest time a row can give, 9223372036854.775807 s.
inline constexpr std::int64_t kLatestCsvTime = std::numeric_limits<std::int64_t>::max();

struct CsvRow {
    std::int64_t microseconds = 0; // since the first frame
    Readings readings{};

    friend bool operator==(const CsvRow &, const CsvRow &) = default;
};

enum class CsvProblem : std::uint8_t {
    NotARecording,     // the first line is neither comment the writer writes
    MissingHeader,     // the file ends after the comment
    WrongHeader,       // the second line is not the header
    FieldCount,        // a row with another number of fields
    NotANumber,        // a field not written as the writer writes numbers
    ReadingOutOfRange, // a reading outside 0 to 65535
    TimeBackwards,     // a row's time before the row above's
    TimeTooLate,       // a row's time after the latest the reader was told it may take
    RowWithoutFrames,  // a row after the comment of a recording with no frame
    LineTooLong,       // longer than any line the writer writes
    Truncated,         // the file ends inside this line; the rows above are whole
};

struct CsvFault {
    std::uint64_t line = 0; // counted from 1
    CsvProblem problem = CsvProblem::NotARecording;
    int field = 0;               // counted from 1, for NotANumber, ReadingOutOfRange and TimeTooLate
    std::int64_t latestTime = 0; // for TimeTooLate: the latest time taken

    // For people: "line 7: field 3 (Mag Y) is outside 0 to 65535".
    [[nodiscard]] std::string describe() const;

    friend bool operator==(const CsvFault &, const CsvFault &) = default;
};

class CsvReader {
public:
    // Rows may give times up to `latestTime` microseconds: the most the
    // writer writes, unless they go where less time fits.
    explicit CsvReader(std::int64_t latestTime = kLatestCsvTime) : m_latestTime(latestTime) {}

    // The rows of the lines that `piece`, the file's next bytes, completes,
    // in order; a line may run on into the next piece. Once a line is
    // refused no more rows come. The span holds until the next call.
    [[nodiscard]] std::span<const CsvRow> read(std::string_view piece);

    // At the end of the file: none if it was a whole recording, else the
    // first fault (Truncated if it ends inside a line).
    [[nodiscard]] std::optional<CsvFault> finish();

    // The refusal so far, if any (never Truncated: that takes finish()).
    [[nodiscard]] const std::optional<CsvFault> &refusal() const { return m_refusal; }

    // The wall-clock time of the first frame, from the comment; none before
    // the comment and for a recording with no frame.
    [[nodiscard]] std::optional<std::chrono::system_clock::time_point> firstFrame() const { return m_firstFrame; }

private:
    enum class Expecting : std::uint8_t { Comment, Header, Rows, Nothing };

    void take(std::string_view line);
    void takeComment(std::string_view line);
    void takeRow(std::string_view line);
    void refuse(CsvProblem problem, int field = 0);

    std::int64_t m_latestTime;
    Expecting m_expecting = Expecting::Comment;
    std::uint64_t m_linesTaken = 0;
    std::int64_t m_lastTime = 0;
    std::optional<std::chrono::system_clock::time_point> m_firstFrame;
    std::optional<CsvFault> m_refusal;
    std::string m_partLine; // the start of a line the next piece completes
    std::vector<CsvRow> m_rows;
};

} // namespace vantrel::record
