#pragma once

// The unit's end of the line: a pseudo-terminal master, non-blocking. It also
// holds the slave open for its whole life, set raw, so the host closing and
// reopening the port never hangs up the line; only close() does, as if the
// cable were pulled. It passes over a terminal whose name another program
// still holds a serial-port lock on.

#include <string>

namespace vantrel::serve {

class PseudoTerminal {
public:
    // Throws std::system_error when no pseudo-terminal can be had.
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    [[nodiscard]] int masterFd() const { return m_master; }
    [[nodiscard]] const std::string &slavePath() const { return m_slavePath; }
    // Bytes sent that the host has not read yet.
    [[nodiscard]] int unreadByHost() const;
    // Throws away what was sent and not yet read: no host that opens the
    // line from now on reads it.
    void discardUnreadByHost();
    // Ends a host's exclusive use of the terminal (TIOCEXCL): the system
    // would end it only with the terminal, which the unit keeps open.
    void endExclusiveUse();
    void close();

private:
    void open();
    void openMaster();

    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
};

} // namespace vantrel::serve
