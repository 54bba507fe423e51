/*
 * Feeds a file piece by piece to one CsvReader and hands the rows that come out to the sink until
 * the room is used up, counting the rest. A direct call and a load's own thread share this loop;
 * progress and cancellation pass through atomics. Rows already handed on are not taken back when a
 * later line refuses the file or a cancel stops it, so the receiver must look at the outcome.
 */
#include "record/RecordingLoad.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vantrel::record {

namespace {

constexpr std::size_t kPieceBytes = 1 << 20;

QString cannotRead(const QString &path, const QString &why)
{
    return QStringLiteral("cannot read %1: %2").arg(path, why);
}

// "1 h 6 min 40 s", "3 min 5 s", "12.5 s"
QString duration(std::int64_t microseconds)
{
    const std::int64_t seconds = microseconds / 1'000'000;
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(static_cast<double>(microseconds) / 1e6, 0, 'f', 1);
    // 4,000,000,000 µs is 4000 s: 66 % 60 gives 6 min, 4000 % 60 gives 40 s, and 4000 / 3600 puts
    // 1 h in front.
    const QString minutesAndSeconds = QStringLiteral("%1 min %2 s").arg(seconds / 60 % 60).arg(seconds % 60);
    return seconds < 3600 ? minutesAndSeconds : QStringLiteral("%1 h %2").arg(seconds / 3600).arg(minutesAndSeconds);
}

} // namespace

LoadResult loadRecording(const QString &path, Room room, const RowSink &sink, LoadProgress &progress, Sources sources)
{
    LoadResult result;
    // Not waiting in open() for a FIFO's writer; reads wait as usual after.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        result.outcome = LoadResult::Outcome::Refused;
        result.error = cannotRead(path, QString::fromLocal8Bit(std::strerror(errno)));
        return result;
    }
    struct stat status {};
    const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    if (!regular && sources == Sources::RegularFilesOnly) {
        ::close(fd);
        result.outcome = LoadResult::Outcome::Refused;
        result.error = cannotRead(path, QStringLiteral("it is not a regular file"));
        return result;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (regular)
        progress.bytesInFile = static_cast<std::uint64_t>(status.st_size);

    CsvReader reader(room.latestMicroseconds);
    std::vector<char> piece(kPieceBytes);
    for (;;) {
        // Looked at before each read, so a cancel takes effect once the read and the sink call
        // under way are done.
        if (progress.cancelled.load()) {
            result.outcome = LoadResult::Outcome::Cancelled;
            break;
        }
        const ssize_t count = ::read(fd, piece.data(), piece.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            result.outcome = LoadResult::Outcome::Refused;
            result.error = cannotRead(path, QString::fromLocal8Bit(std::strerror(errno)));
            break;
        }
        if (count == 0) {
            if (const std::optional<CsvFault> fault = reader.finish()) {
                // A last line cut short costs just that line when rows came before it; with none,
                // or with another fault, the file is refused.
                if (fault->problem == CsvProblem::Truncated && result.rowsInFile > 0) {
                    result.truncated = fault;
                } else {
                    result.outcome = LoadResult::Outcome::Refused;
                    result.error = cannotRead(path, QString::fromStdString(fault->describe()));
                }
            }
            break;
        }
        progress.bytesRead += static_cast<std::uint64_t>(count);
        const std::span<const CsvRow> rows =
            reader.read(std::string_view(piece.data(), static_cast<std::size_t>(count)));
        if (!rows.empty()) {
            // With room for 1000 rows and 900 kept, a piece of 300 hands on 100 and counts all
            // 300. The min() keeps the subtraction from wrapping.
            const std::uint64_t left = room.rows - std::min(room.rows, result.rowsKept);
            const std::span<const CsvRow> kept = rows.first(std::min<std::size_t>(rows.size(), left));
            if (!kept.empty()) {
                sink(kept);
                result.rowsKept += kept.size();
                result.keptUpToMicroseconds = kept.back().microseconds;
            }
            result.rowsInFile += rows.size();
            result.fileUpToMicroseconds = rows.back().microseconds;
        }
        if (const std::optional<CsvFault> &refusal = reader.refusal()) {
            result.outcome = LoadResult::Outcome::Refused;
            result.error = cannotRead(path, QString::fromStdString(refusal->describe()));
            break;
        }
    }
    ::close(fd);
    result.firstFrame = reader.firstFrame();
    return result;
}

QString loadNote(const QString &path, const LoadResult &result)
{
    QStringList notes;
    if (result.rowsKept < result.rowsInFile)
        notes << QStringLiteral("Showing the first %1 of %2 of %3 (%4 of %5 frames): the history holds no more.")
                     .arg(duration(result.keptUpToMicroseconds), duration(result.fileUpToMicroseconds), path)
                     .arg(result.rowsKept)
                     .arg(result.rowsInFile);
    if (result.truncated)
        notes << QStringLiteral("%1 ends in a line cut short (%2); the rows before it are kept.")
                     .arg(path, QString::fromStdString(result.truncated->describe()));
    return notes.join(QLatin1Char(' '));
}

// The thread uses the other members as soon as it starts, so m_thread must stay declared after
// them: members are initialised in order of declaration.
RecordingLoad::RecordingLoad(const QString &path, Room room, RowSink sink)
    : m_thread([this, path, room, sink = std::move(sink)] {
          m_result = loadRecording(path, room, sink, m_progress, Sources::RegularFilesOnly);
          // Set last, so that a caller who sees finished() true finds m_result complete.
          m_finished = true;
      })
{
}

RecordingLoad::~RecordingLoad()
{
    // Without the cancel, the join would wait for the rest of the file. The thread uses this
    // object's members, so it must end before they go.
    cancel();
    if (m_thread.joinable())
        m_thread.join();
}

double RecordingLoad::fractionRead() const
{
    // 0 is a size not known yet or an empty file; min() holds the fraction at 1 if the file grows
    // while being read.
    const std::uint64_t total = m_progress.bytesInFile.load();
    return total == 0 ? 0.0
                      : std::min(1.0, static_cast<double>(m_progress.bytesRead.load()) / static_cast<double>(total));
}

const LoadResult &RecordingLoad::result()
{
    // Waits if the load still runs; later calls skip the join, as a joined thread is no longer
    // joinable.
    if (m_thread.joinable())
        m_thread.join();
    return m_result;
}

} // namespace vantrel::record
