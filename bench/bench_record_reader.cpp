// The recording reader on a long recording: an hour at the line rate by
// default (1,885,000 rows, some 100 MB), written by the writer to a temporary
// file and read back from it in 1 MiB pieces, as a window loading the file
// with a progress bar would. Prints the file's size, the time the reading
// took and rows a second.

#include "bench/support/LongRecording.h"
#include "record/CsvReader.h"

#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace vantrel;
using namespace vantrel::record;
using Clock = std::chrono::steady_clock;

constexpr qint64 kPieceBytes = 1 << 20;

} // namespace

int main(int argc, char **argv)
{
    std::uint64_t rows = bench::kRowsInAnHour;
    if (argc == 3 && std::string_view(argv[1]) == "--rows" && std::strtoull(argv[2], nullptr, 10) > 0) {
        rows = std::strtoull(argv[2], nullptr, 10);
    } else if (argc != 1) {
        std::fputs("Usage: bench_record_reader [--rows N]   (default 1885000: an hour at the line rate)\n"
                   "Writes a recording of N rows to a temporary file, reads it back in\n"
                   "1 MiB pieces and prints how long the reading took.\n",
                   stderr);
        return 2;
    }
    const QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("recording.csv"));
    if (!directory.isValid() || !bench::writeLongRecording(path, rows)) {
        std::fputs("bench_record_reader: cannot write the recording\n", stderr);
        return 1;
    }

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fputs("bench_record_reader: cannot read the recording back\n", stderr);
        return 1;
    }
    std::vector<char> piece(static_cast<std::size_t>(kPieceBytes));
    CsvReader reader;
    std::uint64_t rowsRead = 0;
    std::int64_t checksum = 0; // uses each row, so none of the work can be left out
    const auto started = Clock::now();
    for (qint64 got; (got = file.read(piece.data(), kPieceBytes)) > 0;)
        for (const CsvRow &row : reader.read(std::string_view(piece.data(), static_cast<std::size_t>(got)))) {
            ++rowsRead;
            checksum += row.readings.back();
        }
    const std::optional<CsvFault> fault = reader.finish();
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    if (fault || rowsRead != rows || checksum < 0) {
        std::fprintf(stderr, "bench_record_reader: read %llu rows of %llu%s%s\n",
                     static_cast<unsigned long long>(rowsRead), static_cast<unsigned long long>(rows),
                     fault ? ", then " : "", fault ? fault->describe().c_str() : "");
        return 1;
    }
    std::printf("rows: %llu\nfile: %.1f MB\nread: %.3f s\nrows/s: %.1f M\nMB/s: %.0f\n",
                static_cast<unsigned long long>(rows), static_cast<double>(file.size()) / 1e6, seconds,
                static_cast<double>(rows) / seconds / 1e6, static_cast<double>(file.size()) / 1e6 / seconds);
    return 0;
}
