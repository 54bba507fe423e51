#include "link/AcquisitionRun.h"

#include <QCoreApplication>

#include <utility>

namespace vantrel {

namespace {

// Pumps between bytes that are already buffered come closer together than
// any user can tell; one pass in this time keeps the window as responsive.
constexpr qint64 kMinimumPumpIntervalNs = 1'000'000;

// One run at a time on the user-interface thread: the one in progress.
AcquisitionRun *g_runInProgress = nullptr;

} // namespace

AcquisitionRun::AcquisitionRun(SerialComm &port, RunControl &control) : m_port(port), m_control(control) {}

void AcquisitionRun::stopRunInProgress()
{
    AcquisitionRun *const run = std::exchange(g_runInProgress, nullptr);
    if (!run || !run->m_port.portOpen())
        return;
    (void)run->send(stopCommand());
    run->m_port.setPortOpen(false); // hands the byte to the driver, drops the lock, restores the line
}

AcquisitionRun::Outcome AcquisitionRun::execute()
{
    g_runInProgress = this;
    const Outcome outcome = startAndReceive();
    g_runInProgress = nullptr;
    return outcome;
}

AcquisitionRun::Outcome AcquisitionRun::startAndReceive()
{
    const LinkSettings settings = m_control.linkSettings();
    m_portNumber = settings.ComPort;

    if (m_port.portOpen())
        m_port.setPortOpen(false); // left open by the previous run
    if (m_view) {
        m_view->setRunning(true);
        m_view->connecting();
    }

    m_port.setCommPort(settings.ComPort);
    m_port.setInputLen(1);
    m_port.setHandshaking(kLine.receiveXonXoff ? SerialComm::Handshaking::XonXoff : SerialComm::Handshaking::None);
    m_port.setInputMode(0);
    m_port.setSettings(kLineSettings);
    if (!m_port.setPortOpen(true))
        return endOpenFailed();

    for (const DeviceCommand command : startupCommands(settings))
        if (!send(command))
            return endDeviceLost();

    return receive();
}

AcquisitionRun::Outcome AcquisitionRun::receive()
{
    for (;;) {
        if (m_receiver.state() == FrameReceiver::State::Hunt) {
            pumpEvents(Pump::SleepWhileIdle);
            if (lineLost())
                return endDeviceLost();
            const std::optional<std::uint8_t> byte = m_port.inputByte();
            if (byte)
                (void)m_receiver.feed(*byte); // in Hunt a byte can only start a frame
            if (m_receiver.state() == FrameReceiver::State::Hunt && m_control.breakRequested())
                return stop();
            continue;
        }

        // Payload or end marker: wait for the next byte of the frame.
        while (!m_port.inputWaiting()) {
            if (m_control.breakRequested()) {
                m_receiver.abandonFrame();
                return stop();
            }
            pumpEvents(Pump::SleepWhileIdle);
            if (lineLost())
                return endDeviceLost();
        }
        const std::optional<std::uint8_t> byte = m_port.inputByte();
        if (!byte)
            continue;
        const bool inPayload = m_receiver.state() == FrameReceiver::State::Payload;
        if (m_receiver.feed(*byte))
            deliver(std::chrono::steady_clock::now());
        else if (inPayload)
            pumpEvents(Pump::NoWait);
        // A line that never lets the buffer run empty (a unit streaming
        // without pause, a flood of spoilt frames) must not hide Stop: it is
        // also looked for after every frame that ends, delivered or dropped.
        if (m_receiver.state() == FrameReceiver::State::Hunt && m_control.breakRequested())
            return stop();
        if (lineLost())
            return endDeviceLost();
    }
}

void AcquisitionRun::deliver(std::chrono::steady_clock::time_point lastByteRead)
{
    const ReceivedFrame frame{decodeReadings(m_receiver.frame()), lastByteRead};
    if (m_frames)
        m_frames->receive(frame);
    if (m_view)
        m_view->frameReceived();
    for (int k = 0; k < kChannelCount; ++k) {
        if (m_view)
            m_view->showReading(k, frame.readings[static_cast<std::size_t>(k)]);
        // Never sleep here: the rest of this frame is still to be shown.
        pumpEvents(Pump::NoWait);
    }
}

AcquisitionRun::Outcome AcquisitionRun::stop()
{
    if (!m_port.portOpen())
        return endDeviceLost(); // lost while its last bytes were being read: say so, not "stopped"
    (void)send(stopCommand());  // a write that fails now ends the run all the same
    returnToIdle();
    if (m_view)
        m_view->stopped();
    return Outcome::Stopped;
}

AcquisitionRun::Outcome AcquisitionRun::endOpenFailed()
{
    returnToIdle();
    m_control.couldNotOpen(m_portNumber, m_port.problem());
    return Outcome::OpenFailed;
}

AcquisitionRun::Outcome AcquisitionRun::endDeviceLost()
{
    if (m_port.portOpen())
        m_port.setPortOpen(false);
    returnToIdle();
    m_control.lost(m_portNumber, m_port.problem());
    return Outcome::DeviceLost;
}

void AcquisitionRun::returnToIdle()
{
    if (m_view) {
        m_view->setReceiverCounts(m_receiver.counts());
        m_view->setRunning(false);
    }
    m_control.clearBreakRequest();
}

bool AcquisitionRun::lineLost() const
{
    return !m_port.inputWaiting() && !m_port.portOpen();
}

bool AcquisitionRun::send(DeviceCommand command)
{
    return m_port.output(QByteArray(1, static_cast<char>(command)));
}

void AcquisitionRun::pumpEvents(Pump mode)
{
    // Qt's wait returns for what happens from now on: the next byte, a user
    // event (Stop among them), a signal, the port's loss; nothing else wakes
    // it. So it sleeps only when nothing that already happened is left: no
    // byte held, and the port not lost in an earlier pass. A Stop asked for
    // is looked at before every sleep but the first, which the start-up
    // commands' writes end.
    const bool sleep = mode == Pump::SleepWhileIdle && !m_port.inputWaiting() && m_port.portOpen();
    if (!sleep && !pumpDue())
        return;
    // The view may be asked for the counts during this pass.
    if (m_view)
        m_view->setReceiverCounts(m_receiver.counts());
    QCoreApplication::processEvents(sleep ? QEventLoop::WaitForMoreEvents : QEventLoop::AllEvents);
    m_pumpsSinceClockRead = 0;
    m_sinceLastPump.start();
}

bool AcquisitionRun::pumpDue()
{
    // The count first: it starts full, so the very first call looks at the clock.
    if (++m_pumpsSinceClockRead < kPumpsPerClockRead)
        return false;
    m_pumpsSinceClockRead = 0;
    return !m_sinceLastPump.isValid() || m_sinceLastPump.nsecsElapsed() >= kMinimumPumpIntervalNs;
}

} // namespace vantrel
