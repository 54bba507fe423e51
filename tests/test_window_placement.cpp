// Where a window the tool adds opens, as a table of screens and main-window
// places: beside the main window where the screen has room, otherwise over
// it but clear of its settings row and its Start and Stop buttons.

#include "look/WindowPlacement.h"

#include <QTest>

using namespace vantrel;

namespace {

// The main window's frame, 580 by 480, with its title bar, menu bar and
// settings row and buttons in the top 90 pixels.
MainWindowArea mainAt(int x, int y)
{
    const QRect frame(x, y, 580, 480);
    return {frame, QRect(frame.left(), frame.top(), frame.width(), 90)};
}

// The least size the window may be made to fit the screen.
constexpr QSize kLeast(500, 400);

QString shown(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class WindowPlacementTest : public QObject {
    Q_OBJECT

private slots:
    void placement_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QPoint>("mainAt");
        QTest::addColumn<QSize>("wanted");
        QTest::addColumn<QRect>("placed");
        const QSize history(1000, 600);
        const QRect fullHd(0, 0, 1920, 1080);
        QTest::newRow("room on the right: beside it, level with it")
            << fullHd << QPoint(100, 100) << history << QRect(680, 100, 1000, 600);
        QTest::newRow("room on the left only") << fullHd << QPoint(1300, 200) << history << QRect(300, 200, 1000, 600);
        QTest::newRow("right first where both sides have room")
            << QRect(0, 0, 3000, 1080) << QPoint(1100, 0) << history << QRect(1680, 0, 1000, 600);
        QTest::newRow("low on the screen: beside it, raised to fit")
            << fullHd << QPoint(100, 700) << history << QRect(680, 480, 1000, 600);
        QTest::newRow("exactly the room on the right")
            << QRect(0, 0, 1680, 1080) << QPoint(100, 100) << history << QRect(680, 100, 1000, 600);
        QTest::newRow("a screen to the left of the first, under a panel")
            << QRect(-1920, 32, 1920, 1048) << QPoint(-700, 0) << history << QRect(-1700, 32, 1000, 600);
        QTest::newRow("no room beside, centred on 1366x768: below the settings, from the right")
            << QRect(0, 0, 1366, 768) << QPoint(393, 144) << history << QRect(366, 234, 1000, 534);
        QTest::newRow("no room beside, more on the left: from the left")
            << QRect(0, 0, 1366, 768) << QPoint(500, 0) << history << QRect(0, 90, 1000, 600);
        QTest::newRow("the offscreen screen, 800x600: as wide as the screen, below the settings")
            << QRect(0, 0, 800, 600) << QPoint(110, 60) << history << QRect(0, 150, 800, 450);
        QTest::newRow("main window low on the screen: above it, where there is more room")
            << QRect(0, 0, 1024, 768) << QPoint(200, 500) << history << QRect(24, 0, 1000, 500);
        QTest::newRow("too little room above or below: below, at its least height")
            << QRect(0, 0, 800, 480) << QPoint(100, 0) << history << QRect(0, 90, 800, 400);
    }
    void placement()
    {
        QFETCH(QRect, available);
        QFETCH(QPoint, mainAt);
        QFETCH(QSize, wanted);
        QFETCH(QRect, placed);
        const MainWindowArea main = ::mainAt(mainAt.x(), mainAt.y());
        const QRect frame = placeBeside(main, wanted, kLeast, available);
        QVERIFY2(frame == placed, qPrintable(shown(frame)));
        QVERIFY(!frame.intersects(main.keepClear));
    }
};

QTEST_GUILESS_MAIN(WindowPlacementTest)
#include "test_window_placement.moc"
