/*
 * Collects text in memory and writes it to a file or to standard output, counting the lines that
 * got out. The first error is kept as a message, and from then on append and flush do nothing.
 * After open, append and flush may alternate freely; close flushes what is left, while discard
 * drops it and removes a file that open created.
 */
#include "tools/capture/OutputFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::capture {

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

OutputFile::OpenResult OutputFile::open(const QString &path, bool force)
{
    m_path = path;
    if (path.isEmpty()) {
        m_fd = STDOUT_FILENO;
    } else {
        const QByteArray name = QFile::encodeName(path);
        // O_EXCL joins the existence test and the creation in one step, so success proves the file
        // is new. discard relies on this, through m_createdFile, to leave a file that was already
        // there in place.
        m_fd = openForWriting(name, O_EXCL);
        m_createdFile = m_fd >= 0;
        if (m_fd < 0 && errno == EEXIST) {
            if (!force)
                return OpenResult::Exists;
            m_fd = openForWriting(name, O_TRUNC);
        }
        if (m_fd < 0) {
            fail("cannot open", errno);
            return OpenResult::Failed;
        }
        m_ownsFd = true;
    }
    struct stat status {};
    // Standard output redirected to a file counts as regular too; if fstat fails, no truncation is
    // tried later.
    m_regularFile = ::fstat(m_fd, &status) == 0 && S_ISREG(status.st_mode);
    return OpenResult::Opened;
}

QString OutputFile::displayName() const
{
    return m_path.isEmpty() ? QStringLiteral("standard output") : m_path;
}

void OutputFile::append(std::string_view text)
{
    if (!failed())
        m_pending.append(text);
}

bool OutputFile::flush()
{
    if (failed())
        return false;
    std::size_t written = 0;
    // A write may take only part of the text, so each turn goes on from where the last one ended.
    while (written < m_pending.size()) {
        const ssize_t n = ::write(m_fd, m_pending.data() + written, m_pending.size() - written);
        if (n >= 0) {
            written += static_cast<std::size_t>(n);
        } else if (errno == EAGAIN) {
            // Standard output may have been handed over non-blocking.
            pollfd writable{m_fd, POLLOUT, 0};
            ::poll(&writable, 1, -1);
        } else if (errno != EINTR) {
            fail("cannot write", errno);
            written = cutBackToWholeRows(written);
            break;
        }
    }
    // After a failure `written` has been cut back, so a torn row is not counted.
    m_linesWritten += static_cast<std::uint64_t>(std::count(m_pending.cbegin(), m_pending.cbegin() + static_cast<std::ptrdiff_t>(written), '\n'));
    m_pending.clear();
    return !failed();
}

std::size_t OutputFile::cutBackToWholeRows(std::size_t bytesWritten)
{
    // Without this, bytesWritten - 1 would wrap round and rfind could find a newline in text that
    // never went out.
    if (bytesWritten == 0)
        return 0;
    // If 10 bytes of "a,1\nb,2\nc,3\n" went out, the last newline among them is at index 7, so
    // whole is 8, torn is 2 and a regular file loses its last 2 bytes.
    const std::size_t lastNewline = m_pending.rfind('\n', bytesWritten - 1);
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
    const bool flushed = flush();
    if (!m_ownsFd)
        return flushed;
    // Cleared so that the destructor does not close the descriptor a second time.
    m_ownsFd = false;
    if (::close(m_fd) != 0 && !failed())
        fail("cannot write", errno); // a deferred write error (e.g. on a network file system)
    m_fd = -1;
    return !failed();
}

void OutputFile::discard()
{
    m_pending.clear();
    if (m_ownsFd) {
        ::close(m_fd);
        m_ownsFd = false;
        m_fd = -1;
    }
    if (m_createdFile)
        QFile::remove(m_path);
}

void OutputFile::fail(const char *action, int error)
{
    // One arg call fills in all three values in a single pass, so a "%3" inside a path stays as it
    // is.
    m_error = QStringLiteral("%1 %2: %3").arg(QString::fromLatin1(action), displayName(),
                                              QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace vantrel::capture
