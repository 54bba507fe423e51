#pragma once

// Standard error, which carries messages and, on a terminal, one status line
// that is rewritten in place. A message first ends the status line, so the
// two never share a line. Neither waits long for standard error: a terminal
// held with Ctrl-S or a pipe nobody reads never keeps the capture from
// stopping the unit and ending.

#include <QString>

namespace vantrel::capture {

class Console {
public:
    Console();

    [[nodiscard]] bool isTerminal() const { return m_terminal; }
    // Replaces the status line; does nothing unless standard error is a
    // terminal. An update the terminal cannot take at once is skipped.
    void showStatus(const QString &line);
    void printLine(const QString &line);

private:
    // Returns whether all of `bytes` went out within `patienceMs`.
    bool write(const QByteArray &bytes, int patienceMs);

    bool m_terminal = false;
    bool m_statusShown = false;
};

} // namespace vantrel::capture
