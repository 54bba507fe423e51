/*
 * Shows the label to assistive technology as a status bar with one child, the current message. An
 * announcement and a request for that child both end in currentMessage(), which makes a new
 * message when the newest does not match the label's text. Messages are registered by hand and
 * their ids kept oldest first, so this code also has to delete them. Set the label's text before
 * announcing, since a message copies it.
 */
#include "app/StatusLine.h"

#include "app/AccessibleEvents.h"

#include <QAccessibleWidget>
#include <QHelpEvent>
#include <QPointer>
#include <QToolTip>
#include <QWindow>

namespace vantrel {

namespace {

// Announced messages a screen reader may still be about to ask for.
constexpr std::size_t kKeptMessages = 4;

// The window's status bar: named with the status, described by the details,
// holding the current message.
class StatusLineAccessible : public QAccessibleWidget {
public:
    explicit StatusLineAccessible(StatusLine *line) : QAccessibleWidget(line, QAccessible::StatusBar) {}

    QString text(QAccessible::Text kind) const override
    {
        const StatusLine *line = statusLine();
        switch (kind) {
        case QAccessible::Name: return line->accessibleName().isEmpty() ? line->text() : line->accessibleName();
        case QAccessible::Description: return line->details();
        default: return QAccessibleWidget::text(kind);
        }
    }

    int childCount() const override { return 1; }
    QAccessibleInterface *child(int index) const override
    {
        // Asking for the child may create it, as when a status was set while nobody was listening.
        return index == 0 ? statusLine()->currentMessage() : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // Older messages still name the line as their parent but give -1 here: only the current
        // one is its child.
        return child && child == statusLine()->currentMessage() ? 0 : -1;
    }

private:
    StatusLine *statusLine() const { return static_cast<StatusLine *>(widget()); }
};

// One status as it was announced, where the line shows it.
class StatusMessageAccessible : public QAccessibleInterface {
public:
    // The text is copied, so a message still reads as it was announced after the label has moved
    // on.
    StatusMessageAccessible(StatusLine *line, const QString &text) : m_line(line), m_text(text) {}

    // The pointer clears itself when the label is destroyed; from then on the message is invalid
    // and its rectangle and window are empty.
    bool isValid() const override { return !m_line.isNull(); }
    QObject *object() const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QString text(QAccessible::Text t) const override { return t == QAccessible::Name ? m_text : QString(); }
    void setText(QAccessible::Text, const QString &) override {}

    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.readOnly = true;
        state.invisible = !m_line || !m_line->isVisible();
        return state;
    }

    QRect rect() const override { return m_line ? QRect(m_line->mapToGlobal(QPoint(0, 0)), m_line->size()) : QRect(); }
    QWindow *window() const override { return m_line ? m_line->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_line); }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }

private:
    QPointer<StatusLine> m_line;
    QString m_text;
};

} // namespace

StatusLine::StatusLine(QWidget *parent) : QLabel(parent)
{
    // A static local is initialised once, so the first line made installs the factory for all
    // later ones.
    static const bool accessibilityInstalled = [] {
        QAccessible::installFactory(&statusLineAccessibleFactory);
        return true;
    }();
    Q_UNUSED(accessibilityInstalled)
}

StatusLine::~StatusLine()
{
    // The messages have no QObject whose destruction would remove them from Qt's registry, so they
    // are removed here by id.
    for (const QAccessible::Id id : m_messages)
        QAccessible::deleteAccessibleInterface(id);
}

void StatusLine::announce()
{
    if (!accessibleEventsWanted())
        return; // nobody to hear it; the next request makes the message
    // Added even when the text is unchanged, so the same status announced twice is two messages
    // and two events.
    addMessage();
    // The message appears: what a screen reader speaks a notification for.
    QAccessibleEvent event(currentMessage(), QAccessible::ObjectShow);
    sendAccessibleEvent(event);
}

QAccessibleInterface *StatusLine::currentMessage()
{
    QAccessibleInterface *newest = m_messages.empty() ? nullptr : QAccessible::accessibleInterface(m_messages.back());
    // With "Unit Idling..." newest and the label now at "Receiving data!", a message is added;
    // while the two agree, the same one is returned on every request.
    if (!newest || newest->text(QAccessible::Name) != text())
        addMessage();
    return QAccessible::accessibleInterface(m_messages.back());
}

void StatusLine::addMessage()
{
    // Registering hands the object to Qt, and only its id is kept. The newest goes in at the back
    // and the oldest leaves from the front: a fifth message removes the first, never the one just
    // added.
    m_messages.push_back(QAccessible::registerAccessibleInterface(new StatusMessageAccessible(this, text())));
    while (m_messages.size() > kKeptMessages) {
        QAccessible::deleteAccessibleInterface(m_messages.front());
        m_messages.pop_front();
    }
}

bool StatusLine::event(QEvent *event)
{
    if (event->type() != QEvent::ToolTip || !m_details)
        return QLabel::event(event);
    const auto *help = static_cast<QHelpEvent *>(event);
    // The text is made at this moment, and the tip goes when the pointer leaves the label's
    // rectangle.
    QToolTip::showText(help->globalPos(), m_details(), this, rect());
    return true;
}

QAccessibleInterface *statusLineAccessibleFactory(const QString &className, QObject *object)
{
    // Qt may ask with the names of base classes too, so only this class's own name is answered;
    // null leaves the object to other factories.
    if (className == QLatin1String(StatusLine::staticMetaObject.className()))
        if (auto *line = qobject_cast<StatusLine *>(object))
            return new StatusLineAccessible(line);
    return nullptr;
}

} // namespace vantrel
