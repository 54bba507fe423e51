// The real window in a process of its own, ended as the program's own
// start-up arranges it, for test_window_ending to end from outside. Clicks
// Start on port 2 at once and prints "running" when the first frame has been
// shown, then goes on receiving. With --about it opens the About dialog
// first; with --port-message it then brings up the port-number message and
// prints "message up" once it shows, leaving the run held inside it.

#include "about/AboutDialog.h"
#include "app/MainWindow.h"
#include "app/ProgramEnding.h"
#include "tests/support/FrameTap.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

namespace {

void say(const char *line)
{
    std::puts(line);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const vantrel::ProgramEnding ending;
    if (!ending.isValid())
        return 2;
    const QStringList arguments = QApplication::arguments();
    const bool portMessage = arguments.contains(QStringLiteral("--port-message"));

    vantrel::test::FrameTap frames; // outlives the window, which goes as it closes
    auto *window = new vantrel::Main;
    window->frameStream().add(frames);
    window->show();
    if (arguments.contains(QStringLiteral("--about")))
        vantrel::showAboutDialog();

    bool firstFrame = true;
    frames.onFrame([&](const vantrel::ReceivedFrame &) {
        if (!std::exchange(firstFrame, false))
            return;
        if (!portMessage) {
            say("running");
            return;
        }
        // Typed during the run: the message comes up inside the run's pump.
        QTimer::singleShot(0, window, [window] {
            auto *up = new QTimer(window);
            QObject::connect(up, &QTimer::timeout, [up] {
                if (qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                    say("message up");
                    up->stop();
                }
            });
            up->start(5);
            window->findChild<QLineEdit *>(QStringLiteral("txtComPort"))->setText(QStringLiteral("x"));
        });
    });
    QTimer::singleShot(0, window,
                       [window] { window->findChild<QPushButton *>(QStringLiteral("cmdOpenLink"))->click(); });
    return ending.exitStatus(QApplication::exec());
}
