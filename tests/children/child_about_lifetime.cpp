// A stand-in for the program's main window with the real About dialog, driven
// one command per line on stdin, so a test can watch when the process ends.
// Every command is answered on stdout with "done <command>" once it has been
// carried out; the last line, once the event loop has returned, is "ended".

#include "about/AboutDialog.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QSocketNotifier>
#include <QWindow>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>

namespace {

QWidget *aboutDialog()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QLatin1String("frmAbout"))
            return window;
    }
    return nullptr;
}

void pressKey(int key)
{
    QWidget *dialog = aboutDialog();
    if (!dialog)
        return;
    QWidget *target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QCoreApplication::sendEvent(target, &release);
}

void reply(const std::string &line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);

    QPointer<QMainWindow> mainWindow = new QMainWindow;
    mainWindow->setAttribute(Qt::WA_DeleteOnClose);
    mainWindow->setWindowTitle(QStringLiteral("Vantrel Mixer"));
    QPointer<QAction> aboutMenu = mainWindow->menuBar()->addAction(QStringLiteral("&About"));
    QObject::connect(aboutMenu, &QAction::triggered, &vantrel::showAboutDialog);
    mainWindow->show();

    const std::map<std::string, std::function<void()>> commands{
        {"about",
         [aboutMenu] {
             if (aboutMenu)
                 aboutMenu->trigger();
         }},
        {"close-main",
         [mainWindow] {
             if (mainWindow)
                 mainWindow->close();
         }},
        {"ping", [] {}},
        {"click-ok",
         [] {
             if (QWidget *dialog = aboutDialog())
                 dialog->findChild<QAbstractButton *>(QStringLiteral("cmdOK"))->click();
         }},
        {"enter", [] { pressKey(Qt::Key_Return); }},
        {"escape", [] { pressKey(Qt::Key_Escape); }},
        // The close box: the window system asks the window to close.
        {"close-box",
         [] {
             if (QWidget *dialog = aboutDialog())
                 dialog->windowHandle()->close();
         }},
    };

    std::string pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char chunk[256];
        const ssize_t count = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (count <= 0) {
            input.setEnabled(false);
            return;
        }
        pending.append(chunk, static_cast<std::size_t>(count));
        for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            const std::string command = pending.substr(0, end);
            pending.erase(0, end + 1);
            const auto found = commands.find(command);
            if (found == commands.end()) {
                reply("unknown " + command);
                continue;
            }
            found->second();
            reply("done " + command);
        }
    });

    reply("ready");
    const int status = QApplication::exec();
    reply("ended");
    return status;
}
