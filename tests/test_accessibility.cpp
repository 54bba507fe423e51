// The window as assistive technology sees and hears it, through Qt's own
// accessibility interfaces (offscreen, no bus): names, roles and relations,
// the values of the readings and bars, the status announcements, how often
// change events go out during a line-rate run against the simulated unit,
// and what the keyboard does: focus after Start and Stop, Enter on the
// buttons and in the port field, arrow keys in the range group, and the
// focus after the About box. The events are seen where the window sends
// them: offscreen, Qt has no accessibility back end to pass them to.

#include "app/MainWindow.h"
#include "app/RunTexts.h"
#include "app/widgets/ChannelDisplay.h"
#include "app/widgets/ChannelDisplayAccessible.h"
#include "app/widgets/OptionGroupAccessible.h"
#include "app/widgets/ReadingsList.h"
#include "look/AccessibleEvents.h"
#include "tests/support/FrameTap.h"
#include "tests/support/MessageAnswerer.h"
#include "tests/support/PrivateUserDirs.h"
#include "tests/support/RunDriver.h"
#include "tests/support/SimulatedUnit.h"
#include "tests/support/Waiting.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <memory>
#include <vector>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// What an event said when it went out: interfaces may not outlive it.
struct SeenEvent {
    QAccessible::Id id;
    QAccessible::Event type;
    QAccessible::Role role;
    QString name;
    const QObject *parentObject;
    qint64 atMs;
};

// Every event the window sends of its own, in order.
class EventRecorder {
public:
    EventRecorder()
    {
        m_clock.start();
        setAccessibleEventObserver([this](QAccessibleEvent &event) { record(event); });
    }
    ~EventRecorder() { setAccessibleEventObserver({}); }
    EventRecorder(const EventRecorder &) = delete;
    EventRecorder &operator=(const EventRecorder &) = delete;

    [[nodiscard]] const std::vector<SeenEvent> &events() const { return m_events; }
    [[nodiscard]] qint64 nowMs() const { return m_clock.elapsed(); }
    void clear() { m_events.clear(); }

    [[nodiscard]] std::vector<SeenEvent> from(const QObject *parentObject) const
    {
        std::vector<SeenEvent> result;
        for (const SeenEvent &event : m_events)
            if (event.parentObject == parentObject)
                result.push_back(event);
        return result;
    }
    [[nodiscard]] QStringList announced() const
    {
        QStringList names;
        for (const SeenEvent &event : m_events)
            if (event.type == QAccessible::ObjectShow && event.role == QAccessible::Notification)
                names << event.name;
        return names;
    }

private:
    void record(QAccessibleEvent &event)
    {
        QAccessibleInterface *interface = event.accessibleInterface();
        QVERIFY(interface);
        QAccessibleInterface *parent = interface->parent();
        m_events.push_back({QAccessible::uniqueId(interface), event.type(), interface->role(),
                            interface->text(QAccessible::Name), parent ? parent->object() : nullptr,
                            m_clock.elapsed()});
    }

    QElapsedTimer m_clock;
    std::vector<SeenEvent> m_events;
};

constexpr int kPacingMs = 1000;

QAccessibleInterface *accessibleOf(QObject *object)
{
    return QAccessible::queryAccessibleInterface(object);
}

// The key and modifiers columns, with a row for each Enter key.
void addEnterKeyRows()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
}

// Sends a key press to whatever has the focus, as the keyboard would; with
// `autoRepeat` it is one of a held key's repeats.
void pressKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false)
{
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    QKeyEvent press(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
    QApplication::sendEvent(focus, &press);
    if (!autoRepeat && QApplication::focusWidget()) {
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, QString(), false);
        QApplication::sendEvent(QApplication::focusWidget(), &release);
    }
}

} // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT

public:
    static void initMain() { makePrivateUserDirsForTheProcess(); }

private:
    PrivateUserDirs m_userDirs;
    std::unique_ptr<EventRecorder> m_recorder;
    FrameTap m_frames; // added to each window's stream, which it outlives
    std::unique_ptr<Main> m_window;
    std::unique_ptr<MessageAnswerer> m_answerer;
    std::size_t m_framesShown = 0;

    template <typename Control>
    Control *control(const char *name) const
    {
        return m_window->findChild<Control *>(QString::fromLatin1(name));
    }
    ChannelDisplay &channels() const { return m_window->channels(); }
    QPushButton *start() const { return control<QPushButton>("cmdOpenLink"); }
    QPushButton *stop() const { return control<QPushButton>("cmdBreak"); }
    QRadioButton *rangeOption(int number) const
    {
        return m_window->findChild<QRadioButton *>(QStringLiteral("Option%1").arg(number));
    }
    QAccessibleInterface *rangeGroup() const
    {
        QAccessibleInterface *client = accessibleOf(m_window->centralWidget());
        for (int i = 0; i < client->childCount(); ++i)
            if (client->child(i)->role() == QAccessible::Grouping &&
                client->child(i)->text(QAccessible::Name) == kRangeGroupName)
                return client->child(i);
        return nullptr;
    }
    void chooseFrequency(const QString &item)
    {
        auto *list = control<QComboBox>("cboCombo1");
        const int index = list->findText(item);
        list->setCurrentIndex(index);
        emit list->activated(index); // what a user's choice raises
    }
    bool framesShownAtLeast(std::size_t n) const { return m_framesShown >= n; }
    // The readings item for `row` has just been given the focus, named with
    // its current reading, and a screen reader heard its name first.
    void verifyFocusedItem(int row) const
    {
        const std::vector<SeenEvent> &events = m_recorder->events();
        QCOMPARE(events.size(), std::size_t(2));
        const QString name = channels().channelName(row) + u' ' + channels().readingText(row);
        QCOMPARE(events[0].type, QAccessible::NameChanged);
        QCOMPARE(events[1].type, QAccessible::Focus);
        for (const SeenEvent &event : events) {
            QCOMPARE(event.role, QAccessible::ListItem);
            QCOMPARE(event.name, name);
            QCOMPARE(event.parentObject, readings());
        }
        QAccessibleInterface *list = accessibleOf(readings());
        QCOMPARE(QAccessible::uniqueId(list->child(row)), events[1].id);
        QCOMPARE(list->focusChild(), list->child(row));
        QVERIFY(list->child(row)->state().focused);
        QVERIFY(list->child(row)->state().selected);
    }
    // What a run that did not go through left behind.
    QString runReport() const
    {
        return QStringLiteral("%1 frames shown, status \"%2\", messages: %3")
            .arg(m_framesShown)
            .arg(statusText(*m_window), m_answerer->texts().join(QStringLiteral(" | ")));
    }
    ReadingsList *readings() const { return control<ReadingsList>("readings"); }
    // Every reading, bar and readings item says what the rows show at this moment.
    void verifyChannelsCurrent() const
    {
        QAccessibleInterface *display = accessibleOf(&channels());
        QAccessibleInterface *list = accessibleOf(readings());
        for (int k = 0; k < kChannelCount; ++k) {
            const QString reading = channels().readingText(k);
            QCOMPARE(display->child(readingChildIndex(k))->text(QAccessible::Name), reading);
            QCOMPARE(display->child(barChildIndex(k))->text(QAccessible::Value), reading);
            QCOMPARE(list->child(k)->text(QAccessible::Name), channels().channelName(k) + u' ' + reading);
        }
    }

private slots:
    void init()
    {
        m_recorder = std::make_unique<EventRecorder>();
        m_window = std::make_unique<Main>();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        m_answerer = std::make_unique<MessageAnswerer>(*m_window);
        m_framesShown = 0;
        m_frames.onFrame([this](const ReceivedFrame &) { ++m_framesShown; });
        m_window->frameStream().add(m_frames);
        m_recorder->clear();
    }

    void cleanup()
    {
        m_answerer.reset();
        m_window.reset();
        m_recorder.reset();
    }

    void fieldsAreNamedByTheirCaptions()
    {
        QAccessibleInterface *port = accessibleOf(control<QLineEdit>("txtComPort"));
        QCOMPARE(port->role(), QAccessible::EditableText);
        QCOMPARE(port->text(QAccessible::Name), QStringLiteral("Comm Port"));
        const auto labels = port->relations(QAccessible::Label);
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.front().first->object(), control<QLabel>("Label2"));
        QCOMPARE(port->textInterface()->text(0, port->textInterface()->characterCount()), QStringLiteral("2"));

        // The list is named for what it is for, whatever is chosen; the
        // choice is its value and its text.
        QAccessibleInterface *frequency = accessibleOf(control<QComboBox>("cboCombo1"));
        QCOMPARE(frequency->role(), QAccessible::ComboBox);
        QVERIFY(frequency->relations(QAccessible::Label).isEmpty()); // a label would be spoken in the choice's place
        for (const QString &choice : {QString(), QStringLiteral("150"), QStringLiteral("50")}) {
            if (!choice.isEmpty())
                chooseFrequency(choice);
            QCOMPARE(frequency->text(QAccessible::Name), QStringLiteral("Frequency"));
            QCOMPARE(frequency->text(QAccessible::Value), choice);
            QAccessibleTextInterface *shown = frequency->textInterface();
            QVERIFY(shown);
            QCOMPARE(shown->text(0, shown->characterCount()), choice);
            QVERIFY(frequency->text(QAccessible::Description).isEmpty());
        }
    }

    // Up and Down on the closed list change the choice; a screen reader
    // speaks the focused list's name and state when its value, the chosen
    // number, changes, so each choice is also announced, after that.
    void theFrequencyListTellsOfEachChoice()
    {
        auto *list = control<QComboBox>("cboCombo1");
        QAccessibleInterface *frequency = accessibleOf(list);
        QAccessibleValueInterface *chosen = frequency->valueInterface();
        QVERIFY(chosen);
        QCOMPARE(chosen->minimumValue().toInt(), 50);
        QCOMPARE(chosen->maximumValue().toInt(), 250);
        QCOMPARE(chosen->currentValue().toInt(), 0);
        QCOMPARE(frequency->childCount(), 1);
        QCOMPARE(frequency->child(0)->object(), list->view());
        list->setFocus();
        const struct {
            int key;
            int value;
        } steps[] = {{Qt::Key_Down, 50}, {Qt::Key_Down, 100}, {Qt::Key_Up, 50}};
        for (const auto &step : steps) {
            m_recorder->clear();
            pressKey(step.key);
            QCOMPARE(chosen->currentValue().toInt(), step.value);
            QCOMPARE(frequency->text(QAccessible::Name), QStringLiteral("Frequency"));
            QVERIFY(waitUntil([&] { return !m_recorder->announced().isEmpty(); }));
            QCOMPARE(m_recorder->announced(), QStringList{QString::number(step.value)});
            QCOMPARE(m_recorder->events().back().parentObject, list);
            // The announcement is the list's child while it is the last.
            QCOMPARE(frequency->childCount(), 2);
            QCOMPARE(frequency->child(1)->text(QAccessible::Name), QString::number(step.value));
            QCOMPARE(frequency->indexOfChild(frequency->child(1)), 1);
        }
        QCOMPARE(m_window->linkSettings().Frequency, std::int16_t(50)); // the keys choose, as a click would
    }

    void rangeOptionsFormANamedGroup()
    {
        QAccessibleInterface *group = rangeGroup();
        QVERIFY(group);
        QAccessibleInterface *client = accessibleOf(m_window->centralWidget());
        QCOMPARE(group->parent(), client);
        QCOMPARE(client->child(client->indexOfChild(group)), group);
        QCOMPARE(group->childCount(), 4);
        const QStringList texts{"1.5g", "2g", "4g", "6g"};
        QRect options;
        for (int i = 0; i < 4; ++i) {
            QAccessibleInterface *option = group->child(i);
            QCOMPARE(option->object(), rangeOption(i + 1));
            QCOMPARE(option->role(), QAccessible::RadioButton);
            QCOMPARE(option->text(QAccessible::Name), texts[i]);
            QCOMPARE(option->parent(), group);
            QCOMPARE(group->indexOfChild(option), i);
            QVERIFY(option->state().checkable);
            QVERIFY(!option->state().checked);
            // Nowhere else in the tree: the client lists the group in their place.
            QCOMPARE(client->indexOfChild(option), -1);
            const QPoint centre = option->rect().center();
            QCOMPARE(client->childAt(centre.x(), centre.y()), group);
            QCOMPARE(group->childAt(centre.x(), centre.y()), option);
            options |= option->rect();
        }
        QCOMPARE(group->rect(), options);

        QCOMPARE(group->text(QAccessible::Value), kNoOptionChosen);
        group->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(rangeOption(2)->isChecked());
        QVERIFY(group->child(1)->state().checked);
        QCOMPARE(group->text(QAccessible::Value), QStringLiteral("2g"));
        QVERIFY(m_window->linkSettings().Range2g);
    }

    // In the order 1.5g, 2g, 4g, 6g and round again, whatever the layout's
    // columns; once one is chosen the choice moves with the focus.
    void arrowKeysMoveThroughTheRangeInOrder_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<bool>("fromChosen");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("to");
        QTest::newRow("down from 1.5g") << 1 << false << int(Qt::Key_Down) << 2;
        QTest::newRow("down from 2g, below which nothing lies") << 2 << false << int(Qt::Key_Down) << 3;
        QTest::newRow("right from 2g") << 2 << false << int(Qt::Key_Right) << 3;
        QTest::newRow("down from 6g goes round") << 4 << false << int(Qt::Key_Down) << 1;
        QTest::newRow("up from 1.5g goes round") << 1 << false << int(Qt::Key_Up) << 4;
        QTest::newRow("left from 4g") << 3 << false << int(Qt::Key_Left) << 2;
        QTest::newRow("down from a chosen 2g chooses 4g") << 2 << true << int(Qt::Key_Down) << 3;
        QTest::newRow("up from a chosen 1.5g chooses 6g") << 1 << true << int(Qt::Key_Up) << 4;
    }
    void arrowKeysMoveThroughTheRangeInOrder()
    {
        QFETCH(int, from);
        QFETCH(bool, fromChosen);
        QFETCH(int, key);
        QFETCH(int, to);
        rangeOption(from)->setFocus();
        if (fromChosen)
            rangeOption(from)->click();
        pressKey(key);
        QCOMPARE(QApplication::focusWidget(), rangeOption(to));
        QCOMPARE(rangeOption(to)->isChecked(), fromChosen);
        QCOMPARE(rangeOption(from)->isChecked(), false);
        QCOMPARE(rangeGroup()->text(QAccessible::Value), fromChosen ? rangeOption(to)->text() : kNoOptionChosen);
    }

    void readingsAndBarsSayTheirValues()
    {
        QAccessibleInterface *display = accessibleOf(&channels());
        QVERIFY(accessibleOf(m_window->centralWidget())->indexOfChild(display) >= 0);
        QCOMPARE(display->childCount(), 2 * kChannelCount);
        const int fullScales[kChannelCount] = {32767, 1023, 1023, 1023, 1023, 1023, 1023, 1023, 1023, 1023};
        const char *names[kChannelCount] = {"Count", "Mag X", "Mag Y", "MagZ",  "Acc X",
                                            "Acc Y", "Acc Z", "Roll",  "Pitch", "Yaw"};
        for (int k = 0; k < kChannelCount; ++k)
            m_window->showReading(k, static_cast<Reading>(fullScales[k] / 2 + k));
        const QPoint origin = channels().mapToGlobal(QPoint(0, 0));
        for (int k = 0; k < kChannelCount; ++k) {
            const int value = fullScales[k] / 2 + k;
            // The value alone: the caption beside it names the channel, and
            // a review of the line reads both.
            QAccessibleInterface *reading = display->child(readingChildIndex(k));
            QCOMPARE(reading->role(), QAccessible::StaticText);
            QCOMPARE(reading->text(QAccessible::Name), QString::number(value));
            const auto labels = reading->relations(QAccessible::Label);
            QCOMPARE(labels.size(), 1);
            QCOMPARE(labels.front().first->object(), channels().caption(k));
            QCOMPARE(channels().caption(k)->text().remove(u':'), QLatin1String(names[k]));
            QCOMPARE(reading->rect(), channels().readingRect(k).toRect().translated(origin));
            QCOMPARE(display->childAt(reading->rect().center().x(), reading->rect().center().y()), reading);
            QCOMPARE(reading->parent(), display);
            QCOMPARE(display->indexOfChild(reading), readingChildIndex(k));

            // The bar gives the reading itself, exact also where its length
            // is floored to whole twips (seven counts a twip on the Count row).
            QAccessibleInterface *bar = display->child(barChildIndex(k));
            QCOMPARE(bar->role(), QAccessible::ProgressBar);
            QCOMPARE(bar->text(QAccessible::Name), QString::fromLatin1(names[k]));
            QCOMPARE(bar->text(QAccessible::Value), QString::number(value));
            QCOMPARE(bar->rect(), channels().trackRect(k).toRect().translated(origin));
            QAccessibleValueInterface *gauge = bar->valueInterface();
            QVERIFY(gauge);
            QCOMPARE(gauge->minimumValue().toInt(), 0);
            QCOMPARE(gauge->maximumValue().toInt(), fullScales[k]);
            QCOMPARE(gauge->currentValue().toInt(), value);
        }
    }

    // A bar is a gauge whose value stays within its range, whatever the
    // reading, which its text gives in full.
    void aBarsValueStaysWithinItsRange_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("reading");
        QTest::addColumn<int>("value");
        QTest::newRow("Count within full scale") << 0 << 32767 << 32767;
        QTest::newRow("Count past full scale") << 0 << 39473 << 32767;
        QTest::newRow("Count at its highest") << 0 << 65535 << 32767;
        QTest::newRow("Mag X at full scale") << 1 << 1023 << 1023;
    }
    void aBarsValueStaysWithinItsRange()
    {
        QFETCH(int, row);
        QFETCH(int, reading);
        QFETCH(int, value);
        m_window->showReading(row, static_cast<Reading>(reading));
        QAccessibleInterface *bar = accessibleOf(&channels())->child(barChildIndex(row));
        QCOMPARE(bar->valueInterface()->currentValue().toInt(), value);
        QVERIFY(value <= bar->valueInterface()->maximumValue().toInt());
        QCOMPARE(bar->text(QAccessible::Value), QString::number(reading));
    }

    void statusLineIsAStatusBarThatAnnouncesEachStatusOnce()
    {
        auto *status = control<QLabel>("lblStatus");
        QAccessibleInterface *bar = accessibleOf(status);
        QCOMPARE(bar->role(), QAccessible::StatusBar);
        QCOMPARE(bar->text(QAccessible::Name), QStringLiteral("Waiting for connection"));
        QCOMPARE(bar->childCount(), 1);
        QCOMPARE(bar->child(0)->role(), QAccessible::Notification);
        QCOMPARE(bar->child(0)->text(QAccessible::Name), QStringLiteral("Waiting for connection"));
        QCOMPARE(bar->child(0)->parent(), bar);
        QVERIFY(m_recorder->announced().isEmpty());

        // A status that gives way at once to another is not announced: only
        // the one that holds is. A run sets "Receiving data!" on every frame:
        // it is announced once.
        m_window->setStatus(kStatusConnecting);
        m_window->setStatus(kStatusReceiving);
        m_window->setStatus(kStatusReceiving);
        QCOMPARE(bar->text(QAccessible::Name), kStatusReceiving);
        QCOMPARE(bar->child(0)->text(QAccessible::Name), kStatusReceiving);
        QVERIFY(waitUntil([&] { return !m_recorder->announced().isEmpty(); }));
        QCOMPARE(m_recorder->announced(), QStringList{kStatusReceiving});

        // Statuses that flip within a moment are announced where they settle.
        m_window->setStatus(kStatusIdling);
        m_window->setStatus(kStatusReceiving);
        m_window->setStatus(kStatusIdling);
        QVERIFY(waitUntil([&] { return m_recorder->announced().size() == 2; }));
        QCOMPARE(m_recorder->announced(), (QStringList{kStatusReceiving, kStatusIdling}));

        // The status that led to a message box is announced before the box,
        // and a screen reader that gets to it only later still hears what it said.
        m_answerer->watch([&] { return m_recorder->announced().join(u'|'); });
        m_window->setStatus(kStatusNotConnected);
        m_window->showMessage(kMessageBadPortNumber);
        m_window->setStatus(kStatusIdling);
        QCOMPARE(m_answerer->seen().back().watchedText,
                 QStringList({kStatusReceiving, kStatusIdling, kStatusNotConnected}).join(u'|'));
        const SeenEvent &notConnected = m_recorder->events().back();
        QCOMPARE(notConnected.type, QAccessible::ObjectShow);
        QAccessibleInterface *message = QAccessible::accessibleInterface(notConnected.id);
        QVERIFY(message);
        QCOMPARE(message->text(QAccessible::Name), kStatusNotConnected);
    }

    // The rows change with every frame, at line rate 524 times a second;
    // assistive technology hears of it once a second, for all rows together,
    // yet whatever it asks for is current. The statuses are each
    // announced once.
    void changeEventsFollowPeopleNotFrames()
    {
        SimulatedUnit unit({QStringLiteral("--line-rate")});
        QVERIFY2(unit.isReady(), qPrintable(unit.errorOutput()));
        chooseFrequency(QStringLiteral("250"));
        constexpr std::size_t kFrames = 1500; // about three seconds
        qint64 lastFrameAtMs = 0;
        m_frames.onFrame([&](const ReceivedFrame &) {
            ++m_framesShown;
            lastFrameAtMs = m_recorder->nowMs();
        });
        m_recorder->clear();
        QVERIFY2(runThrough(*m_window,
                            {{[&] { return framesShownAtLeast(kFrames / 2); }, [&] { verifyChannelsCurrent(); }},
                             {[&] { return framesShownAtLeast(kFrames); }, [&] { verifyChannelsCurrent(); }}},
                            kHangGuard),
                 qPrintable(runReport()));
        QVERIFY(!QTest::currentTestFailed());

        // The last values are told too: a change event follows the last frame.
        const QObject *display = &channels();
        QVERIFY(waitUntil([&] {
            return !m_recorder->from(display).empty() && m_recorder->from(display).back().atMs >= lastFrameAtMs;
        })); // due within a second
        verifyChannelsCurrent();

        const std::vector<SeenEvent> rows = m_recorder->from(display);
        const qint64 spanMs = rows.back().atMs - rows.front().atMs;
        // Rounds at least the pacing apart (give or take the clock's rounding
        // to whole milliseconds), each a name change for at most every
        // reading; nothing from the bars.
        const qint64 rounds = (spanMs + 2) / kPacingMs + 1;
        QVERIFY2(
            qint64(rows.size()) <= rounds * kChannelCount,
            qPrintable(
                QStringLiteral("%1 events in %2 ms for %3 frames").arg(rows.size()).arg(spanMs).arg(m_framesShown)));
        for (const SeenEvent &event : rows) {
            QCOMPARE(event.type, QAccessible::NameChanged);
            QCOMPARE(event.role, QAccessible::StaticText);
        }
        // "Please wait" only if the unit took a moment to answer.
        QVERIFY(waitUntil([&] { return m_recorder->announced().endsWith(kStatusIdling); }));
        QStringList announced = m_recorder->announced();
        if (announced.first() == kStatusConnecting)
            announced.removeFirst();
        QCOMPARE(announced, (QStringList{kStatusReceiving, kStatusIdling}));
    }

    // The rows as one list after the range options, for hearing the current
    // readings on demand: each move gives the focus to an item named with
    // its reading as it is then, told of its name first.
    void theReadingsListGivesEachChannelsCurrentReading()
    {
        rangeOption(4)->setFocus();
        pressKey(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), readings());
        QAccessibleInterface *list = accessibleOf(readings());
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Readings"));
        QVERIFY(list->state().focusable);
        QCOMPARE(list->childCount(), kChannelCount);
        QVERIFY(waitUntil([&] { return !m_recorder->events().empty(); })); // after the toolkit's own focus event
        verifyFocusedItem(0);

        const struct {
            int key;
            int row;
        } moves[] = {{Qt::Key_Down, 1}, {Qt::Key_Down, 2}, {Qt::Key_Up, 1},  {Qt::Key_End, 9},
                     {Qt::Key_Home, 0}, {Qt::Key_Up, 0},   {Qt::Key_Down, 1}};
        int reading = 500;
        for (const auto &move : moves) {
            const bool itMoves = move.row != readings()->currentRow();
            m_window->showReading(move.row, static_cast<Reading>(++reading)); // since the item was last spoken
            m_recorder->clear();
            pressKey(move.key);
            if (itMoves)
                verifyFocusedItem(move.row);
            else
                QVERIFY(m_recorder->events().empty()); // at its end: nowhere to move
            QCOMPARE(list->child(move.row)->text(QAccessible::Name),
                     channels().channelName(move.row) + u' ' + QString::number(reading));
        }

        // Tab goes on round to the buttons.
        pressKey(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), start());
    }

    // Drawn only as a frame around the rows: the rows, and every change
    // during a run, lie inside it where it is not; and left out of a review
    // of the screen, which reads the captions, readings and bars.
    void theReadingsListIsOnlyAFocusFrameAroundTheRows()
    {
        const QRegion frame = readings()->mask().translated(readings()->pos());
        QVERIFY(!frame.isEmpty());
        for (int k = 0; k < kChannelCount; ++k) {
            const QRect caption = channels().caption(k)->geometry();
            const QRect reading = channels().readingRect(k).toAlignedRect().translated(channels().pos());
            const QRect track = channels().trackRect(k).toAlignedRect().translated(channels().pos());
            QVERIFY(!frame.intersects(caption));
            QVERIFY(!frame.intersects(reading));
            QVERIFY(!frame.intersects(track));
            QVERIFY(readings()->geometry().contains(caption | reading | track));
            QAccessibleInterface *item = accessibleOf(readings())->child(k);
            QCOMPARE(item->role(), QAccessible::ListItem);
            QVERIFY(item->state().invisible);
            QCOMPARE(
                item->rect().top(),
                (caption | reading | track).translated(m_window->centralWidget()->mapToGlobal(QPoint(0, 0))).top());
        }

        const QRect box = readings()->geometry();
        const QImage unfocused = m_window->centralWidget()->grab(box).toImage();
        rangeOption(4)->setFocus();
        pressKey(Qt::Key_Tab); // a focus frame shows where the keyboard took the focus
        QCOMPARE(QApplication::focusWidget(), readings());
        const QImage focused = m_window->centralWidget()->grab(box).toImage();
        QVERIFY(focused != unfocused);
        const QRect inside = QRect(QPoint(0, 0), box.size()).adjusted(4, 4, -4, -4);
        QCOMPARE(focused.copy(inside), unfocused.copy(inside));
    }

    // Focus moves from the button that was pressed to the one that can be
    // pressed next, whichever key pressed it; Enter presses a focused button.
    void keysOnTheButtonsStartAndStop_data()
    {
        addEnterKeyRows();
        QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier);
    }
    void keysOnTheButtonsStartAndStop()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        SimulatedUnit unit;
        QVERIFY2(unit.isReady(), qPrintable(unit.errorOutput()));
        QCOMPARE(QApplication::focusWidget(), start());
        const auto keyboardModifiers = Qt::KeyboardModifiers(modifiers);
        QVERIFY2(runThrough(*m_window,
                            {{[&] { return framesShownAtLeast(3); },
                              [&] {
                                  QCOMPARE(QApplication::focusWidget(), stop());
                                  pressKey(key, keyboardModifiers);
                                  QVERIFY(m_window->breakRequested());
                              }}},
                            kHangGuard, [&] { pressKey(key, keyboardModifiers); }),
                 qPrintable(runReport()));
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY(unit.waitForCommand(0x20));
        QCOMPARE(unit.commandsReceived().count('\x23'), 1);
        // Where the focus is in the window, which the "Unit Stopped" box had meanwhile.
        QCOMPARE(m_window->focusWidget(), start());
        QCOMPARE(m_answerer->texts(), QStringList{kMessageStopped});
    }

    // A held Enter repeats; the repeats reach Stop, which has the focus by then.
    void aHeldEnterPressesStartOnce()
    {
        SimulatedUnit unit;
        QVERIFY2(unit.isReady(), qPrintable(unit.errorOutput()));
        QVERIFY2(runThrough(*m_window,
                            {{[&] { return framesShownAtLeast(2); },
                              [&] {
                                  QCOMPARE(QApplication::focusWidget(), stop());
                                  for (int i = 0; i < 5; ++i)
                                      pressKey(Qt::Key_Return, Qt::NoModifier, true);
                                  QVERIFY(!m_window->breakRequested());
                              }},
                             {[&] { return framesShownAtLeast(4); }, [&] { pressKey(Qt::Key_Return); }}},
                            kHangGuard, [&] { pressKey(Qt::Key_Return); }),
                 qPrintable(runReport()));
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY(unit.waitForCommand(0x20));
        QCOMPARE(unit.commandsReceived().count('\x23'), 1);
    }

    // The settings keep the focus: a user there is not taken away from them.
    void focusInTheSettingsStaysThere()
    {
        SimulatedUnit unit;
        QVERIFY2(unit.isReady(), qPrintable(unit.errorOutput()));
        auto *port = control<QLineEdit>("txtComPort");
        port->setFocus();
        QVERIFY2(
            runThrough(*m_window,
                       {{[&] { return framesShownAtLeast(2); }, [&] { QCOMPARE(QApplication::focusWidget(), port); }}},
                       kHangGuard),
            qPrintable(runReport()));
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(m_window->focusWidget(), port);
    }

    void enterInThePortFieldStartsNothing_data() { addEnterKeyRows(); }
    void enterInThePortFieldStartsNothing()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        SimulatedUnit unit;
        QVERIFY2(unit.isReady(), qPrintable(unit.errorOutput()));
        auto *port = control<QLineEdit>("txtComPort");
        port->setFocus();
        pressKey(key, Qt::KeyboardModifiers(modifiers));
        QVERIFY(!m_window->runInProgress());
        QCOMPARE(QApplication::focusWidget(), port);
        // Had it started a run, the unit would have had its start command
        // before the one the next Start sends.
        QVERIFY2(runThrough(*m_window, {{[&] { return framesShownAtLeast(1); }}}, kHangGuard), qPrintable(runReport()));
        QVERIFY(unit.waitForCommand(0x20));
        QCOMPARE(unit.commandsReceived().count('\x23'), 1);
    }

    void focusReturnsWhereItWasAfterAbout()
    {
        auto *port = control<QLineEdit>("txtComPort");
        port->setFocus();
        // Into the menu bar by keys, as a keyboard user reaches About.
        QTest::keyClick(m_window.get(), Qt::Key_Alt);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(m_window->menuBar()));
        m_window->findChild<QAction *>(QStringLiteral("About_Menu"))->trigger();
        QTRY_VERIFY(QApplication::activeWindow() && QApplication::activeWindow() != m_window.get());
        QPointer<QWidget> about = QApplication::activeWindow();
        QTest::keyClick(about, Qt::Key_Escape);
        QTRY_VERIFY(!about);
        QTRY_VERIFY(QApplication::activeWindow() == m_window.get());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(port));
    }
};

QTEST_MAIN(AccessibilityTest)
#include "test_accessibility.moc"
