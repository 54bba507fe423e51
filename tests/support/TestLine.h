#pragma once

// A test's serial line: a pseudo-terminal pair whose slave the host under
// test opens as its port, while the test plays the unit on the master, the
// simulated unit's own serve::PseudoTerminal. hangUp() closes the unit's side,
// as an unplugged adapter would.

#include "link/serve/PseudoTerminal.h"
#include "tests/support/Waiting.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <termios.h>

namespace vantrel::test {

class TestLine {
public:
    TestLine();
    ~TestLine();
    TestLine(const TestLine &) = delete;
    TestLine &operator=(const TestLine &) = delete;

    // Empty when the pair could not be made; errorString() then says why.
    [[nodiscard]] bool isValid() const { return m_line.has_value(); }
    [[nodiscard]] QString errorString() const { return m_error; }
    // The device the host opens, e.g. "/dev/pts/4".
    [[nodiscard]] QString slaveName() const { return m_slaveName; }

    // Makes port `number` name this terminal: links "com<number>" in the
    // port directory to the slave. The link goes when the fixture does.
    bool registerAsPort(int number);

    // Writes from the unit's side without blocking; returns how many bytes
    // the line took (fewer when the host's side is full).
    qsizetype send(const QByteArray &bytes);
    // Bytes sent that the host has not read from the line yet.
    [[nodiscard]] int unreadByHost() const { return m_line ? m_line->unreadByHost() : 0; }
    // What the host sent, read until `count` bytes came or `timeout`
    // passed, pumping the event loop meanwhile (the host writes from it).
    // Reads at least once, so a zero timeout takes what is there now.
    [[nodiscard]] QByteArray receive(qsizetype count, std::chrono::milliseconds timeout = kHangGuard);
    // The same, until what came satisfies `done`.
    [[nodiscard]] QByteArray receiveUntil(const std::function<bool(const QByteArray &)> &done,
                                          std::chrono::milliseconds timeout = kHangGuard);

    // What the host sent before kMarker, which this sends from the host's
    // side: call it once the host has let the line go. Empty if the marker
    // never came.
    [[nodiscard]] std::optional<QByteArray> receiveBeforeMarker();

    // The slave's line settings, as the host's driver holds them.
    [[nodiscard]] termios lineSettings() const;

    // Closes the unit's side: the host sees the line hang up.
    void hangUp();

private:
    [[nodiscard]] int master() const { return m_line ? m_line->masterFd() : -1; }

    std::optional<serve::PseudoTerminal> m_line;
    QString m_slaveName;
    QString m_registeredLink;
    QString m_error;
};

} // namespace vantrel::test
