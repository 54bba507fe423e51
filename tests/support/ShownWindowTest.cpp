/*
 * Gives each test its own window, hooked up to record what it shows.
 */
#include "tests/support/ShownWindowTest.h"

namespace vantrel::test {

void ShownWindowTest::showWindow()
{
    m_window = std::make_unique<Main>();
    m_window->show();
    m_answerer = std::make_unique<MessageAnswerer>();
    m_shown.clear();
    m_frames.onFrame([this](const ReceivedFrame &frame) { m_shown.push_back(frame.readings); });
    m_window->frameStream().add(m_frames);
}

void ShownWindowTest::closeWindow()
{
    // The reverse of showWindow(): the answerer goes while its window still exists.
    m_answerer.reset();
    m_window.reset();
}

} // namespace vantrel::test
