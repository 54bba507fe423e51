// The main window as laid out and as it starts: geometry read back from the
// live window against the layout in twips, the start-up state, the channel
// display's readings and bars (painted, and where assistive technology finds
// them), the menus and closing.

#include "app/MainWindow.h"
#include "app/widgets/ChannelDisplay.h"
#include "app/widgets/ChannelDisplayAccessible.h"
#include "look/Twips.h"
#include "tests/support/MessageAnswerer.h"
#include "tests/support/PaintCounter.h"
#include "tests/support/PrivateUserDirs.h"
#include "tests/support/TestLine.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <map>

using namespace vantrel;

namespace {

constexpr int kTwips = static_cast<int>(kTwipsPerPixel);

QRect inTwips(const QRect &pixels)
{
    return {pixels.x() * kTwips, pixels.y() * kTwips, pixels.width() * kTwips, pixels.height() * kTwips};
}

QRectF inTwips(const QRectF &pixels)
{
    return {pixels.x() * kTwips, pixels.y() * kTwips, pixels.width() * kTwips, pixels.height() * kTwips};
}

QString textOf(const QWidget *widget)
{
    if (const auto *combo = qobject_cast<const QComboBox *>(widget))
        return combo->currentText();
    return widget->property("text").toString();
}

struct ExpectedRow {
    const char *caption;
    int readingTop;
    int barTop;
    QRgb colour;
};

// The channel rows as the window must show them, in twips.
const ExpectedRow kExpectedRows[kChannelCount] = {
    {"Count:", 1320, 1350, qRgb(0, 255, 255)}, {"Mag X", 1800, 1800, qRgb(255, 0, 0)},
    {"Mag Y", 2280, 2280, qRgb(255, 0, 0)},    {"MagZ", 2760, 2760, qRgb(255, 0, 0)},
    {"Acc X", 3240, 3240, qRgb(0, 192, 0)},    {"Acc Y", 3720, 3720, qRgb(0, 192, 0)},
    {"Acc Z", 4200, 4200, qRgb(0, 192, 0)},    {"Roll", 4680, 4680, qRgb(255, 0, 255)},
    {"Pitch", 5160, 5160, qRgb(255, 0, 255)},  {"Yaw", 5640, 5640, qRgb(255, 0, 255)},
};

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

public:
    static void initMain() { vantrel::test::makePrivateUserDirsForTheProcess(); }

private:
    test::PrivateUserDirs m_runtimeDir;
    QPointer<Main> m_window;

    QWidget *client() const { return m_window->centralWidget(); }
    ChannelDisplay &channels() const { return m_window->channels(); }
    template <typename Control>
    Control *control(const char *name) const
    {
        return m_window->findChild<Control *>(QString::fromLatin1(name));
    }
    // A rect on screen, in twips within the client area.
    QRect clientTwips(const QRect &global) const
    {
        return inTwips(global.translated(-client()->mapToGlobal(QPoint(0, 0))));
    }
    QRectF clientTwips(const QRectF &inChannels) const { return inTwips(inChannels.translated(channels().pos())); }
    // The channel display as the window's backing store holds it: what was
    // last painted, piece by piece.
    QImage onScreen() const
    {
        const QImage window = m_window->screen()->grabWindow(m_window->winId()).toImage();
        const QRect box(channels().mapTo(m_window, QPoint(0, 0)), channels().size());
        return window.copy(box).convertToFormat(QImage::Format_RGB32);
    }
    // The channel display painted whole, from its current values.
    QImage freshlyPainted() const { return channels().grab().toImage().convertToFormat(QImage::Format_RGB32); }
    QAccessibleInterface *channelChild(int index) const
    {
        return QAccessible::queryAccessibleInterface(&channels())->child(index);
    }

private slots:
    void init()
    {
        m_window = new Main;
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    void cleanup() { delete m_window; }

    void controlsAsLaidOut_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRect>("twips");
        const auto row = [](const char *name, const char *kind, const char *text, QRect twips) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(kind) << QString::fromLatin1(text)
                                << twips;
        };
        row("Label2", "QLabel", "Comm Port", {720, 240, 915, 255});
        row("txtComPort", "QLineEdit", "2", {1800, 120, 495, 285}); // "1" as laid out, "2" after the load step
        row("Label3", "QLabel", "Frequency", {600, 720, 855, 255});
        row("cboCombo1", "vantrel::NumberList", "", {1560, 600, 735, 315});
        row("Option1", "QRadioButton", "1.5g", {3000, 120, 615, 315});
        row("Option2", "QRadioButton", "2g", {3000, 600, 495, 255});
        row("Option3", "QRadioButton", "4g", {3840, 120, 495, 315});
        row("Option4", "QRadioButton", "6g", {3840, 600, 495, 255});
        row("cmdOpenLink", "QPushButton", "Start Vantrel", {4800, 240, 1455, 495});
        row("cmdBreak", "QPushButton", "Stop", {6720, 240, 1455, 495});
        row("lblStatus", "vantrel::StatusLine", "Waiting for connection", {2640, 960, 2895, 255});
        const char *captionNames[kChannelCount] = {"lblPitch",   "lblRoll", "lblYaw", "Label5",     "lblTilt2",
                                                   "lblTilt3_0", "Label1",  "A_1",    "lblTilt3_2", "A_0"};
        for (int k = 0; k < kChannelCount; ++k) {
            const int width = k == 3 ? 495 : 615;
            row(captionNames[k], "QLabel", kExpectedRows[k].caption, {840, kExpectedRows[k].readingTop, width, 255});
        }
        // Beside the laid-out controls: a frame three pixels outside the
        // captions, readings and tracks of the rows.
        row("readings", "vantrel::ReadingsList", "", {795, 1275, 6825, 4665});
    }
    void controlsAsLaidOut()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QRect, twips);
        auto *widget = client()->findChild<QWidget *>(name, Qt::FindDirectChildrenOnly);
        QVERIFY(widget);
        QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), kind);
        QCOMPARE(textOf(widget), text);
        QCOMPARE(inTwips(widget->geometry()), twips);
    }

    // Catches a control placed by hand beside the tables, or one left out.
    void clientHoldsOnlyTheLaidOutControls()
    {
        QStringList names;
        for (const QWidget *child : client()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            names << child->objectName();
        names.sort();
        QStringList expected{"Label2",  "txtComPort", "Label3",      "cboCombo1", "Option1",    "Option2",
                             "Option3", "Option4",    "cmdOpenLink", "cmdBreak",  "lblStatus",  "lblPitch",
                             "lblRoll", "lblYaw",     "Label5",      "lblTilt2",  "lblTilt3_0", "Label1",
                             "A_1",     "lblTilt3_2", "A_0",         "channels",  "readings"};
        expected.sort();
        QCOMPARE(names, expected);
    }

    void channelRowsAsLaidOut_data()
    {
        QTest::addColumn<int>("k");
        QTest::addColumn<double>("initialBarWidth");
        for (int k = 0; k < kChannelCount; ++k)
            QTest::addRow("row %d", k) << k << (k < 6 ? 2347.5 : 495.0); // half the track, not rounded
    }
    void channelRowsAsLaidOut()
    {
        QFETCH(int, k);
        QFETCH(double, initialBarWidth);
        const ExpectedRow &expected = kExpectedRows[k];

        QCOMPARE(channels().readingText(k), QStringLiteral("0"));
        QCOMPARE(channels().barWidth(k), initialBarWidth);
        QCOMPARE(clientTwips(channelChild(readingChildIndex(k))->rect()), QRect(1920, expected.readingTop, 735, 255));
        const QRectF track(2880, expected.barTop, 4695, 255);
        QCOMPARE(clientTwips(channels().trackRect(k)), track);
        QCOMPARE(clientTwips(channels().barRect(k)), QRectF(2880, expected.barTop, initialBarWidth, 255));
        QCOMPARE(clientTwips(channelChild(barChildIndex(k))->rect()), track.toRect());

        // As painted: the bar in its colour above the track, the track in the
        // text-field colour inside a flat one-pixel line, the face colour around.
        const QImage image = channels().grab().toImage();
        const QRectF trackPixels = channels().trackRect(k);
        const int y = static_cast<int>(trackPixels.center().y());
        const int right = static_cast<int>(trackPixels.right());
        const QPalette &palette = channels().palette();
        QCOMPARE(image.pixelColor(static_cast<int>(trackPixels.left()) + 2, y), QColor::fromRgb(expected.colour));
        QCOMPARE(image.pixelColor(right - 2, y), palette.color(QPalette::Base));
        QCOMPARE(image.pixelColor(right - 1, y), palette.color(QPalette::WindowText));
        QCOMPARE(image.pixelColor(right + 1, y), palette.color(QPalette::Window));
        QCOMPARE(image.pixelColor(static_cast<int>(channels().readingRect(k).right()) - 1, y),
                 palette.color(QPalette::Window));
    }

    // Each pixel of a track is painted once, in pieces; together they must
    // look as the layers they stand for: the line, the text-field colour
    // inside it, the bar above both, the face colour after the track.
    void trackLooksAsItsLayers_data()
    {
        QTest::addColumn<int>("k");
        QTest::addColumn<double>("twips");
        for (const int k : {0, 9})
            for (const double twips :
                 {0.0, 7.0, 14.0, 15.0, 22.5, 2347.5, 4672.5, 4680.0, 4687.5, 4695.0, 4702.5, 5000.0, 20000.0})
                QTest::addRow("row %d, %g twips", k, twips) << k << twips;
    }
    void trackLooksAsItsLayers()
    {
        QFETCH(int, k);
        QFETCH(double, twips);
        channels().setBarWidth(k, twips);
        const QImage painted = freshlyPainted();
        QImage expected(painted.size(), QImage::Format_RGB32);
        const QPalette &palette = channels().palette();
        expected.fill(palette.color(QPalette::Window));
        QPainter painter(&expected);
        const QRectF track = channels().trackRect(k);
        painter.fillRect(track, palette.color(QPalette::WindowText));
        painter.fillRect(track.adjusted(1, 1, -1, -1), palette.color(QPalette::Base));
        painter.fillRect(channels().barRect(k), QColor::fromRgb(kExpectedRows[k].colour));
        painter.end();
        const QRect band(qRound(track.left()), qRound(track.top()), painted.width(), qRound(track.height()));
        QCOMPARE(painted.copy(band), expected.copy(band));
    }

    // Drawn at every size the icon theme is given, so no size is scaled from another.
    void windowIconHasEverySizeTheThemeGets()
    {
        QList<QSize> expected;
        for (const int size : {VANTREL_ICON_SIZES})
            expected << QSize(size, size);
        QList<QSize> drawn = m_window->windowIcon().availableSizes();
        const auto byWidth = [](const QSize &a, const QSize &b) { return a.width() < b.width(); };
        std::sort(drawn.begin(), drawn.end(), byWidth);
        std::sort(expected.begin(), expected.end(), byWidth);
        QCOMPARE(drawn, expected);
    }

    void windowFrame()
    {
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Vantrel Mixer"));
        QVERIFY(!m_window->windowIcon().isNull());
        QVERIFY(m_window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!m_window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(m_window->testAttribute(Qt::WA_DeleteOnClose));

        // The client area below the menu bar has the laid-out size; the window cannot be resized.
        QCOMPARE(inTwips(QRect(QPoint(), client()->size())).size(), QSize(8460, 6255));
        QCOMPARE(client()->y(), m_window->menuBar()->height());
        QCOMPARE(m_window->minimumSize(), m_window->size());
        QCOMPARE(m_window->maximumSize(), m_window->size());

        const QPoint offCentre = m_window->geometry().center() - m_window->screen()->availableGeometry().center();
        QVERIFY2(offCentre.manhattanLength() <= 1,
                 qPrintable(QStringLiteral("off centre by %1, %2").arg(offCentre.x()).arg(offCentre.y())));
    }

    // Centred on a screen it fits; along a side it does not fit (a large
    // scale factor on a small screen), its frame starts at the screen's edge,
    // so the title bar and the menus stay on the screen.
    void placedOnTheScreen_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QString>("scaleFactor");
        QTest::addColumn<bool>("centredAcross");
        QTest::addColumn<bool>("centredDown");

        QTest::newRow("fits") << QSize(1366, 768) << QStringLiteral("1") << true << true;
        QTest::newRow("scale factor 2 on 1366x768: too tall")
            << QSize(1366, 768) << QStringLiteral("2") << true << false;
        QTest::newRow("too wide and too tall") << QSize(500, 400) << QStringLiteral("1") << false << false;
    }
    void placedOnTheScreen()
    {
        QFETCH(QSize, screen);
        QFETCH(QString, scaleFactor);
        QFETCH(bool, centredAcross);
        QFETCH(bool, centredDown);

        QTemporaryDir directory;
        QFile configuration(directory.filePath(QStringLiteral("screen.json")));
        QVERIFY(configuration.open(QIODevice::WriteOnly));
        configuration.write(QStringLiteral(R"({"screens": [{"name": "s", "x": 0, "y": 0, "width": %1, "height": %2,)"
                                           R"( "logicalDpi": 96, "dpr": 1}]})")
                                .arg(screen.width())
                                .arg(screen.height())
                                .toUtf8());
        configuration.close();

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                           QStringLiteral("offscreen:configfile=") + configuration.fileName());
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), scaleFactor);
        child.setProcessEnvironment(environment);
        child.start(QStringLiteral(VANTREL_PLACEMENT_CHILD_PATH));
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitCode(), 0);
        std::map<QByteArray, QRect> shown;
        for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() == 5)
                shown[fields[0]] = QRect(fields[1].toInt(), fields[2].toInt(), fields[3].toInt(), fields[4].toInt());
        }
        const QRect available = shown["screen"];
        const QRect frame = shown["frame"];
        const QRect client = shown["client"];
        QVERIFY2(!available.isEmpty() && !client.isEmpty(), child.readAllStandardError().constData());

        QVERIFY(frame.left() >= available.left());
        QVERIFY(frame.top() >= available.top());
        const QPoint offCentre = client.center() - available.center();
        // A window that does not fit is placed by its frame, whose margins
        // are not known before it is shown: centred to within them.
        const int slack = 1 + (centredAcross && centredDown ? 0 : client.left() - frame.left());
        if (centredAcross)
            QVERIFY2(qAbs(offCentre.x()) <= slack, qPrintable(QString::number(offCentre.x())));
        else
            QCOMPARE(frame.left(), available.left());
        if (centredDown)
            QVERIFY2(qAbs(offCentre.y()) <= slack, qPrintable(QString::number(offCentre.y())));
        else
            QCOMPARE(frame.top(), available.top());
    }

    // Every box is at least as wide as its title bar needs: the title in a
    // title-bar font (bold) beside room for the bar's buttons.
    void messageBoxesShowTheirTitle_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("Unit Stopped") << QStringLiteral("Unit Stopped");
        QTest::newRow("a message wider than that") << QStringLiteral("Lost the connection to the unit on port 2: "
                                                                     "/dev/ttyS1 was disconnected or failed.");
    }
    void messageBoxesShowTheirTitle()
    {
        QFETCH(QString, text);
        constexpr int kTitleBarButtons = 120;
        constexpr int kLeastWidth = 240;

        test::MessageAnswerer answerer;
        m_window->showMessage(text);

        QCOMPARE(answerer.seen().size(), std::size_t(1));
        const test::MessageAnswerer::Seen &box = answerer.seen().front();
        QFont bold = box.font;
        bold.setBold(true);
        const int titleWidth = QFontMetrics(bold).horizontalAdvance(box.title);
        QVERIFY(box.size.isValid());
        QVERIFY2(box.size.width() >= std::max(kLeastWidth, titleWidth + kTitleBarButtons),
                 qPrintable(QString::number(box.size.width())));
    }

    void startupState()
    {
        auto *start = control<QPushButton>("cmdOpenLink");
        auto *stop = control<QPushButton>("cmdBreak");
        QVERIFY(start->isEnabled());
        QVERIFY(!stop->isEnabled());
        for (const QPushButton *button : {start, stop}) {
            QVERIFY(!button->isDefault());
            QVERIFY(!button->autoDefault());
        }
        QCOMPARE(start->cursor().shape(), Qt::CrossCursor);

        QVERIFY(QTest::qWaitForWindowActive(m_window));
        QCOMPARE(QApplication::focusWidget(), start);

        auto *frequency = control<QComboBox>("cboCombo1");
        QVERIFY(!frequency->isEditable());
        QCOMPARE(frequency->currentIndex(), -1);
        QStringList items;
        for (int i = 0; i < frequency->count(); ++i)
            items << frequency->itemText(i);
        QCOMPARE(items, (QStringList{"50", "100", "150", "200", "250"}));
        for (const char *name : {"Option1", "Option2", "Option3", "Option4"}) {
            QVERIFY(!control<QRadioButton>(name)->isChecked());
            QVERIFY(control<QRadioButton>(name)->autoExclusive());
        }

        const LinkSettings settings = m_window->linkSettings();
        QCOMPARE(settings.ComPort, std::int16_t(2));
        QCOMPARE(settings.Frequency, std::int16_t(0));
        QVERIFY(!settings.Range1_5g && !settings.Range2g && !settings.Range4g && !settings.Range6g);
        QVERIFY(!m_window->breakRequested());
        QVERIFY(!m_window->closeRequested());

        auto *status = control<QLabel>("lblStatus");
        QCOMPARE(status->text(), QStringLiteral("Waiting for connection"));
        QCOMPARE(status->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        QCOMPARE(status->font().pointSizeF(), 9.75);
        QVERIFY(QFontInfo(status->font()).fixedPitch());
        QCOMPARE(control<QLabel>("Label2")->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        for (const char *name : {"Label3", "lblPitch", "Label5", "A_0"}) {
            QLabel *label = control<QLabel>(name);
            QCOMPARE(label->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
            QCOMPARE(label->frameShape(), QFrame::NoFrame);
        }
    }

    // The laid-out boxes are small; with the window's font every text must fit its box.
    void textsFitTheirBoxes()
    {
        for (const QLabel *label : client()->findChildren<QLabel *>()) {
            QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width(),
                     qPrintable(label->objectName()));
            QVERIFY2(label->fontMetrics().tightBoundingRect(label->text()).height() <= label->height(),
                     qPrintable(label->objectName()));
        }
        for (QRadioButton *option : client()->findChildren<QRadioButton *>()) {
            QStyleOptionButton style;
            style.initFrom(option);
            const QRect text = option->style()->subElementRect(QStyle::SE_RadioButtonContents, &style, option);
            QVERIFY2(option->fontMetrics().horizontalAdvance(option->text()) <= text.width(),
                     qPrintable(option->objectName()));
        }
        for (const QPushButton *button : client()->findChildren<QPushButton *>())
            QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) + 8 <= button->width(),
                     qPrintable(button->objectName()));

        auto *frequency = control<QComboBox>("cboCombo1");
        QStyleOptionComboBox option;
        option.initFrom(frequency);
        const QRect field =
            frequency->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, frequency);
        for (int i = 0; i < frequency->count(); ++i)
            QVERIFY2(frequency->fontMetrics().horizontalAdvance(frequency->itemText(i)) <= field.width(),
                     qPrintable(frequency->itemText(i)));
        QVERIFY(channels().fontMetrics().horizontalAdvance(QStringLiteral("65535")) <=
                channels().readingRect(0).width());
    }

    void tabOrder()
    {
        QStringList order;
        QWidget *widget = control<QWidget>("cmdBreak");
        do {
            if (widget->focusPolicy() & Qt::TabFocus)
                order << widget->objectName();
            widget = widget->nextInFocusChain();
        } while (widget->objectName() != QLatin1String("cmdBreak"));
        // The readings list last, beside the laid-out controls.
        QCOMPARE(order, (QStringList{"cmdBreak", "cmdOpenLink", "txtComPort", "cboCombo1", "Option1", "Option2",
                                     "Option3", "Option4", "readings"}));
    }

    void menus()
    {
        // View (test_history_window) stands between File and About.
        const QList<QAction *> bar = m_window->menuBar()->actions();
        QCOMPARE(bar.size(), 3);
        auto *fileMenu = control<QMenu>("File_Menu");
        QVERIFY(fileMenu);
        QCOMPARE(bar[0], fileMenu->menuAction());
        QCOMPARE(fileMenu->title(), QStringLiteral("&File"));
        QCOMPARE(bar[1], control<QMenu>("View_Menu")->menuAction());
        QCOMPARE(bar[2]->objectName(), QStringLiteral("About_Menu"));
        QCOMPARE(bar[2]->text(), QStringLiteral("&About"));
        QVERIFY(!bar[2]->menu());

        const QList<QAction *> items = fileMenu->actions();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0]->objectName(), QStringLiteral("Spacer"));
        QCOMPARE(items[0]->text(), QStringLiteral("------"));
        QVERIFY(!items[0]->isSeparator());
        QVERIFY(items[0]->isEnabled());
        QCOMPARE(items[1]->objectName(), QStringLiteral("File_Close"));
        QCOMPARE(items[1]->text(), QStringLiteral("Exit"));

        bar[2]->trigger();
        QWidget *about = nullptr;
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window->objectName() == QLatin1String("frmAbout") && window->isVisible())
                about = window;
        QVERIFY(about);
        about->close();
    }

    void spacerChangesNothing()
    {
        m_window->showReading(1, 700);
        m_window->setStatus(QStringLiteral("Receiving data!"));
        const LinkSettings before = m_window->linkSettings();
        const QWidgetList windowsBefore = QApplication::topLevelWidgets();

        control<QAction>("Spacer")->trigger();
        QCoreApplication::processEvents();

        QVERIFY(m_window->isVisible());
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(QApplication::topLevelWidgets(), windowsBefore);
        QCOMPARE(m_window->linkSettings().ComPort, before.ComPort);
        QCOMPARE(control<QLabel>("lblStatus")->text(), QStringLiteral("Receiving data!"));
        QCOMPARE(channels().readingText(1), QStringLiteral("700"));
        QVERIFY(!m_window->breakRequested() && !m_window->closeRequested());
    }

    void closingDestroysTheWindow_data()
    {
        QTest::addColumn<bool>("byMenu");
        QTest::newRow("File, Exit") << true;
        QTest::newRow("close box") << false;
    }
    void closingDestroysTheWindow()
    {
        QFETCH(bool, byMenu);
        if (byMenu)
            control<QAction>("File_Close")->trigger();
        else
            m_window->close();
        QTRY_VERIFY(m_window.isNull());
    }

    // Closed during a run, the window waits for the run to end: the stop byte
    // is sent, no "Unit Stopped" box comes up, and then the window goes.
    void closingDuringARunEndsTheRunFirst()
    {
        test::TestLine line;
        QVERIFY2(line.isValid(), qPrintable(line.errorString()));
        QVERIFY(line.registerAsPort(5));
        control<QLineEdit>("txtComPort")->setText(QStringLiteral("5"));

        test::MessageAnswerer answerer;

        bool closedAtOnce = true;
        bool wasRunning = false;
        QTimer::singleShot(200, m_window, [this, &closedAtOnce, &wasRunning] {
            wasRunning = m_window->runInProgress();
            closedAtOnce = m_window->close();
        });
        control<QPushButton>("cmdOpenLink")->click(); // returns when the run has ended

        QCOMPARE(answerer.texts(), QStringList());
        QVERIFY(wasRunning);
        QVERIFY(!closedAtOnce);
        QTRY_VERIFY(m_window.isNull());
        QCOMPARE(line.receiveBeforeMarker(), QByteArray("\x23\x20")); // start, then stop
    }

    void showReading_data()
    {
        QTest::addColumn<int>("k");
        QTest::addColumn<int>("value");
        QTest::addColumn<double>("width");
        QTest::newRow("full scale fills the track") << 1 << 1023 << 4695.0;
        QTest::newRow("512 floors 2349.79") << 1 << 512 << 2349.0;
        QTest::newRow("1 floors 4.59") << 1 << 1 << 4.0;
        QTest::newRow("0 is no bar") << 1 << 0 << 0.0;
        QTest::newRow("twice full scale, not clamped") << 1 << 2046 << 9390.0;
        QTest::newRow("last row, largest reading") << 9 << 65535 << 300769.0;
        QTest::newRow("count: full scale") << 0 << 32767 << 4695.0;
        QTest::newRow("count: 16384 floors 2347.64") << 0 << 16384 << 2347.0;
        QTest::newRow("count: 100 floors 14.33") << 0 << 100 << 14.0;
    }
    void showReading()
    {
        QFETCH(int, k);
        QFETCH(int, value);
        QFETCH(double, width);
        m_window->showReading(k, value);
        // Seen at once, before anything is painted.
        QCOMPARE(channels().readingText(k), QString::number(value));
        QCOMPARE(channels().barWidth(k), width);
        for (int other = 0; other < kChannelCount; ++other)
            if (other != k)
                QCOMPARE(channels().barWidth(other), other < 6 ? 2347.5 : 495.0);
    }

    // An over-long bar is drawn to the window's edge and clipped there.
    void overlongBarEndsAtTheWindowEdge()
    {
        m_window->showReading(1, 2046);
        QCOMPARE(clientTwips(channelChild(barChildIndex(1))->rect()).right() + 1, 8460);
        const QImage image = channels().grab().toImage();
        QCOMPARE(image.pixelColor(image.width() - 1, static_cast<int>(channels().trackRect(1).center().y())),
                 QColor(Qt::red));
    }

    // Frames arriving faster than the screen refreshes are painted together,
    // not one paint per changed value.
    void paintingIsCoalesced()
    {
        test::PaintCounter paints(&channels());
        QElapsedTimer elapsed;
        elapsed.start();
        constexpr int kFrames = 200;
        for (int frame = 0; frame < kFrames; ++frame)
            for (int k = 0; k < kChannelCount; ++k) {
                m_window->showReading(k, frame);
                QCoreApplication::processEvents();
            }
        QTRY_VERIFY(paints.count > 0); // the last frame is painted in the end
        const qint64 refreshes = elapsed.elapsed() / 16 + 2;
        QVERIFY2(paints.count <= refreshes,
                 qPrintable(QStringLiteral("%1 paints for %2 frames").arg(paints.count).arg(kFrames)));
        QCOMPARE(channels().readingText(9), QString::number(kFrames - 1));
    }

    // A change after a quiet spell (nothing changed for longer than a
    // refresh period) is painted in the next pass of the event loop, not a
    // refresh period later.
    void firstChangeAfterQuietSpellIsPaintedAtOnce()
    {
        test::PaintCounter paints(&channels());
        m_window->showReading(3, 700);
        QTRY_VERIFY(paints.count > 0);
        QTest::qWait(100); // the quiet spell: six refresh periods with nothing changed
        const int before = paints.count;
        for (int k = 0; k < kChannelCount; ++k)
            m_window->showReading(k, 800 + k);
        QCoreApplication::processEvents();
        QVERIFY(paints.count > before);
        QCOMPARE(onScreen(), freshlyPainted());
    }

    // What reaches the screen after changes painted piecemeal (bars growing
    // and shrinking, long readings replaced by short ones, coalesced and at
    // once) is what a full paint of the final values shows.
    void screenShowsTheLatestValues_data()
    {
        QTest::addColumn<double>("letterSpacing");
        QTest::newRow("the window's font") << 0.0;
        // Glyphs drawn closer than their advances reach into their neighbours' boxes.
        QTest::newRow("letters overlapping") << -3.0;
    }
    void screenShowsTheLatestValues()
    {
        QFETCH(double, letterSpacing);
        // Which also paints the whole display once more between the frames' refreshes.
        QFont font = channels().font();
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
        channels().setFont(font);
        const std::vector<std::vector<Reading>> frames{
            {65535, 1023, 0, 1023, 512, 1, 1000, 2, 999, 65535},
            {1, 0, 1023, 1, 7, 1023, 0, 1022, 3, 0},
            {40000, 512, 511, 513, 1, 2046, 300, 301, 302, 303},
            // Only the characters after those the texts share are painted again.
            {40001, 517, 11, 5131, 1111, 2047, 3000, 30, 312, 303},
            {40017, 577, 1111, 513, 11, 7, 3001, 38, 712, 304},
            {4000, 57, 1, 5, 1, 7, 300, 3, 7, 30},
        };
        for (const std::vector<Reading> &frame : frames) {
            for (int k = 0; k < kChannelCount; ++k) {
                m_window->showReading(k, frame[static_cast<std::size_t>(k)]);
                QCoreApplication::processEvents();
            }
        }
        QTRY_COMPARE(onScreen(), freshlyPainted());
        for (int k = 0; k < kChannelCount; ++k)
            m_window->showReading(k, frames.front()[static_cast<std::size_t>(k)]);
        QTRY_COMPARE(onScreen(), freshlyPainted());
    }

    // A paint the window system asks for between a change and its refresh
    // (a part of the window shown again) draws the new values in part of a
    // row; the refresh must not take the rest of the row to show them too.
    void paintInBetweenLeavesNothingStale()
    {
        constexpr int k = 2;
        m_window->showReading(k, 300);
        QTRY_COMPARE(onScreen(), freshlyPainted());
        QTest::qWait(20); // past a refresh period, so the next change is painted in the next pass
        m_window->showReading(k, 900);
        const QRect box = channels().readingRect(k).toAlignedRect();
        const QRect track = channels().trackRect(k).toAlignedRect();
        channels().repaint(QRegion(box.adjusted(0, 0, -box.width() / 2, 0)) +
                           track.adjusted(track.width() / 2, 0, 0, 0));
        m_window->showReading(k, 300);
        QTRY_COMPARE(onScreen(), freshlyPainted());
    }

    // Readings are drawn without laying text out each time; they must look
    // exactly as laid-out text in the display's font.
    void readingsLookAsLaidOutText_data()
    {
        QTest::addColumn<QString>("text");
        for (const char *text : {"0", "7", "10", "404", "1111", "65535", "31416", "-1"})
            QTest::newRow(text) << QString::fromLatin1(text);
    }
    void readingsLookAsLaidOutText()
    {
        QFETCH(QString, text);
        constexpr int k = 4;
        channels().setReadingText(k, text);
        const QImage painted = channels().grab().toImage().convertToFormat(QImage::Format_RGB32);
        QImage expected(painted.size(), QImage::Format_RGB32);
        expected.fill(channels().palette().color(QPalette::Window));
        QPainter painter(&expected);
        painter.setFont(channels().font());
        painter.setPen(channels().palette().color(QPalette::WindowText));
        painter.drawText(channels().readingRect(k), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        painter.end();
        const QRect box = channels().readingRect(k).toAlignedRect();
        QCOMPARE(painted.copy(box), expected.copy(box));
    }

    void longStatusGrowsAboutItsCentre()
    {
        auto *status = control<QLabel>("lblStatus");
        const QRect laidOut = status->geometry();
        QList<QRect> others;
        for (const QWidget *child : client()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (child != status)
                others << child->geometry();

        m_window->setStatus(QStringLiteral("Please wait : Connecting to remote IMU"));
        const QRect grown = status->geometry();
        QVERIFY(status->fontMetrics().horizontalAdvance(status->text()) <= grown.width());
        QVERIFY(grown.width() > laidOut.width());
        QVERIFY(qAbs(grown.center().x() - laidOut.center().x()) <= 1);
        QCOMPARE(grown.top(), laidOut.top());
        QCOMPARE(grown.height(), laidOut.height());

        QList<QRect> othersAfter;
        for (const QWidget *child : client()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (child != status)
                othersAfter << child->geometry();
        QCOMPARE(othersAfter, others);

        m_window->setStatus(QStringLiteral("Unit Idling..."));
        QCOMPARE(status->geometry(), laidOut);
    }
};

QTEST_MAIN(MainWindowTest)
#include "test_main_window.moc"
