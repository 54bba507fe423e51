/*
 * Builds recording text by appending to strings. Times are split into whole seconds and a
 * remainder, and the opening comment and the rows both pass that remainder to appendMicroseconds,
 * so their fractions look alike. Nothing here remembers what was written, so the caller must put a
 * preamble before the rows.
 */
#include "record/CsvFormat.h"

#include <QDateTime>

#include <array>
#include <charconv>

namespace vantrel::record {

namespace {

void appendNumber(std::string &out, std::int64_t value)
{
    // The longest value, -9223372036854775808, takes 20 characters, so to_chars has room and its
    // error code needs no check.
    std::array<char, 24> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    out.append(digits.data(), result.ptr);
}

// A point and exactly six digits of microseconds, 0 to 999999.
void appendMicroseconds(std::string &out, std::int64_t microseconds)
{
    std::array<char, 7> fraction{'.', '0', '0', '0', '0', '0', '0'};
    // Fills from the right and leaves the zeros already there: 1234 becomes .001234.
    for (std::size_t i = fraction.size() - 1; i > 0 && microseconds > 0; --i, microseconds /= 10)
        fraction[i] = static_cast<char>('0' + microseconds % 10);
    out.append(fraction.data(), fraction.size());
}

} // namespace

std::string csvFirstFrameComment(std::chrono::system_clock::time_point firstFrame)
{
    using namespace std::chrono;
    const auto sinceEpoch = duration_cast<microseconds>(firstFrame.time_since_epoch());
    // Rounded down, not towards zero, so the remainder is never negative, even before 1970: -0.25
    // s gives -1 and 750000.
    const seconds whole = floor<seconds>(sinceEpoch);
    const QDateTime utc = QDateTime::fromSecsSinceEpoch(whole.count(), Qt::UTC);
    std::string text = "# first frame at ";
    text += utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toStdString();
    appendMicroseconds(text, (sinceEpoch - whole).count());
    text += "Z\n";
    return text;
}

std::string csvPreamble(std::chrono::system_clock::time_point firstFrame)
{
    return csvFirstFrameComment(firstFrame) + std::string(kCsvHeader);
}

std::string csvPreambleWithoutFrames()
{
    std::string text(kCsvNoFramesComment);
    text += kCsvHeader;
    return text;
}

void appendCsvRow(std::string &out, std::int64_t microsecondsSinceFirstFrame, const Readings &readings)
{
    appendCsvTime(out, microsecondsSinceFirstFrame);
    for (const Reading reading : readings) {
        out += ',';
        appendNumber(out, reading);
    }
    out += '\n';
}

void appendCsvTime(std::string &out, std::int64_t microseconds)
{
    // Expects a time of zero or more: 1500000 gives 1.500000.
    appendNumber(out, microseconds / 1'000'000);
    appendMicroseconds(out, microseconds % 1'000'000);
}

} // namespace vantrel::record
