#pragma once

// What the program announces, as a screen reader hears it: a notification
// shown, told by a widget of its own or as a part of one.

#include <QString>
#include <QStringList>

class QAccessibleEvent;
class QWidget;

namespace vantrel::test {

// The text of the notification `event` shows, if the widget named `source`
// tells it (the notification itself or its part); empty otherwise.
[[nodiscard]] QString notificationShown(QAccessibleEvent &event, const QString &source);

// What the toolkit itself announces as `window` is shown: it tells
// assistive technology of every widget that appears with it, and a screen
// reader speaks each of them that is a notification. (Offscreen the toolkit
// sends these events nowhere, so they are read off the widgets.)
[[nodiscard]] QStringList notificationsShownWith(const QWidget &window);

} // namespace vantrel::test
