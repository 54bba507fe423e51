#pragma once

// Standard error, which carries messages and, on a terminal, one status line
// that is rewritten in place. A message first ends the status line, so the
// two never share a line.

#include <QString>

namespace vantrel::capture {

class Console {
public:
    Console();

    [[nodiscard]] bool isTerminal() const { return m_terminal; }
    // Replaces the status line; does nothing unless standard error is a terminal.
    void showStatus(const QString &line);
    void printLine(const QString &line);

private:
    void write(const QByteArray &bytes);

    bool m_terminal = false;
    bool m_statusShown = false;
};

} // namespace vantrel::capture
