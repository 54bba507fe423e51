#pragma once

// What the program announces, as a screen reader hears it: a notification
// shown, told by a widget of its own or as a part of one.

#include <QString>

class QAccessibleEvent;

namespace vantrel::test {

// The text of the notification `event` shows, if the widget named `source`
// tells it (the notification itself or its part); empty otherwise.
[[nodiscard]] QString notificationShown(QAccessibleEvent &event, const QString &source);

} // namespace vantrel::test
