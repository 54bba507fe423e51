#include "tools/capture/SharedPort.h"

#include <QDeadlineTimer>
#include <QFile>

#include <array>
#include <cerrno>

#include <poll.h>
#include <unistd.h>

namespace vantrel::capture {

namespace {

constexpr int kHangupGraceMs = 1000;
constexpr int kHangupCheckMs = 5;
// A pseudo-terminal hands written bytes on to the reader's side a little
// later, so for this long after a write, nothing unread may still mean
// something on its way.
constexpr qint64 kSettleMs = 50;

} // namespace

SharedPort::SharedPort(int port)
    : m_port(port)
    , m_entry(port, QFile::decodeName(m_line.slavePath().c_str()), QStringLiteral("vantrel-capture"))
    , m_relay([this](std::span<const std::uint8_t> bytes) { return writeToLine(bytes); })
    , m_fromViewer(m_line.masterFd(), QSocketNotifier::Read)
{
    QObject::connect(&m_fromViewer, &QSocketNotifier::activated, [this] { readFromViewer(); });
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
    m_line.close();
}

QString SharedPort::summary() const
{
    return QStringLiteral("port %1 shared: %2 frames relayed, %3 dropped for the viewer, %4 range or frequency bytes ignored")
        .arg(m_port)
        .arg(m_relay.framesRelayed())
        .arg(m_relay.framesDropped())
        .arg(m_relay.settingBytesIgnored());
}

void SharedPort::readFromViewer()
{
    std::array<std::uint8_t, 256> buffer{};
    for (;;) {
        const ssize_t count = ::read(m_line.masterFd(), buffer.data(), buffer.size());
        if (count > 0) {
            for (ssize_t i = 0; i < count; ++i)
                m_relay.receive(buffer[static_cast<std::size_t>(i)]);
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count == 0 || errno != EAGAIN)
            m_fromViewer.setEnabled(false); // the line failed: stop watching it rather than spin
        return;
    }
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
