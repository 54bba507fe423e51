#pragma once

// One run from Start to Stop: open and configure the port, send the start-up
// commands, show every good frame, and on Stop send the stop byte and return
// the window to idle. Runs on the UI thread and keeps the window alive by
// pumping events at fixed points, so the Start click returns only at the end.

#include "FrameReceiver.h"
#include "RunView.h"
#include "SerialComm.h"

#include <QTimer>

#include <functional>

namespace vantrel {

class AcquisitionRun {
public:
    enum class Outcome { Stopped, OpenFailed, DeviceLost };

    AcquisitionRun(SerialComm &port, RunView &view);

    Outcome execute();

    // Sees every delivered frame, before it is shown (tests and benchmarks count with it).
    void setFrameObserver(std::function<void(const FrameBytes &)> observer);
    [[nodiscard]] const FrameReceiver &receiver() const { return m_receiver; }

private:
    SerialComm &m_port;
    RunView &m_view;
    FrameReceiver m_receiver;
    std::function<void(const FrameBytes &)> m_frameObserver;
};

} // namespace vantrel
