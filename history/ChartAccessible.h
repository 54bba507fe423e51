#pragma once

// How assistive technology meets the history chart: one object, a chart
// named "Chart", whose description summarises the span in view; and the
// cursor's readings spoken as it moves by key.

#include <QAccessible>
#include <QString>

#include <deque>

class QWidget;

namespace vantrel::history {

// For the chart's class; once a program.
void installChartAccessible();
// The summary of the view changed with its span, pause or scroll.
void descriptionChanged(QWidget *chart);

// Says a text as a notification of `source`'s, while assistive technology listens.
class Announcements {
public:
    explicit Announcements(QWidget *source) : m_source(source) {}
    ~Announcements();
    Announcements(const Announcements &) = delete;
    Announcements &operator=(const Announcements &) = delete;

    void announce(const QString &text);

private:
    QWidget *m_source;
    // The last few said, for a screen reader that asks again.
    std::deque<QAccessible::Id> m_said;
};

} // namespace vantrel::history
