#pragma once

// What a test object of the real main window starts from: its own user
// directories, and before each test a fresh window, shown, with every
// message box answered with OK and the readings of each frame it shows
// noted, in order.

#include "app/MainWindow.h"
#include "link/Protocol.h"
#include "tests/support/FrameTap.h"
#include "tests/support/MessageAnswerer.h"
#include "tests/support/PrivateUserDirs.h"

#include <QObject>

#include <memory>
#include <vector>

namespace vantrel::test {

class ShownWindowTest : public QObject {
public:
    static void initMain() { makePrivateUserDirsForTheProcess(); }

protected:
    // For the test object's init() and cleanup().
    void showWindow();
    void closeWindow();

    PrivateUserDirs m_runtime;
    FrameTap m_frames; // added to each window's stream, which it outlives
    std::unique_ptr<Main> m_window;
    std::unique_ptr<MessageAnswerer> m_answerer;
    std::vector<Readings> m_shown;
};

} // namespace vantrel::test
