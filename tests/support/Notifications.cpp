/*
 * Reads notification texts through Qt's accessibility interfaces, either from one show event or
 * from the widgets inside a window.
 */
#include "tests/support/Notifications.h"

#include <QAccessible>
#include <QWidget>

namespace vantrel::test {

QString notificationShown(QAccessibleEvent &event, const QString &source)
{
    if (event.type() != QAccessible::ObjectShow)
        return {};
    QAccessibleInterface *shown = event.accessibleInterface();
    if (!shown || shown->role() != QAccessible::Notification)
        return {};
    // A notification of its own, or a part of the widget that tells it.
    QAccessibleInterface *parent = shown->parent();
    // A part may have no QObject of its own; its parent's then supplies the name to compare.
    const QObject *teller = shown->object() ? shown->object() : parent ? parent->object() : nullptr;
    return teller && teller->objectName() == source ? shown->text(QAccessible::Name) : QString();
}

QStringList notificationsShownWith(const QWidget &window)
{
    QStringList shown;
    // findChildren() searches all levels but leaves out the window itself. Hidden widgets are
    // skipped, so a window not yet shown gives an empty list.
    for (QWidget *widget : window.findChildren<QWidget *>()) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        if (widget->isVisible() && accessible && accessible->role() == QAccessible::Notification)
            shown << accessible->text(QAccessible::Name);
    }
    return shown;
}

} // namespace vantrel::test
