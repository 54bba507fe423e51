/*
 * Hands each event first to the one observer the whole program shares, if set, then to Qt.
 */
#include "look/AccessibleEvents.h"

#include <QAccessible>

namespace vantrel {

namespace {

AccessibleEventObserver &observer()
{
    // Built on first use, so it is ready however early a caller comes.
    static AccessibleEventObserver current;
    return current;
}

} // namespace

bool accessibleEventsWanted()
{
    return QAccessible::isActive() || observer();
}

void sendAccessibleEvent(QAccessibleEvent &event)
{
    if (observer())
        observer()(event);
    QAccessible::updateAccessibility(&event);
}

void setAccessibleEventObserver(AccessibleEventObserver newObserver)
{
    observer() = std::move(newObserver);
}

} // namespace vantrel
