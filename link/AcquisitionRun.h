#pragma once

// One run from Start to Stop: open and configure the port, send the start-up
// commands, decode every good frame once and hand it to the frame sink, show
// it, and on Stop send the stop byte and return the window to idle. Runs on
// the UI thread and keeps the window alive by pumping events at fixed
// points, so the Start click returns only at the end.

#include "link/FrameReceiver.h"
#include "link/FrameStream.h"
#include "link/LineFormat.h"
#include "link/RunControl.h"
#include "link/RunView.h"
#include "link/SerialComm.h"

#include <QElapsedTimer>
#include <QString>

#include <chrono>
#include <optional>

namespace vantrel {

// The unit's line, in the serial layer's text form; set with the run's other
// port settings (XON/XOFF, a byte at a time).
inline const QString kLineSettings = settingsText(kLine);

class AcquisitionRun {
public:
    enum class Outcome { Stopped, OpenFailed, DeviceLost };

    AcquisitionRun(SerialComm &port, RunControl &control);
    // Who shows the run, if anyone.
    void showOn(RunView &view) { m_view = &view; }
    // Where every good frame goes, decoded, before it is shown.
    void deliverTo(FrameSink &frames) { m_frames = &frames; }

    Outcome execute();

    // For an exit that skips the run's own end (exit() called from inside a
    // pump, as Qt does when the display connection is lost): sends the stop
    // byte of the run in progress, if any, and closes its port. Fit for
    // std::atexit.
    static void stopRunInProgress();

    [[nodiscard]] const FrameReceiver &receiver() const { return m_receiver; }

private:
    enum class Pump { NoWait, SleepWhileIdle };
    // Reading the clock costs more than handling the byte it would pace, so
    // it is read on every so many of those pumps only: microseconds apart.
    static constexpr int kPumpsPerClockRead = 32;

    Outcome startAndReceive();
    Outcome receive();
    void deliver(std::chrono::steady_clock::time_point lastByteRead);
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
    RunControl &m_control;
    RunView *m_view = nullptr;
    FrameSink *m_frames = nullptr;
    std::int16_t m_portNumber = 0;
    FrameReceiver m_receiver;
    QElapsedTimer m_sinceLastPump;
    int m_pumpsSinceClockRead = kPumpsPerClockRead;
};

} // namespace vantrel
