// vantrel-mixer: the desktop tool for the Vantrel IMU.

#include "app/ApplicationIcon.h"
#include "app/DisplayFailure.h"
#include "app/MainWindow.h"
#include "app/PixelTransfer.h"
#include "app/ProgramEnding.h"
#include "app/ProgramStart.h"
#include "look/Fonts.h"

#include <QApplication>

#include <cstdio>
#include <optional>

int main(int argc, char *argv[])
{
    if (const std::optional<int> status = vantrel::answerCommandLine(argc, argv))
        return *status;
    vantrel::passOverRuntimeDirectoryWarning();
    vantrel::explainAMissingDisplay();
    vantrel::useOnlyARunningSessionBus();
    vantrel::sendPixelsThroughTheConnection();
    QApplication app(argc, argv);
    // For every window and message box of the program, not only the main window.
    QApplication::setFont(vantrel::defaultFont());
    QApplication::setWindowIcon(vantrel::applicationIcon());

    const vantrel::ProgramEnding ending;
    if (!ending.isValid())
        std::fprintf(stderr, "vantrel-mixer: %s; stop signals will end it at once\n", qPrintable(ending.errorText()));

    // Deletes itself when closed; the process ends when no window is left.
    auto *window = new vantrel::Main;
    window->show();
    return ending.exitStatus(QApplication::exec());
}
