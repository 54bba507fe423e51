#include "app/widgets/StatusLine.h"

#include "look/AccessibleEvents.h"
#include "look/AccessibleFactory.h"
#include "look/WidgetPartAccessible.h"

#include <QAccessibleWidget>
#include <QHelpEvent>
#include <QToolTip>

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
        return index == 0 ? statusLine()->currentMessage() : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child && child == statusLine()->currentMessage() ? 0 : -1;
    }

private:
    StatusLine *statusLine() const { return static_cast<StatusLine *>(widget()); }
};

// One status as it was announced, where the line shows it.
class StatusMessageAccessible : public WidgetPartAccessible {
public:
    StatusMessageAccessible(StatusLine *line, const QString &text) : WidgetPartAccessible(line), m_text(text) {}

    QAccessible::Role role() const override { return QAccessible::Notification; }
    QString text(QAccessible::Text t) const override { return t == QAccessible::Name ? m_text : QString(); }

protected:
    QRectF partRect() const override { return widget()->rect(); }

private:
    QString m_text;
};

} // namespace

StatusLine::StatusLine(QWidget *parent) : QLabel(parent)
{
    installAccessibleFactoryOnce<&accessibleFor<StatusLine, StatusLineAccessible>>();
}

StatusLine::~StatusLine()
{
    for (const QAccessible::Id id : m_messages)
        QAccessible::deleteAccessibleInterface(id);
}

void StatusLine::announce()
{
    if (!accessibleEventsWanted())
        return; // nobody to hear it; the next request makes the message
    addMessage();
    // The message appears: what a screen reader speaks a notification for.
    QAccessibleEvent event(currentMessage(), QAccessible::ObjectShow);
    sendAccessibleEvent(event);
}

QAccessibleInterface *StatusLine::currentMessage()
{
    QAccessibleInterface *newest = m_messages.empty() ? nullptr : QAccessible::accessibleInterface(m_messages.back());
    if (!newest || newest->text(QAccessible::Name) != text())
        addMessage();
    return QAccessible::accessibleInterface(m_messages.back());
}

void StatusLine::addMessage()
{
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
    QToolTip::showText(help->globalPos(), m_details(), this, rect());
    return true;
}

} // namespace vantrel
