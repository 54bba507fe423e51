// vantrel-mixer: the desktop tool for the Vantrel IMU.

#include "app/ApplicationIcon.h"
#include "look/Fonts.h"
#include "app/MainWindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // For every window and message box of the program, not only the main window.
    QApplication::setFont(vantrel::defaultFont());
    QApplication::setWindowIcon(vantrel::applicationIcon());

    // Deletes itself when closed; the process ends when no window is left.
    auto *window = new vantrel::Main;
    window->show();
    return QApplication::exec();
}
