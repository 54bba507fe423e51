#pragma once

// Where the rows go: a file or standard output. Rows are queued whole and
// written out by writeQueued(), which never waits: a reader that stalls
// leaves them queued instead of holding the capture in a write. If a write
// fails part-way (disk full, file size limit), a regular file is cut back to
// its last whole row, so it never ends in part of one.
//
// An existing regular file that --force overwrites is not touched until
// something worth keeping has replaced it: the rows go to a temporary file
// beside it, which is renamed over it once a line has reached it. A folder
// that refuses a new file may still let the file itself be written: it is
// then written over in place, emptied at the first line.
//
// Whatever fails, the path is left holding either the whole lines written or
// what it held before, and no file beside it: left() says which.

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace vantrel::record {

class OutputFile {
public:
    enum class OpenResult { Opened, Exists, Failed };
    // Whether opening a FIFO waits for a program to read it, or fails at
    // once when none does; a non-blocking output is then also written without
    // waiting.
    enum class Opening { Waiting, NonBlocking };
    // What the output's path holds as far as this output goes: the lines
    // written to it, the file that was there before, as it was, or nothing
    // (a file this output made and removed again).
    enum class Left { LinesWritten, AsItWas, NoFile };

    OutputFile() = default;
    ~OutputFile(); // closes a file it opened, writing nothing more
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // An empty path is standard output. Without `force` an existing file is
    // refused; with it, a regular file is replaced (see above), and anything
    // else (a device, a FIFO, a terminal) is written as it is.
    OpenResult open(const QString &path, bool force, Opening opening = Opening::Waiting);
    // "out.csv" or "standard output", for messages.
    [[nodiscard]] QString displayName() const;
    // For a notifier that says when the output can take more.
    [[nodiscard]] int descriptor() const { return m_fd; }
    // Whether the rows go to the terminal that `fd` is.
    [[nodiscard]] bool isTerminalOf(int fd) const;

    // `text` must consist of whole rows.
    void append(std::string_view text);
    // Writes as much of the queue as the output takes now, without waiting,
    // and replaces an existing file once a line has reached its successor.
    // False if this or an earlier write failed; errorText() then says why.
    bool writeQueued();
    [[nodiscard]] std::size_t queuedBytes() const { return m_queued.size(); }
    // Closes (standard output is left open); what is still queued is not
    // written, and an existing file not replaced yet stays as it was.
    bool close();
    // Removes the file if this run created it, or the temporary file that was
    // to replace an existing one, which then stays as it was.
    void discard();

    // Whether an existing file is still as it was, waiting for a line to
    // replace it.
    [[nodiscard]] bool replacing() const { return m_pending != Replacement::None; }
    // Whether the file written is still the one its path names (the folder
    // may have been removed, or the file moved or deleted, under a writer
    // that would otherwise go on writing to it unseen). Counts as a failure
    // when not; always true for anything other than a regular file.
    bool checkStillInPlace();

    // Whole lines that reached the output and are kept there.
    [[nodiscard]] std::uint64_t linesWritten() const { return m_linesWritten; }
    [[nodiscard]] Left left() const { return m_left; }
    [[nodiscard]] bool failed() const { return !m_error.isEmpty(); }
    [[nodiscard]] QString errorText() const { return m_error; }

private:
    enum class Replacement { None, ByRename, InPlace };

    void fail(const char *action, int error);
    OpenResult openReplacement(const QString &target, mode_t mode);
    OpenResult openInPlace(const QString &target, int folderError);
    bool emptyInPlace();
    bool replaceTarget();
    // After a failure: what was to replace an existing file goes, and so
    // does a file this output made that holds no line.
    void dropWhatIsNotKept();
    [[nodiscard]] bool hasRoom() const;
    // How many of the queued bytes from `from` on make whole rows of at most `most` bytes.
    [[nodiscard]] std::size_t wholeRowsWithin(std::size_t from, std::size_t most) const;
    // Returns how many of the bytes written belong to whole rows.
    std::size_t cutBackToWholeRows(std::size_t bytesWritten);

    QString m_path;
    int m_extraFlags = 0;
    int m_fd = -1;
    bool m_ownsFd = false;
    bool m_createdFile = false;
    bool m_regularFile = false;
    Replacement m_pending = Replacement::None;
    QString m_temporaryPath; // while ByRename
    QString m_replacedPath;
    Left m_left = Left::LinesWritten;
    std::string m_queued;
    std::uint64_t m_linesWritten = 0;
    QString m_error;
};

// What a recording that failed tells its user, the window and the capture
// alike: the reason, then what the file holds and how many rows were lost.
// "cannot write /x.csv: No space left on device; 1234 rows written to /x.csv, 5 lost",
// "cannot replace /x.csv: Operation not permitted; /x.csv is left as it was, 11 rows lost".
[[nodiscard]] QString failureReport(const QString &reason, OutputFile::Left left, const QString &name,
                                    std::uint64_t rowsWritten, std::uint64_t rowsLost);

} // namespace vantrel::record
