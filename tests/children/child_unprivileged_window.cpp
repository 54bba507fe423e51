// The real window and the real run in a process run as nobody, so that a
// device's permissions apply to it; started by NobodysHome
// (tests/support/UnprivilegedChild.h), whose runtime directory names the
// port. Once it has found its home in its reach, clicks Start once and
// prints, one "key<TAB>value" line each, every message shown (its line breaks
// written as "\n") and the state the run left behind.

#include "app/MainWindow.h"
#include "tests/support/MessageAnswerer.h"
#include "tests/support/RunDriver.h"
#include "tests/support/UnprivilegedChild.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

void print(const char *key, const QString &value)
{
    std::printf("%s\t%s\n", key, value.toUtf8().constData());
}

void print(const char *key, qint64 value)
{
    print(key, QString::number(value));
}

} // namespace

int main(int argc, char *argv[])
{
    if (const QString outOfReach = vantrel::test::foldersOutOfReach(); !outOfReach.isEmpty()) {
        std::fprintf(stderr, "out of reach: %s\n", outOfReach.toLocal8Bit().constData());
        return 4;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    auto *window = new vantrel::Main;
    window->show();
    vantrel::test::MessageAnswerer answerer(*window);
    vantrel::test::ResponsivenessProbe probe;

    QElapsedTimer run;
    run.start();
    (void)vantrel::test::runThrough(*window, {{[] { return false; }}}); // the open fails: ends by itself
    print("runMs", run.elapsed());
    print("longestGapMs", probe.longestGapMs());
    for (const QString &text : answerer.texts())
        print("message", QString(text).replace(u'\n', QStringLiteral("\\n")));
    print("status", vantrel::test::statusText(*window));
    print("startEnabled", vantrel::test::startEnabled(*window));
    print("stopEnabled", vantrel::test::stopEnabled(*window));
    print("breakRequested", window->breakRequested());
    print("portOpen", window->serialComm().portOpen());
    delete window;
    return 0;
}
