#include "app/widgets/StatusLine.h"

#include "look/AccessibleEvents.h"
#include "look/AccessibleFactory.h"

#include <QAccessibleWidget>
#include <QHelpEvent>
#include <QToolTip>

namespace vantrel {

namespace {

// A person reads a tool tip of four lines in about a second.
constexpr int kToolTipRefreshMs = 1000;

// How long a status must hold to be announced: longer than a unit that
// answers at once takes to send its first frame, too short to be noticed.
constexpr std::chrono::milliseconds kHoldBeforeAnnouncing{150};

// The window's status bar: named with the status, described by the details,
// holding the current message.
class StatusLineAccessible : public QAccessibleWidget {
public:
    explicit StatusLineAccessible(StatusLine *line) : QAccessibleWidget(line, QAccessible::StatusBar) {}

    QString text(QAccessible::Text kind) const override
    {
        const StatusLine *line = statusLine();
        switch (kind) {
        case QAccessible::Name:
            return line->accessibleName().isEmpty() ? line->text() : line->accessibleName();
        case QAccessible::Description:
            return line->details();
        default:
            return QAccessibleWidget::text(kind);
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
    m_toolTipRefresh.setInterval(kToolTipRefreshMs);
    connect(&m_toolTipRefresh, &QTimer::timeout, this, [this] {
        // Gone, or another widget's now: nothing more to keep current.
        if (!QToolTip::isVisible() || QToolTip::text() != m_toolTipShown) {
            m_toolTipRefresh.stop();
            return;
        }
        showDetails();
    });

    m_holding.setSingleShot(true);
    m_holding.setInterval(kHoldBeforeAnnouncing);
    connect(&m_holding, &QTimer::timeout, this, &StatusLine::announceHeld);
}

void StatusLine::announce()
{
    if (!accessibleEventsWanted())
        return;        // while nobody listens, the next request makes the message
    m_holding.start(); // a status that replaces one still holding replaces its announcement
}

void StatusLine::announcePending()
{
    if (m_holding.isActive()) {
        m_holding.stop();
        announceHeld();
    }
}

void StatusLine::announceHeld()
{
    if (text() == m_announced)
        return; // back to what was announced last, within the moment
    m_announced = text();
    m_messages.say(text());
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
    m_toolTipAt = static_cast<QHelpEvent *>(event)->globalPos();
    showDetails();
    m_toolTipRefresh.start();
    return true;
}

void StatusLine::showDetails()
{
    m_toolTipShown = m_details();
    // Over a tool tip this line shows already, the text changes in place.
    QToolTip::showText(m_toolTipAt, m_toolTipShown, this, rect());
}

} // namespace vantrel
