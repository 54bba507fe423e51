/*
 * Plays the unit's side of a serial line by reading and writing the master end of a
 * pseudo-terminal, whose slave end is registered as a port for the host to open.
 */
#include "bench/support/UnitLine.h"

#include <QFile>

#include <poll.h>
#include <unistd.h>

namespace vantrel::bench {

// The registration needs the slave's path, so m_line has to stay declared before m_registration.
UnitLine::UnitLine(int port)
    : m_registration(port, QFile::decodeName(m_line.slavePath().c_str()), QStringLiteral("bench"))
{
}

std::string UnitLine::receive(std::chrono::milliseconds timeout)
{
    std::string received;
    // Just the first poll waits; later rounds use 0 and collect what has already arrived.
    for (int wait = static_cast<int>(timeout.count());; wait = 0) {
        pollfd readable{m_line.masterFd(), POLLIN, 0};
        if (poll(&readable, 1, wait) <= 0 || !(readable.revents & POLLIN))
            return received;
        char buffer[256];
        const ssize_t got = read(m_line.masterFd(), buffer, sizeof buffer);
        if (got <= 0)
            return received;
        received.append(buffer, static_cast<std::size_t>(got));
    }
}

std::size_t UnitLine::writeSome(const std::uint8_t *bytes, std::size_t size)
{
    const ssize_t written = write(m_line.masterFd(), bytes, size);
    return written > 0 ? static_cast<std::size_t>(written) : 0;
}

void UnitLine::waitUntilWritable(std::chrono::milliseconds timeout)
{
    // POLLIN wakes it too, so that a caller can answer the host while the line is still full.
    pollfd ready{m_line.masterFd(), POLLOUT | POLLIN, 0};
    (void)poll(&ready, 1, static_cast<int>(timeout.count()));
}

} // namespace vantrel::bench
