#include "record/OutputFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::record {

namespace {

int openForWriting(const QByteArray &path, int extraFlags)
{
    int fd = -1;
    do
        fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | extraFlags, 0666);
    while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

OutputFile::~OutputFile()
{
    if (m_ownsFd && m_fd >= 0)
        ::close(m_fd);
}

OutputFile::OpenResult OutputFile::open(const QString &path, bool force, Opening opening)
{
    m_path = path;
    m_extraFlags = opening == Opening::NonBlocking ? O_NONBLOCK : 0;
    if (path.isEmpty()) {
        m_fd = STDOUT_FILENO;
    } else {
        const QByteArray name = QFile::encodeName(path);
        m_fd = openForWriting(name, O_EXCL | m_extraFlags);
        m_createdFile = m_fd >= 0;
        if (m_fd < 0 && errno == EEXIST) {
            if (!force)
                return OpenResult::Exists;
            struct stat existing {};
            if (::stat(name.constData(), &existing) == 0 && S_ISREG(existing.st_mode))
                return openReplacement(QFileInfo(path).canonicalFilePath(), existing.st_mode);
            m_fd = openForWriting(name, O_TRUNC | m_extraFlags);
        }
        if (m_fd < 0) {
            fail("cannot open", errno);
            return OpenResult::Failed;
        }
        m_ownsFd = true;
    }
    struct stat status {};
    m_regularFile = ::fstat(m_fd, &status) == 0 && S_ISREG(status.st_mode);
    return OpenResult::Opened;
}

OutputFile::OpenResult OutputFile::openReplacement(const QString &target, mode_t mode)
{
    // Beside the file it replaces (past any link to it), so the rename stays
    // within one file system.
    QByteArray pattern = QFile::encodeName(target) + ".XXXXXX";
    m_fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (m_fd < 0 && (errno == EACCES || errno == EPERM))
        return openInPlace(target, errno);
    if (m_fd < 0 || ::fchmod(m_fd, mode & 07777) != 0) {
        fail("cannot make a temporary file beside", errno);
        if (m_fd >= 0) {
            ::close(m_fd);
            ::unlink(pattern.constData());
        }
        m_fd = -1;
        return OpenResult::Failed;
    }
    m_ownsFd = true;
    m_regularFile = true;
    m_pending = Replacement::ByRename;
    m_left = Left::AsItWas;
    m_temporaryPath = QFile::decodeName(pattern);
    m_replacedPath = target;
    return OpenResult::Opened;
}

OutputFile::OpenResult OutputFile::openInPlace(const QString &target, int folderError)
{
    // Opened as it is: it is emptied only when the first line comes.
    const int fd = openForWriting(QFile::encodeName(target), O_NOFOLLOW | m_extraFlags);
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        fail("cannot make a temporary file beside", folderError);
        return OpenResult::Failed;
    }
    m_fd = fd;
    m_ownsFd = true;
    m_regularFile = true;
    m_pending = Replacement::InPlace;
    m_left = Left::AsItWas;
    m_replacedPath = target;
    return OpenResult::Opened;
}

bool OutputFile::emptyInPlace()
{
    if (::ftruncate(m_fd, 0) != 0) {
        fail("cannot write", errno);
        return false;
    }
    m_pending = Replacement::None;
    m_left = Left::LinesWritten;
    return true;
}

bool OutputFile::replaceTarget()
{
    // On the disk before the file it replaces goes: a write error that comes
    // late (a full disk on a network file system) still finds the old file
    // in place, and a crash just after the rename cannot leave it empty.
    if (::fsync(m_fd) != 0) {
        fail("cannot write", errno);
        return false;
    }
    if (::rename(QFile::encodeName(m_temporaryPath).constData(), QFile::encodeName(m_replacedPath).constData()) != 0) {
        fail("cannot replace", errno);
        return false;
    }
    m_temporaryPath.clear();
    m_pending = Replacement::None;
    m_left = Left::LinesWritten;
    return true;
}

void OutputFile::dropWhatIsNotKept()
{
    if (m_pending == Replacement::ByRename) {
        ::unlink(QFile::encodeName(m_temporaryPath).constData());
        m_temporaryPath.clear();
        m_linesWritten = 0;
    } else if (m_createdFile && m_linesWritten == 0) {
        ::unlink(QFile::encodeName(m_path).constData());
        m_createdFile = false;
        m_left = Left::NoFile;
    }
    m_pending = Replacement::None;
}

bool OutputFile::checkStillInPlace()
{
    if (!m_regularFile || m_fd < 0 || failed())
        return !failed();
    const QString &path = m_pending == Replacement::ByRename ? m_temporaryPath
                          : m_replacedPath.isEmpty()         ? m_path
                                                             : m_replacedPath;
    struct stat named {};
    struct stat written {};
    if (::fstat(m_fd, &written) == 0 && (::stat(QFile::encodeName(path).constData(), &named) != 0 ||
                                         named.st_dev != written.st_dev || named.st_ino != written.st_ino)) {
        m_error = QStringLiteral("%1 was removed or moved away").arg(displayName());
        dropWhatIsNotKept();
    }
    return !failed();
}

QString OutputFile::displayName() const
{
    return m_path.isEmpty() ? QStringLiteral("standard output") : m_path;
}

bool OutputFile::isTerminalOf(int fd) const
{
    struct stat ours {};
    struct stat theirs {};
    return ::isatty(m_fd) == 1 && ::isatty(fd) == 1 && ::fstat(m_fd, &ours) == 0 && ::fstat(fd, &theirs) == 0 &&
           ours.st_rdev == theirs.st_rdev;
}

void OutputFile::append(std::string_view text)
{
    if (!failed())
        m_queued.append(text);
}

bool OutputFile::hasRoom() const
{
    // An error or a hang-up counts: the write that follows reports it.
    pollfd output{m_fd, POLLOUT, 0};
    return ::poll(&output, 1, 0) > 0 && output.revents != 0;
}

std::size_t OutputFile::wholeRowsWithin(std::size_t from, std::size_t most) const
{
    const std::size_t left = m_queued.size() - from;
    if (left <= most)
        return left;
    const std::size_t lastNewline = m_queued.rfind('\n', from + most - 1);
    // A row longer than `most` cannot be: rows are a few dozen bytes.
    return lastNewline == std::string::npos || lastNewline < from ? most : lastNewline + 1 - from;
}

bool OutputFile::writeQueued()
{
    if (failed())
        return false;
    if (m_pending == Replacement::InPlace && !m_queued.empty() && !emptyInPlace()) {
        m_queued.clear();
        dropWhatIsNotKept();
        return false;
    }
    std::size_t written = 0;
    while (written < m_queued.size()) {
        std::size_t chunk = m_queued.size() - written;
        // A pipe, FIFO or terminal is written only when it has room, and then
        // whole rows of no more than PIPE_BUF, which a pipe with room takes at
        // once and whole. Standard output's description may be shared with
        // the shell and other programs, so it is never made non-blocking.
        if (!m_regularFile) {
            if (!hasRoom())
                break;
            chunk = wholeRowsWithin(written, PIPE_BUF);
        }
        const ssize_t n = ::write(m_fd, m_queued.data() + written, chunk);
        if (n >= 0) {
            written += static_cast<std::size_t>(n);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            break; // handed over non-blocking, and full
        } else if (errno != EINTR) {
            fail("cannot write", errno);
            written = cutBackToWholeRows(written);
            break;
        }
    }
    m_linesWritten += static_cast<std::uint64_t>(
        std::count(m_queued.cbegin(), m_queued.cbegin() + static_cast<std::ptrdiff_t>(written), '\n'));
    if (!failed() && m_pending == Replacement::ByRename && m_linesWritten > 0)
        (void)replaceTarget();
    if (!failed()) {
        m_queued.erase(0, written);
        return true;
    }
    m_queued.clear();
    dropWhatIsNotKept();
    return false;
}

std::size_t OutputFile::cutBackToWholeRows(std::size_t bytesWritten)
{
    if (bytesWritten == 0)
        return 0;
    const std::size_t lastNewline = m_queued.rfind('\n', bytesWritten - 1);
    const std::size_t whole = lastNewline == std::string::npos ? 0 : lastNewline + 1;
    const std::size_t torn = bytesWritten - whole;
    if (torn == 0 || !m_regularFile)
        return whole; // a pipe or device cannot take bytes back
    // The offset is just past the last byte that went out, appending or not.
    const off_t end = ::lseek(m_fd, 0, SEEK_CUR);
    if (end >= 0)
        (void)::ftruncate(m_fd, end - static_cast<off_t>(torn));
    return whole;
}

bool OutputFile::close()
{
    if (m_pending == Replacement::ByRename)
        discard(); // no line came to replace the file with
    if (!m_ownsFd)
        return !failed();
    m_ownsFd = false;
    if (::close(m_fd) != 0 && !failed())
        fail("cannot write", errno); // a deferred write error (e.g. on a network file system)
    m_fd = -1;
    return !failed();
}

void OutputFile::discard()
{
    m_queued.clear();
    if (m_ownsFd) {
        ::close(m_fd);
        m_ownsFd = false;
        m_fd = -1;
    }
    if (m_createdFile) {
        QFile::remove(m_path);
        m_createdFile = false;
        m_left = Left::NoFile;
    }
    if (m_pending == Replacement::ByRename)
        QFile::remove(m_temporaryPath);
    m_temporaryPath.clear();
    m_pending = Replacement::None;
}

void OutputFile::fail(const char *action, int error)
{
    m_error = QStringLiteral("%1 %2: %3")
                  .arg(QString::fromLatin1(action), displayName(), QString::fromLocal8Bit(std::strerror(error)));
}

QString failureReport(const QString &reason, OutputFile::Left left, const QString &name, std::uint64_t rowsWritten,
                      std::uint64_t rowsLost)
{
    switch (left) {
    case OutputFile::Left::AsItWas:
        return QStringLiteral("%1; %2 is left as it was, %3 rows lost").arg(reason, name).arg(rowsLost);
    case OutputFile::Left::NoFile:
        return QStringLiteral("%1; no file is left at %2, %3 rows lost").arg(reason, name).arg(rowsLost);
    case OutputFile::Left::LinesWritten:
        break;
    }
    return QStringLiteral("%1; %2 rows written to %3, %4 lost").arg(reason).arg(rowsWritten).arg(name).arg(rowsLost);
}

} // namespace vantrel::record
