/*
 * Drives the main window through its own widgets, found by object name, and pumps events until the
 * window is on screen.
 */
#include "bench/support/WindowDriving.h"

#include "app/MainWindow.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QWindow>

namespace vantrel::bench {

namespace {

constexpr int kExposeTimeoutMs = 10000;

void click(Main &window, const char *name)
{
    window.findChild<QPushButton *>(QString::fromLatin1(name))->click();
}

} // namespace

bool waitUntilExposed(Main &window)
{
    QElapsedTimer waited;
    waited.start();
    // The window handle is null until the native window exists, so it is tested before each use.
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && waited.elapsed() < kExposeTimeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::processEvents();
    return window.windowHandle() && window.windowHandle()->isExposed();
}

void chooseFrequency(Main &window, int frequency)
{
    auto *list = window.findChild<QComboBox *>(QStringLiteral("cboCombo1"));
    // The text has to match an item exactly; findText gives -1 otherwise, which would clear the
    // choice.
    const int index = list->findText(QString::number(frequency));
    list->setCurrentIndex(index);
    // setCurrentIndex by itself does not emit activated, so a slot connected to that signal would
    // not run.
    emit list->activated(index); // what a user's choice raises
}

void clickStart(Main &window)
{
    click(window, "cmdOpenLink");
}

} // namespace vantrel::bench
