#pragma once

// Turns SIGINT (Ctrl-C), SIGTERM and SIGHUP into a call on the event loop, so
// that a program stops the unit before it ends (the capture writes out its
// rows, the window closes as its close box would). The handler only writes
// the signal number to a pipe (async-signal-safe); a socket notifier on the
// pipe's other end wakes whichever event loop runs, a modal one included.
// Only one may exist at a time.

#include <QSocketNotifier>
#include <QString>

#include <functional>
#include <memory>

namespace vantrel {

// A program a stop signal ended exits with 128 plus the signal's number, the
// status a shell reports for a process the signal ended (130 for Ctrl-C).
inline constexpr int kStoppedBySignalBase = 128;

class TerminationSignals {
public:
    explicit TerminationSignals(std::function<void(int signalNumber)> onSignal);
    ~TerminationSignals(); // back to the default actions
    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

    [[nodiscard]] bool isValid() const { return m_notifier != nullptr; }
    [[nodiscard]] QString errorText() const { return m_error; }

private:
    static void handle(int signalNumber);
    void drain();

    std::function<void(int)> m_onSignal;
    int m_readEnd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QString m_error;
};

} // namespace vantrel
