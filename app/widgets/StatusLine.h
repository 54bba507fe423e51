#pragma once

// The window's status line: a label whose tool tip and accessible description
// give details made each time they are asked for. The details follow figures
// that change with every frame, so they are never pushed: no property is set
// and no accessibility event is sent when they change, and a screen reader
// hears nothing it did not ask for. A tool tip on the screen is made again
// once a second, the pace at which a person reads it, for as long as it shows.
//
// The status itself is announced. Assistive technology sees the line as the
// window's status bar, so a screen reader's "read the status bar" command
// finds it; the bar holds the current message, a notification, and each new
// status is announced as a new notification: a screen reader speaks one when
// it appears, and ignores text changes of a label that does not have the
// focus. Each message keeps its own text, so a status that gives way within
// milliseconds (connecting to a unit that answers at once) is still spoken as
// it was, not as whatever the line says by the time the screen reader asks.

#include "look/Announcements.h"

#include <QLabel>
#include <QPoint>
#include <QString>
#include <QTimer>

#include <functional>

class QAccessibleInterface;

namespace vantrel {

class StatusLine : public QLabel {
    Q_OBJECT
public:
    explicit StatusLine(QWidget *parent = nullptr);

    void setDetails(std::function<QString()> details) { m_details = std::move(details); }
    [[nodiscard]] QString details() const { return m_details ? m_details() : QString(); }

    // The line shows a new status: announce it, once.
    void announce();
    // The message for what the line shows now; made on first request.
    [[nodiscard]] QAccessibleInterface *currentMessage();

protected:
    bool event(QEvent *event) override;

private:
    void showDetails();

    std::function<QString()> m_details;
    Announcements m_messages;
    QTimer m_toolTipRefresh;
    QPoint m_toolTipAt;
    QString m_toolTipShown; // what this line last put in the tool tip
};


} // namespace vantrel
