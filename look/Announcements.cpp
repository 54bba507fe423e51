/*
 * Makes notifications as registered accessible interfaces and keeps their ids in a queue, oldest
 * first. say() makes one through add() and sends its event; add() also retires the oldest beyond
 * kKept.
 */
#include "look/Announcements.h"

#include "look/AccessibleEvents.h"
#include "look/WidgetPartAccessible.h"

namespace vantrel {

namespace {

// Notifications a screen reader may still be about to ask for.
constexpr std::size_t kKept = 4;

class NotificationAccessible : public WidgetPartAccessible {
public:
    NotificationAccessible(QWidget *source, const QString &text) : WidgetPartAccessible(source), m_text(text) {}

    QAccessible::Role role() const override { return QAccessible::Notification; }
    QString text(QAccessible::Text t) const override { return t == QAccessible::Name ? m_text : QString(); }

protected:
    QRectF partRect() const override { return widget()->rect(); }

private:
    QString m_text;
};

} // namespace

Announcements::~Announcements()
{
    // Qt's registry owns the interfaces, so they are deleted through it, by id.
    for (const QAccessible::Id id : m_made)
        QAccessible::deleteAccessibleInterface(id);
}

QAccessibleInterface *Announcements::add(const QString &text)
{
    m_made.push_back(QAccessible::registerAccessibleInterface(new NotificationAccessible(m_source, text)));
    // With kKept at 4, the fifth notification deletes the first; the new one is at the back and
    // survives.
    while (m_made.size() > kKept) {
        QAccessible::deleteAccessibleInterface(m_made.front());
        m_made.pop_front();
    }
    return newest();
}

void Announcements::say(const QString &text)
{
    // Asked before add(), so that with no listener nothing is made and no older notification is
    // pushed out.
    if (!accessibleEventsWanted())
        return; // nobody to hear it
    QAccessibleEvent event(add(text), QAccessible::ObjectShow);
    sendAccessibleEvent(event);
}

QAccessibleInterface *Announcements::newest() const
{
    return m_made.empty() ? nullptr : QAccessible::accessibleInterface(m_made.back());
}

} // namespace vantrel
