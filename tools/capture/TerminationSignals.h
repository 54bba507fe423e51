#pragma once

// Turns SIGINT (Ctrl-C), SIGTERM and SIGHUP into a call on the event loop, so
// the capture can stop the unit and write out its rows. The handler only
// writes the signal number to a pipe (async-signal-safe); a socket notifier
// on the pipe's other end wakes the loop. Only one may exist at a time.

#include <QSocketNotifier>
#include <QString>

#include <functional>
#include <memory>

namespace vantrel::capture {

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

} // namespace vantrel::capture
