// Fuzzes the recording reader with any text, against the writer: whatever the
// reader takes must be exactly what the writer writes for it. So the lines
// above the first fault are the writer's preamble for the time the reader
// found (or the no-frames one) and the writer's rows for the rows it
// delivered, byte for byte; with no fault that is the whole input. Rows come
// only after both preamble lines, and the reader gives the same rows, fault
// and time however the input is cut into pieces.
//
// Input layout (PlannedInput.h): no plan bytes, the text is read in one
// piece; else the plan bytes, used cyclically, each plus one give a piece's
// length. The stream is the text.

#include "record/CsvFormat.h"
#include "record/CsvReader.h"
#include "tests/fuzz/PlannedInput.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using vantrel::record::CsvFault;
using vantrel::record::CsvReader;
using vantrel::record::CsvRow;

void require(bool condition, const char *what)
{
    if (condition)
        return;
    std::fprintf(stderr, "reader and writer disagree: %s\n", what);
    std::abort();
}

struct ReadBack {
    std::vector<CsvRow> rows;
    std::optional<CsvFault> fault;
    std::optional<std::chrono::system_clock::time_point> firstFrame;
};

ReadBack readInPieces(std::string_view text, std::span<const std::uint8_t> plan)
{
    CsvReader reader;
    ReadBack back;
    for (std::size_t at = 0, piece = 0; at < text.size(); ++piece) {
        const std::size_t length = plan.empty() ? text.size() : std::size_t{plan[piece % plan.size()]} + 1;
        for (const CsvRow &row : reader.read(text.substr(at, length)))
            back.rows.push_back(row);
        at += length;
    }
    back.fault = reader.finish();
    back.firstFrame = reader.firstFrame();
    return back;
}

// The first `lines` lines of the text, newlines included.
std::string_view firstLines(std::string_view text, std::uint64_t lines)
{
    std::size_t end = 0;
    for (std::uint64_t i = 0; i < lines; ++i) {
        const std::size_t newline = text.find('\n', end);
        require(newline != std::string_view::npos, "a fault past the lines the text has");
        end = newline + 1;
    }
    return text.substr(0, end);
}

// What the writer writes for what the reader took.
std::string written(const ReadBack &back)
{
    std::string text =
        back.firstFrame ? vantrel::record::csvPreamble(*back.firstFrame) : vantrel::record::csvPreambleWithoutFrames();
    for (const CsvRow &row : back.rows)
        vantrel::record::appendCsvRow(text, row.microseconds, row.readings);
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto [plan, stream] = plannedInput(data, size);
    const std::string_view text(reinterpret_cast<const char *>(stream.data()), stream.size());

    const ReadBack whole = readInPieces(text, {});
    const ReadBack pieces = readInPieces(text, plan);
    require(pieces.rows == whole.rows, "rows differ with the pieces");
    require(pieces.fault == whole.fault, "fault differs with the pieces");
    require(pieces.firstFrame == whole.firstFrame, "time differs with the pieces");

    const std::string rewritten = written(whole);
    if (!whole.fault) {
        require(rewritten == text, "a whole recording is not what the writer writes");
        return 0;
    }
    const std::uint64_t goodLines = whole.fault->line - 1;
    require(goodLines == 0 || goodLines == 1 || goodLines == 2 + whole.rows.size(),
            "rows delivered before the header, or not every line above the fault");
    const std::string_view good = firstLines(text, goodLines);
    require(firstLines(rewritten, goodLines) == good, "a line taken is not what the writer writes");
    return 0;
}
