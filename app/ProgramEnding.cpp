#include "app/ProgramEnding.h"

#include "link/AcquisitionRun.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <cstdlib>

namespace vantrel {

ProgramEnding::ProgramEnding() : m_signals([this](int signalNumber) { closeEveryWindow(signalNumber); })
{
    static const bool registered = std::atexit(&AcquisitionRun::stopRunInProgress) == 0;
    (void)registered;
}

int ProgramEnding::exitStatus(int eventLoopStatus) const
{
    return m_signal != 0 ? kStoppedBySignalBase + m_signal : eventLoopStatus;
}

void ProgramEnding::closeEveryWindow(int signalNumber)
{
    if (m_signal == 0)
        m_signal = signalNumber;
    // Each as its close box would. A message box goes at once, so that a run
    // held inside it goes on and sees the main window's close; a main window
    // with a run in progress goes when the run has ended.
    QList<QPointer<QWidget>> windows;
    for (QWidget *window : QApplication::topLevelWidgets())
        windows << window;
    for (const QPointer<QWidget> &window : windows)
        if (window && window->isVisible())
            window->close();
}

} // namespace vantrel
