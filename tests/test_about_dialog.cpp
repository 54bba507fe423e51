// The About dialog: its layout, the one-dialog rule, the ways it closes, and
// that an open About box keeps the process running after the main window.

#include "about/AboutDialog.h"
#include "about/AboutIcon.h"
#include "app/ApplicationIcon.h"
#include "tests/support/PrivateUserDirs.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QWindow>

#include <set>

using namespace vantrel;

namespace {

// 15 twips to the pixel; every box of the dialog is a whole number of pixels.
QRect twipsBox(int left, int top, int width, int height)
{
    // Integer division drops any remainder, so the result is exact only for multiples of 15:
    // twipsBox(4245, 2625, 1260, 345) gives (283, 175, 84, 23).
    return {left / 15, top / 15, width / 15, height / 15};
}

// Finds the dialog by object name among the top-level windows. A hidden one is passed over, so a
// dialog that has been closed but not yet destroyed is not returned; null means none is on screen.
QDialog *openAboutDialog()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QLatin1String("frmAbout") && window->isVisible())
            return qobject_cast<QDialog *>(window);
    }
    return nullptr;
}

// Counts hidden dialogs too, unlike openAboutDialog(), so a second one that was made but not
// shown, or closed but not destroyed, still spoils the count.
int aboutDialogCount()
{
    int count = 0;
    for (QWidget *window : QApplication::topLevelWidgets())
        count += window->objectName() == QLatin1String("frmAbout") ? 1 : 0;
    return count;
}

// Null if no child has that name or if it is not a Control. Several callers use the result
// unchecked, so renaming a control crashes them instead of failing a check.
template <typename Control>
Control *control(QDialog *dialog, const char *name)
{
    return dialog->findChild<Control *>(QString::fromLatin1(name));
}

enum class CloseWay { OkClicked, Return, KeypadEnter, Escape, CloseBox };

// Drives tests/children/child_about_lifetime.cpp: one command per line, each answered
// with "done <command>" once carried out.
class LifetimeChild {
public:
    // Does not wait for the start. A child that could not be started shows up as the first
    // waitForLine() returning false.
    LifetimeChild() { m_process.start(QStringLiteral(VANTREL_ABOUT_CHILD_PATH), QStringList()); }

    // Reads up to and including `wanted`. Lines before it are used up and survive only in the
    // transcript; lines after it stay buffered for the next call. Waits must therefore follow the
    // order in which the child writes: once "done ping" has been matched, a line that came before
    // it can no longer be waited for.
    [[nodiscard]] bool waitForLine(const QByteArray &wanted)
    {
        const auto takeLines = [&] {
            // Half a line stays in the process's buffer until its newline arrives, so a line split
            // over two reads is still compared whole.
            while (m_process.canReadLine()) {
                const QByteArray line = m_process.readLine().trimmed();
                m_seen += line + ' ';
                if (line == wanted)
                    return true;
            }
            return false;
        };
        // One deadline for the whole wait, not one per line: if other lines arrive during the
        // first 4 seconds, 6 remain for the wanted one.
        const QDeadlineTimer deadline(10'000);
        while (!takeLines()) {
            // waitForReadyRead() also returns false when the child exits, so the buffer is
            // searched once more for a last line written just before that.
            if (deadline.hasExpired() || !m_process.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
                return takeLines();
        }
        return true;
    }

    [[nodiscard]] bool command(const QByteArray &name)
    {
        // The write only fills QProcess's buffer; the wait that follows also sends it, so no event
        // loop has to run here.
        m_process.write(name + '\n');
        return waitForLine("done " + name);
    }

    QProcess &process() { return m_process; }
    [[nodiscard]] QByteArray transcript()
    {
        // Reading stderr empties it, so a later call reports only what has arrived since, while
        // m_seen keeps every line read from stdout.
        return "stdout: " + m_seen + "stderr: " + m_process.readAllStandardError();
    }

private:
    // QProcess kills a child that is still running when it is destroyed, so a check that fails
    // halfway leaves no process behind.
    QProcess m_process;
    QByteArray m_seen;
};

} // namespace

// Lets CloseWay be a test data column, which is stored as a QVariant. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(CloseWay)

class AboutDialogTest : public QObject {
    Q_OBJECT

    QDialog *showAndWait()
    {
        showAboutDialog();
        QDialog *dialog = openAboutDialog();
        // Focus and key checks need an active window, as QApplication::focusWidget() is null
        // without one. A dialog that never becomes active gives null like a missing one, so one
        // QVERIFY in the caller covers both.
        if (dialog && !QTest::qWaitForWindowActive(dialog))
            return nullptr;
        return dialog;
    }

private slots:
    // Qt Test runs this after each test function and each data row, also after a failed check, so
    // the next showAboutDialog() cannot bring back an old dialog. Windows held on a test's stack
    // are already gone by then and are not deleted twice.
    void cleanup()
    {
        for (QWidget *window : QApplication::topLevelWidgets())
            delete window;
    }

    void windowKind()
    {
        QDialog *dialog = showAndWait();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Vantrel Mixer"));
        // Client area 5730 x 3555 twips, and the user cannot resize it.
        QCOMPARE(dialog->size(), QSize(382, 237));
        // Equal minimum and maximum sizes are what fix the size; 382 x 237 is 5730 / 15 by 3555 /
        // 15.
        QCOMPARE(dialog->minimumSize(), dialog->size());
        QCOMPARE(dialog->maximumSize(), dialog->size());
        // Modeless and owned by no window, so the main window goes on working.
        QVERIFY(!dialog->parentWidget());
        // A window can have a transient parent without a parent widget, so both are checked. The
        // window handle exists because the dialog has been shown.
        QVERIFY(!dialog->windowHandle()->transientParent());
        QCOMPARE(dialog->windowModality(), Qt::NonModal);
        // A tool window, which keeps it out of the task bar, with a title and a close button only.
        const Qt::WindowFlags flags = dialog->windowFlags();
        // Window types share bits, so the whole type is compared; testing for the bits of Qt::Tool
        // one by one would also match a plain dialog.
        QCOMPARE(dialog->windowType(), Qt::Tool);
        QVERIFY(flags.testFlags(Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint));
        QVERIFY(
            !(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint)));
        // Qt leaves tool windows out of the last-window count unless told otherwise.
        QVERIFY(dialog->testAttribute(Qt::WA_QuitOnClose));
        QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
    }

    void controls_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QRect>("box");
        QTest::addColumn<QString>("text"); // null: a text of our own choosing, checked elsewhere

        // An empty text is not a null one: the icon's label is checked to have no text, while rows
        // with QString() skip the text check.
        QTest::newRow("picIcon") << QByteArray("picIcon") << twipsBox(240, 240, 540, 540) << QStringLiteral("");
        QTest::newRow("lblTitle") << QByteArray("lblTitle") << twipsBox(1050, 240, 3885, 240)
                                  << QStringLiteral("Vantrel Mixer");
        QTest::newRow("lblDescription")
            << QByteArray("lblDescription") << twipsBox(1320, 480, 3885, 690)
            << QStringLiteral("This application is intended for use with the Vantrel IMU.  Testing and demonstration "
                              "use only - not for commecial applications.");
        QTest::newRow("lblDisclaimer") << QByteArray("lblDisclaimer") << twipsBox(255, 2625, 3870, 825) << QString();
        QTest::newRow("Label3") << QByteArray("Label3") << twipsBox(240, 2880, 2295, 255) << QString();
        QTest::newRow("cmdOK") << QByteArray("cmdOK") << twipsBox(4245, 2625, 1260, 345) << QStringLiteral("OK");
        QTest::newRow("cmdSysInfo") << QByteArray("cmdSysInfo") << twipsBox(4260, 3075, 1245, 345)
                                    << QStringLiteral("&System Info...");
    }

    void controls()
    {
        QFETCH(QByteArray, name);
        QFETCH(QRect, box);
        QFETCH(QString, text);
        QDialog *dialog = showAndWait();
        QVERIFY(dialog);
        QWidget *widget = control<QWidget>(dialog, name.constData());
        QVERIFY(widget);
        // geometry() is relative to the parent widget, so the boxes match only while the controls
        // are placed in the dialog's own coordinates.
        QCOMPARE(widget->geometry(), box);
        QVERIFY(widget->isVisible());
        if (text.isNull())
            return;
        // Whatever is not a label is taken for a push button. A row for another kind of control
        // needs a branch of its own, or the cast below yields null.
        if (auto *label = qobject_cast<QLabel *>(widget))
            QCOMPARE(label->text(), text);
        else
            QCOMPARE(qobject_cast<QPushButton *>(widget)->text(), text);
    }

    void buttonsAndFocus()
    {
        QDialog *dialog = showAndWait();
        QVERIFY(dialog);
        auto *ok = control<QPushButton>(dialog, "cmdOK");
        QVERIFY(ok->isDefault());
        QCOMPARE(QApplication::focusWidget(), ok);
        auto *sysInfo = control<QPushButton>(dialog, "cmdSysInfo");
        QVERIFY(!sysInfo->isEnabled());
        // Its access key does nothing either.
        QTest::keyClick(dialog, Qt::Key_S, Qt::AltModifier);
        QVERIFY(dialog->isVisible());
        QCOMPARE(QApplication::focusWidget(), ok);
    }

    void textsAreBlackAndFitTheirBoxes()
    {
        QDialog *dialog = showAndWait();
        QVERIFY(dialog);
        for (const char *name : {"lblTitle", "lblDescription", "lblDisclaimer", "Label3"}) {
            auto *label = control<QLabel>(dialog, name);
            const QRect room = label->contentsRect();
            // The text is wrapped at the room's width, and the rectangle grows past the room if
            // there are too many lines or a word is too wide, so contains() catches both.
            const QRect needed =
                label->fontMetrics().boundingRect(room, Qt::TextWordWrap | label->alignment(), label->text());
            QVERIFY2(room.contains(needed), name);
        }
        for (const char *name : {"lblTitle", "lblDescription", "lblDisclaimer"})
            QCOMPARE(control<QLabel>(dialog, name)->palette().color(QPalette::WindowText), QColor(Qt::black));

        // Label3 lies inside the disclaimer's box and is drawn above it; the
        // notice must end before Label3's row or the two texts overprint.
        auto *disclaimer = control<QLabel>(dialog, "lblDisclaimer");
        auto *address = control<QLabel>(dialog, "Label3");
        // Siblings are painted in the order of children(), later ones on top.
        QVERIFY(dialog->children().indexOf(address) > dialog->children().indexOf(disclaimer));
        // Measured in the label's own coordinates, then moved by its position so that it can be
        // compared with Label3's y in the dialog.
        const QRect notice = disclaimer->fontMetrics()
                                 .boundingRect(disclaimer->contentsRect(), Qt::TextWordWrap | disclaimer->alignment(),
                                               disclaimer->text())
                                 .translated(disclaimer->pos());
        // The disclaimer's box covers pixel rows 175 to 229 and Label3 starts at row 192, so the
        // notice may reach row 191 at most.
        QVERIFY2(notice.bottom() < address->y(), "the notice runs into Label3's row");

        // Our own address must not name anyone real: a reserved example domain.
        const QUrl url = QUrl::fromUserInput(address->text());
        // fromUserInput() supplies a missing scheme; without one, a bare host name would be parsed
        // as a path and host() would be empty.
        QVERIFY2(url.host().endsWith(QLatin1String(".example")), qPrintable(url.host()));
    }

    void separatorIsEtched()
    {
        QDialog *dialog = showAndWait();
        QVERIFY(dialog);
        const QImage image = dialog->grab().toImage();
        const QColor face = dialog->palette().color(QPalette::Window);
        const QColor grey(128, 128, 128);
        // The grey line (y 2445 twips) covers the upper half of the 2-pixel white one (y 2460).
        for (const int x : {8, 190, 375}) {
            // 2445 / 15 is row 163 and 2460 / 15 is row 164. The white line covers both rows and
            // the grey one hides the upper, which leaves grey above white with plain face on
            // either side.
            QCOMPARE(image.pixelColor(x, 162), face);
            QCOMPARE(image.pixelColor(x, 163), grey);
            QCOMPARE(image.pixelColor(x, 164), QColor(Qt::white));
            QCOMPARE(image.pixelColor(x, 165), face);
        }
        // The grey line starts one pixel further left (90 twips against 105).
        QCOMPARE(image.pixelColor(6, 163), grey);
        // 90 / 15 is column 6 and 105 / 15 is column 7, so in column 6 the white line has not
        // begun.
        QCOMPARE(image.pixelColor(6, 164), face);
    }

    void iconIsSixteenColoursOfItsOwn()
    {
        QDialog *dialog = showAndWait();
        QVERIFY(dialog);
        const QImage icon = control<QLabel>(dialog, "picIcon")->pixmap().toImage();
        QCOMPARE(icon.size(), QSize(32, 32));
        const std::set<QRgb> palette(kClassicPalette.begin(), kClassicPalette.end());
        std::set<QRgb> used;
        for (int y = 0; y < icon.height(); ++y) {
            for (int x = 0; x < icon.width(); ++x) {
                const QRgb pixel = icon.pixel(x, y);
                if (qAlpha(pixel) == 0)
                    continue;
                // The comparison includes alpha, so a half-transparent blend at an edge does not
                // pass for the solid colour.
                QVERIFY2(palette.count(pixel) == 1,
                         qPrintable(QStringLiteral("(%1, %2) is #%3").arg(x).arg(y).arg(pixel, 8, 16)));
                used.insert(pixel);
            }
        }
        // An empty or wholly transparent icon would pass the loop above without a single check;
        // this catches it.
        QVERIFY2(used.size() >= 4, "hardly a picture");
        // Images of different formats compare as unequal whatever they show, so without the
        // conversion this could pass for the same picture.
        QVERIFY2(icon != renderApplicationIcon(32).toImage().convertToFormat(icon.format()), "the application's icon");
    }

    void aboutAgainBringsBackTheSameDialog()
    {
        QDialog *dialog = showAndWait();
        QVERIFY(dialog);
        // Takes the activation away from the dialog, so that the last check proves
        // showAboutDialog() gave it back.
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));

        showAboutDialog();
        QCOMPARE(aboutDialogCount(), 1);
        QCOMPARE(openAboutDialog(), dialog);
        QTRY_VERIFY(dialog->isActiveWindow());
    }

    void closing_data()
    {
        QTest::addColumn<CloseWay>("way");
        // Esc has to go through the OK button and raise its clicked signal; the close box has to
        // close the dialog without it.
        QTest::addColumn<bool>("pressesOk");
        QTest::newRow("OK clicked") << CloseWay::OkClicked << true;
        QTest::newRow("Enter") << CloseWay::Return << true;
        QTest::newRow("keypad Enter") << CloseWay::KeypadEnter << true;
        QTest::newRow("Esc") << CloseWay::Escape << true;
        QTest::newRow("close box") << CloseWay::CloseBox << false;
    }

    void closing()
    {
        QFETCH(CloseWay, way);
        QFETCH(bool, pressesOk);
        QPointer<QDialog> dialog = showAndWait();
        QVERIFY(dialog);
        // Connected before the dialog closes. The spy keeps its count after the button is
        // destroyed, so it can be read further down.
        QSignalSpy okPressed(control<QPushButton>(dialog, "cmdOK"), &QPushButton::clicked);

        switch (way) {
        case CloseWay::OkClicked:
            QTest::mouseClick(control<QPushButton>(dialog, "cmdOK"), Qt::LeftButton);
            break;
        case CloseWay::Return:
            // The key goes to the focused widget, which is cmdOK in a newly shown dialog.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            break;
        case CloseWay::KeypadEnter:
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
            break;
        case CloseWay::Escape:
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            break;
        case CloseWay::CloseBox:
            // Closes the native window, the way a title bar's close button arrives, and not
            // through the button or a key.
            dialog->windowHandle()->close();
            break;
        }

        // Deletion on close is deferred to the event loop, so it is waited for; the QPointer turns
        // null once it has happened.
        QTRY_VERIFY2(dialog.isNull(), "closed but not destroyed");
        QCOMPARE(okPressed.count(), pressesOk ? 1 : 0);
        QCOMPARE(aboutDialogCount(), 0);

        // It opens again, as new.
        QDialog *again = showAndWait();
        QVERIFY(again);
        QCOMPARE(QApplication::focusWidget(), control<QPushButton>(again, "cmdOK"));
    }

    void processOutlivesTheMainWindowUntilTheDialogCloses_data()
    {
        QTest::addColumn<QByteArray>("closeCommand");
        QTest::newRow("OK clicked") << QByteArray("click-ok");
        QTest::newRow("Enter") << QByteArray("enter");
        QTest::newRow("Esc") << QByteArray("escape");
        QTest::newRow("close box") << QByteArray("close-box");
    }

    void processOutlivesTheMainWindowUntilTheDialogCloses()
    {
        QFETCH(QByteArray, closeCommand);
        LifetimeChild child;
        QVERIFY2(child.waitForLine("ready"), child.transcript());
        QVERIFY2(child.command("about"), child.transcript());
        QVERIFY2(child.command("close-main"), child.transcript());
        // A quit would already have been handled by the time this is read.
        QVERIFY2(child.command("ping"), child.transcript());
        QCOMPARE(child.process().state(), QProcess::Running);

        QVERIFY2(child.command(closeCommand), child.transcript());
        // command() has read up to its "done" line, so "ended" must come after that.
        QVERIFY2(child.waitForLine("ended"), child.transcript());
        // The exit status and code below mean something only once the process has finished.
        QVERIFY2(child.process().waitForFinished(10'000), child.transcript());
        QCOMPARE(child.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.process().exitCode(), 0);
    }
};

int main(int argc, char **argv)
{
    // Comes before QApplication, so that what it sets up is in place when Qt starts.
    vantrel::test::makePrivateUserDirsForTheProcess();
    QApplication app(argc, argv);
    // The face and size the program's windows use.
    QApplication::setFont(QFont(QStringLiteral("Liberation Sans"), 8));
    AboutDialogTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_about_dialog.moc"
