#include "app/widgets/StatusLine.h"

#include "look/AccessibleFactory.h"

#include <QAccessibleWidget>
#include <QHelpEvent>
#include <QToolTip>

namespace vantrel {

namespace {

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

} // namespace

StatusLine::StatusLine(QWidget *parent) : QLabel(parent), m_messages(this)
{
    installAccessibleFactoryOnce<&accessibleFor<StatusLine, StatusLineAccessible>>();
}

void StatusLine::announce()
{
    m_messages.say(text()); // while nobody listens, the next request makes the message
}

QAccessibleInterface *StatusLine::currentMessage()
{
    QAccessibleInterface *newest = m_messages.newest();
    if (!newest || newest->text(QAccessible::Name) != text())
        return m_messages.add(text());
    return newest;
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
