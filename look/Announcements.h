#pragma once

// What a widget says to assistive technology as notifications: each one a
// read-only part named with its text, where the widget is, and announced as
// it appears, which is what a screen reader speaks a notification for. Each
// keeps its own text, so what gives way at once is still spoken as it was;
// the last few stay a little while, for a screen reader that has yet to get
// to their announcements.

#include <QAccessible>
#include <QString>

#include <deque>

class QAccessibleInterface;
class QWidget;

namespace vantrel {

class Announcements {
public:
    explicit Announcements(QWidget *source) : m_source(source) {}
    ~Announcements();
    Announcements(const Announcements &) = delete;
    Announcements &operator=(const Announcements &) = delete;

    // A new notification, made but not announced.
    QAccessibleInterface *add(const QString &text);
    // A new notification, announced; nothing while nobody listens.
    void say(const QString &text);
    // The one made last; none before the first.
    [[nodiscard]] QAccessibleInterface *newest() const;

private:
    QWidget *m_source;
    std::deque<QAccessible::Id> m_made; // the newest last
};

} // namespace vantrel
