/*
 * Makes up a recording row by row, formats the rows with the recording writer's own functions and
 * writes the text out in pieces of about a mebibyte, so memory use stays level however many rows
 * are asked for.
 */
#include "bench/support/LongRecording.h"

#include "link/LineFormat.h"
#include "record/CsvFormat.h"

#include <QFile>

#include <chrono>
#include <cmath>
#include <random>
#include <string>

namespace vantrel::bench {

bool writeLongRecording(const QString &path, std::uint64_t rows)
{
    constexpr std::size_t kPieceBytes = 1 << 20;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The count rising, the sensors swaying at random within ten bits.
    std::mt19937 random(20261225);
    std::uniform_int_distribution<int> sensor(0, 1023);
    std::string text = record::csvPreamble(std::chrono::system_clock::now());
    for (std::uint64_t i = 0; i < rows; ++i) {
        Readings readings{};
        // The count wraps as a sixteen-bit one: row 65535 holds 65535 and row 65536 holds 0.
        readings[0] = static_cast<Reading>(i % 65536);
        for (std::size_t k = 1; k < readings.size(); ++k)
            readings[k] = sensor(random);
        // Worked out from the row's index, not summed, so rounding never builds up.
        const auto microseconds = std::llround(static_cast<double>(i) * 1e6 / kLineRateFramesPerSecond);
        record::appendCsvRow(text, microseconds, readings);
        if (text.size() > kPieceBytes) {
            file.write(text.data(), static_cast<qint64>(text.size()));
            text.clear();
        }
    }
    file.write(text.data(), static_cast<qint64>(text.size()));
    return file.error() == QFile::NoError;
}

} // namespace vantrel::bench
