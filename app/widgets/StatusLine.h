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
// focus. A status is announced once it has held for a moment: one that gives
// way within milliseconds (connecting to a unit that answers at once) would
// otherwise be spoken in full, seconds of speech, before the one that
// replaced it. Each message keeps its own text, so a screen reader slow to
// get to an announcement still hears what it said.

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

    // The line shows a new status: announce it, once, if it holds.
    void announce();
    // Announce now a status still waiting to show that it holds: something
    // else is about to be spoken (a message box) and it must come first.
    void announcePending();
    // The message for what the line shows now; made on first request.
    [[nodiscard]] QAccessibleInterface *currentMessage();

protected:
    bool event(QEvent *event) override;

private:
    void showDetails();
    void announceHeld();

    std::function<QString()> m_details;
    Announcements m_messages;
    QTimer m_toolTipRefresh;
    QPoint m_toolTipAt;
    QString m_toolTipShown; // what this line last put in the tool tip
    QTimer m_holding;
    QString m_announced; // the status last announced
};

} // namespace vantrel
