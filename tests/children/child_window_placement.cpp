// The real main window, shown in a process of its own so that the test can
// choose the screen (size, scale factor) before the application starts.
// Prints the screen's available area and the window's frame and client area,
// each as "name x y width height", then ends.

#include "app/MainWindow.h"

#include <QApplication>
#include <QScreen>
#include <QTest>

#include <cstdio>

namespace {

void print(const char *name, const QRect &rect)
{
    std::printf("%s %d %d %d %d\n", name, rect.x(), rect.y(), rect.width(), rect.height());
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    vantrel::Main window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    print("screen", window.screen()->availableGeometry());
    print("frame", window.frameGeometry());
    print("client", window.geometry());
    return 0;
}
