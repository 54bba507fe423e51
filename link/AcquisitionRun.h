#pragma once

// One run from Start to Stop: open and configure the port, send the start-up
// commands, show every good frame, and on Stop send the stop byte and return
// the window to idle. Runs on the UI thread and keeps the window alive by
// pumping events at fixed points, so the Start click returns only at the end.

#include "link/FrameReceiver.h"
#include "link/LineFormat.h"
#include "link/RunView.h"
#include "link/SerialComm.h"

#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <optional>

namespace vantrel {

// The unit's line, in the serial layer's text form; set with the run's other
// port settings (XON/XOFF, a byte at a time).
inline const QString kLineSettings = settingsText(kLine);

class AcquisitionRun {
public:
    enum class Outcome { Stopped, OpenFailed, DeviceLost };

    AcquisitionRun(SerialComm &port, RunView &view);

    Outcome execute();

    // For an exit that skips the run's own end (exit() called from inside a
    // pump, as Qt does when the display connection is lost): sends the stop
    // byte of the run in progress, if any, and closes its port. Fit for
    // std::atexit.
    static void stopRunInProgress();

    // Sees every delivered frame before it is shown (tests and benchmarks count with it).
    void setFrameObserver(std::function<void(const FrameBytes &)> observer);
    [[nodiscard]] const FrameReceiver &receiver() const { return m_receiver; }

private:
    enum class Pump { NoWait, SleepWhileIdle };
    // Reading the clock costs more than handling the byte it would pace, so
    // it is read on every so many of those pumps only: microseconds apart.
    static constexpr int kPumpsPerClockRead = 32;

    Outcome startAndReceive();
    Outcome receive();
    void deliver();
    Outcome stop();
    Outcome endOpenFailed();
    Outcome endDeviceLost();
    void returnToIdle();

    // The device is gone and every byte it delivered has been read.
    [[nodiscard]] bool lineLost() const;
    bool send(DeviceCommand command);
    void pumpEvents(Pump mode);
    // Whether a pass is due between buffered bytes: one in kMinimumPumpIntervalNs.
    bool pumpDue();

    SerialComm &m_port;
    RunView &m_view;
    std::int16_t m_portNumber = 0;
    FrameReceiver m_receiver;
    std::function<void(const FrameBytes &)> m_frameObserver;
    QElapsedTimer m_sinceLastPump;
    int m_pumpsSinceClockRead = kPumpsPerClockRead;
};

} // namespace vantrel
