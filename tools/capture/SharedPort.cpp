#include "tools/capture/SharedPort.h"

#include <QDeadlineTimer>
#include <QFile>

#include <array>
#include <cerrno>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace vantrel::capture {

namespace {

constexpr int kHangupGraceMs = 1000;
constexpr int kHangupCheckMs = 5;
// A pseudo-terminal hands written bytes on to the reader's side a little
// later, so for this long after a write, nothing unread may still mean
// something on its way.
constexpr qint64 kSettleMs = 50;
// Read from the viewer in one turn of the event loop, at most.
constexpr std::size_t kMostViewerBytesPerTurn = 256;

} // namespace

SharedPort::SharedPort(int port)
    : m_port(port), m_viewers(m_line),
      m_entry(port, QFile::decodeName(m_line.slavePath().c_str()), QStringLiteral("vantrel-capture")),
      m_relay([this](std::span<const std::uint8_t> bytes) { return writeToLine(bytes); }),
      m_fromViewer(m_line.masterFd(), QSocketNotifier::Read),
      m_viewerNotices(m_viewers.descriptor(), QSocketNotifier::Read)
{
    QObject::connect(&m_fromViewer, &QSocketNotifier::activated, [this] { readFromViewer(); });
    QObject::connect(&m_viewerNotices, &QSocketNotifier::activated, [this] { takeViewerNotices(); });
}

SharedPort::~SharedPort()
{
    m_fromViewer.setEnabled(false); // before its descriptor goes
}

void SharedPort::hangUp()
{
    // A hang-up throws away what the viewer has not read yet.
    const QDeadlineTimer grace(kHangupGraceMs);
    while (!grace.hasExpired() && !viewerHasReadEverything())
        ::poll(nullptr, 0, kHangupCheckMs);
    m_fromViewer.setEnabled(false);
    m_viewerNotices.setEnabled(false);
    m_line.close();
}

QString SharedPort::summary() const
{
    return QStringLiteral(
               "port %1 shared: %2 frames relayed, %3 dropped for the viewer, %4 range or frequency bytes ignored")
        .arg(m_port)
        .arg(m_relay.framesRelayed())
        .arg(m_relay.framesDropped())
        .arg(m_relay.settingBytesIgnored());
}

void SharedPort::relay(const Readings &readings)
{
    // A viewer that has gone gets nothing more, nor does the next one before its start byte.
    if (m_relay.relaying())
        takeViewerNotices();
    m_relay.relay(readings);
}

void SharedPort::readFromViewer()
{
    // A viewer that has gone may have sent these bytes or the next one may:
    // the notices that came first decide.
    takeViewerNotices();
    std::array<std::uint8_t, kMostViewerBytesPerTurn> buffer{};
    ssize_t count = 0;
    do
        count = ::read(m_line.masterFd(), buffer.data(), buffer.size());
    while (count < 0 && errno == EINTR);
    if (count > 0) {
        for (ssize_t i = 0; i < count; ++i)
            m_relay.receive(buffer[static_cast<std::size_t>(i)]);
    } else if (count == 0 || errno != EAGAIN) {
        m_fromViewer.setEnabled(false); // the line failed: stop watching it rather than spin
    }
}

void SharedPort::takeViewerNotices()
{
    const serve::HostTally::Changes changes = m_viewers.takeNotices();
    if (!changes.hostLeft)
        return;
    // With nobody come since, what is waiting to be read was the last
    // viewer's; once another has come, it may be the newcomer's start byte.
    if (!changes.openedAgain)
        tcflush(m_line.masterFd(), TCIFLUSH);
    m_relay.viewerLeft();
    m_line.discardUnreadByHost();
}

std::size_t SharedPort::writeToLine(std::span<const std::uint8_t> bytes)
{
    for (;;) {
        const ssize_t written = ::write(m_line.masterFd(), bytes.data(), bytes.size());
        if (written > 0)
            m_sinceLastWrite.start();
        if (written >= 0)
            return static_cast<std::size_t>(written);
        if (errno != EINTR)
            return 0; // full, or failed: the relay drops the frame
    }
}

bool SharedPort::viewerHasReadEverything()
{
    const bool settled = !m_sinceLastWrite.isValid() || m_sinceLastWrite.elapsed() >= kSettleMs;
    return m_relay.finishFrame() && settled && m_line.unreadByHost() == 0;
}

} // namespace vantrel::capture
