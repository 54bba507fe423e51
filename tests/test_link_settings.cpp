// The settings controls keep LinkSettings in step: the port field with its
// nested corrections and its message, the frequency list and the range
// options, driven as a user drives them (keys, paste, clicks).

#include "app/MainWindow.h"
#include "app/PortNumberText.h"
#include "tests/support/MessageAnswerer.h"
#include "tests/support/PrivateUserDirs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <optional>

using namespace vantrel;
using vantrel::test::MessageAnswerer;

namespace {

using Edit = void (*)(QLineEdit *);
using OptionalNumber = std::optional<std::int16_t>;

// Sends Ctrl+A as a key press, so the next key or paste replaces the whole text in one edit, with
// no empty text in between.
void selectAll(QLineEdit *field)
{
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
}

// Goes through the real clipboard and Ctrl+V, so the field sees a single change from the old text
// to the whole new one. Typing the same text would make it pass through each prefix first.
void paste(QLineEdit *field, const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
    selectAll(field);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
}

} // namespace

// Test data columns can only hold registered meta types. The macro specialises a Qt template, so
// it has to stand at global scope, outside the unnamed namespace above.
Q_DECLARE_METATYPE(Edit)
Q_DECLARE_METATYPE(OptionalNumber)

class LinkSettingsTest : public QObject {
    Q_OBJECT

public:
    // Qt Test calls this before it constructs the application object, so the private directories
    // are in place before anything asks for a user path. It must stay public and static to be
    // found.
    static void initMain() { vantrel::test::makePrivateUserDirsForTheProcess(); }

private:
    test::PrivateUserDirs m_runtimeDir;
    // Turns null by itself when the window is destroyed, so the delete in cleanup() does nothing
    // if the window has already gone.
    QPointer<Main> m_window;

    QLineEdit *portField() const { return m_window->findChild<QLineEdit *>(QStringLiteral("txtComPort")); }
    // n runs from 1 to 4: 1 is 1.5g, 2 is 2g, 3 is 4g and 4 is 6g.
    QRadioButton *option(int n) const { return m_window->findChild<QRadioButton *>(QStringLiteral("Option%1").arg(n)); }

private slots:
    // Runs before every data row, so each row starts from a new window with "2" in the port field.
    // The expected values below rely on that.
    void init()
    {
        m_window = new Main;
        m_window->show();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
    }

    void cleanup() { delete m_window; }

    // An empty OptionalNumber means the text is not a number that fits 16 bits; it is distinct
    // from 0, which is a valid result.
    void parsePortNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<OptionalNumber>("expected");
        QTest::newRow("digits") << "7" << OptionalNumber(7);
        QTest::newRow("leading zeros") << "007" << OptionalNumber(7);
        QTest::newRow("zero") << "0" << OptionalNumber(0);
        QTest::newRow("negative") << "-3" << OptionalNumber(-3);
        QTest::newRow("plus sign") << "+7" << OptionalNumber(7);
        QTest::newRow("blanks around") << " 12 " << OptionalNumber(12);
        QTest::newRow("largest") << "32767" << OptionalNumber(32767);
        QTest::newRow("smallest") << "-32768" << OptionalNumber(-32768);
        // Together with the "largest" and "smallest" rows this pins both edges of int16: 32767
        // parses and 32768 does not, -32768 parses and -32769 does not.
        QTest::newRow("one above the range") << "32768" << OptionalNumber();
        QTest::newRow("one below the range") << "-32769" << OptionalNumber();
        // Guards against overflow while accumulating digits.
        QTest::newRow("far beyond any int") << "99999999999999999999" << OptionalNumber();
        QTest::newRow("empty") << "" << OptionalNumber();
        QTest::newRow("blanks only") << "  " << OptionalNumber();
        QTest::newRow("lone minus") << "-" << OptionalNumber();
        QTest::newRow("lone plus") << "+" << OptionalNumber();
        QTest::newRow("trailing letter") << "2a" << OptionalNumber();
        QTest::newRow("blank inside") << "1 2" << OptionalNumber();
        QTest::newRow("two signs") << "--3" << OptionalNumber();
        QTest::newRow("fraction") << "1.5" << OptionalNumber();
        QTest::newRow("hexadecimal") << "0x10" << OptionalNumber();
        // U+0663 is a decimal digit to Unicode-aware checks such as QChar::isDigit(), so this row
        // fails if the parser accepts more than 0 to 9.
        QTest::newRow("non-ASCII digit") << QStringLiteral("\u0663") << OptionalNumber();
    }
    void parsePortNumber()
    {
        QFETCH(QString, text);
        QFETCH(OptionalNumber, expected);
        QCOMPARE(vantrel::parsePortNumber(text), expected);
    }

    void typingKeyByKeyStoresEachText()
    {
        MessageAnswerer answerer;
        answerer.watch([field = portField()] { return field->text(); });
        selectAll(portField());
        QList<int> stored;
        // The first key replaces the selected "2" and the later ones append, so the field passes
        // through "1", "15" and "150", and the stored port is read after each.
        for (const QChar key : QStringLiteral("150")) {
            QTest::keyClicks(portField(), QString(key));
            stored << m_window->linkSettings().ComPort;
        }
        QCOMPARE(stored, (QList<int>{1, 15, 99})); // at "150" the field is replaced by "99"
        QCOMPARE(portField()->text(), QStringLiteral("99"));
        QVERIFY(answerer.seen().empty());
    }

    void editingThePortField_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("message");
        QTest::addColumn<QString>("badText"); // what the field shows while the message is up

        // The cast to Edit is needed: the stream operator is a template and would otherwise take
        // the lambda's own type, which does not match the column.
        QTest::newRow("typed 7") << Edit([](QLineEdit *f) {
            selectAll(f);
            QTest::keyClicks(f, QStringLiteral("7"));
        }) << 7 << "7" << false << QString();
        QTest::newRow("last character deleted") << Edit([](QLineEdit *f) {
            QTest::keyClick(f, Qt::Key_End);
            QTest::keyClick(f, Qt::Key_Backspace);
        }) << 1 << "1" << true << QString();
        // The field falls back to "1", not to the "2" it held before the letter was typed.
        QTest::newRow("letter typed after a digit") << Edit([](QLineEdit *f) {
            QTest::keyClick(f, Qt::Key_End);
            QTest::keyClicks(f, QStringLiteral("a"));
        }) << 1 << "1" << true << QStringLiteral("2a");
        QTest::newRow("lone minus typed") << Edit([](QLineEdit *f) {
            selectAll(f);
            QTest::keyClicks(f, QStringLiteral("-"));
        }) << 1 << "1" << true << QStringLiteral("-");
        // 40000 does not fit 16 bits, so it counts as no number: message and "1". Compare 100 in
        // the next row, which parses and becomes 99 without a message.
        QTest::newRow("pasted beyond 16 bits") << Edit([](QLineEdit *f) { paste(f, QStringLiteral("40000")); }) << 1
                                               << "1" << true << QStringLiteral("40000");
        QTest::newRow("pasted 100") << Edit([](QLineEdit *f) { paste(f, QStringLiteral("100")); }) << 99 << "99"
                                    << false << QString();
        QTest::newRow("pasted 0") << Edit([](QLineEdit *f) { paste(f, QStringLiteral("0")); }) << 0 << "0" << false
                                  << QString();
        QTest::newRow("pasted -3") << Edit([](QLineEdit *f) { paste(f, QStringLiteral("-3")); }) << -3 << "-3" << false
                                   << QString();
        // The field goes from "2" straight to "-2", which parses, so the lone-minus case above is
        // not met on the way.
        QTest::newRow("minus typed in front of the digit") << Edit([](QLineEdit *f) {
            QTest::keyClick(f, Qt::Key_Home);
            QTest::keyClicks(f, QStringLiteral("-"));
        }) << -2 << "-2" << false << QString();
    }
    void editingThePortField()
    {
        QFETCH(Edit, edit);
        QFETCH(int, stored);
        QFETCH(QString, shown);
        QFETCH(bool, message);
        QFETCH(QString, badText);

        // Must exist before the edit runs, because the message comes up while the edit's key
        // events are still being handled.
        MessageAnswerer answerer;
        answerer.watch([field = portField()] { return field->text(); });
        edit(portField());

        QCOMPARE(portField()->text(), shown);
        QCOMPARE(int(m_window->linkSettings().ComPort), stored);
        if (!message) {
            QVERIFY(answerer.seen().empty());
            return;
        }
        // Exactly one message: putting "1" into the field is itself a text change and must not
        // raise another. A failed comparison leaves the function, so front() is not reached on an
        // empty list.
        QCOMPARE(answerer.seen().size(), std::size_t(1));
        const MessageAnswerer::Seen &seen = answerer.seen().front();
        QCOMPARE(seen.text, QStringLiteral("Comport number must be a number from 1 to 99."));
        QVERIFY(seen.plain);
        QCOMPARE(seen.title, QStringLiteral("Vantrel Mixer"));
        QCOMPARE(seen.watchedText, badText); // "1" comes only after the message is dismissed
    }

    void choosingAFrequency()
    {
        auto *list = m_window->findChild<QComboBox *>(QStringLiteral("cboCombo1"));
        list->setCurrentIndex(2); // set by the program, not chosen: nothing stored
        QCOMPARE(m_window->linkSettings().Frequency, std::int16_t(0));

        list->showPopup();
        // The open popup takes the keys through its view, not through the combo box. End moves to
        // the last entry and Return chooses it.
        QAbstractItemView *view = list->view();
        QTRY_VERIFY(view->isVisible());
        QTest::keyClick(view, Qt::Key_End);
        QTest::keyClick(view, Qt::Key_Return);
        QTRY_VERIFY(!view->isVisible());
        QCOMPARE(list->currentText(), QStringLiteral("250"));
        QCOMPARE(m_window->linkSettings().Frequency, std::int16_t(250));
    }

    void choosingARange_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("then");
        QTest::newRow("4g after 1.5g") << 1 << 3;
        QTest::newRow("1.5g after 6g") << 4 << 1;
        QTest::newRow("2g after 4g") << 3 << 2;
        QTest::newRow("6g after 2g") << 2 << 4;
    }
    // The first click sets a flag that the second must clear, so a flag left behind shows up as
    // two true values.
    void choosingARange()
    {
        QFETCH(int, first);
        QFETCH(int, then);
        QTest::mouseClick(option(first), Qt::LeftButton);
        QTest::mouseClick(option(then), Qt::LeftButton);

        const LinkSettings settings = m_window->linkSettings();
        // Ordered like the option numbers, so flags[n - 1] belongs to option n. For 1 then 3 the
        // array must be false, false, true, false.
        const bool flags[] = {settings.Range1_5g, settings.Range2g, settings.Range4g, settings.Range6g};
        for (int n = 1; n <= 4; ++n) {
            QCOMPARE(flags[n - 1], n == then);
            QCOMPARE(option(n)->isChecked(), n == then);
        }
    }
};

QTEST_MAIN(LinkSettingsTest)
#include "test_link_settings.moc"
