#include "AcquisitionRun.h"

namespace vantrel {

AcquisitionRun::AcquisitionRun(SerialComm &port, RunView &view) : m_port(port), m_view(view) {}

AcquisitionRun::Outcome AcquisitionRun::execute()
{
    return Outcome::OpenFailed; // placeholder until the run lands
}

void AcquisitionRun::setFrameObserver(std::function<void(const FrameBytes &)> observer)
{
    m_frameObserver = std::move(observer);
}

} // namespace vantrel
