#pragma once

// A line of text whose every new notice a screen reader speaks, as it
// speaks a notification, whatever has the focus: what the user must hear of
// without a modal box, which would hold the run going on meanwhile. Each
// notice is announced once, as it appears; the line itself is no
// notification, so that it is not spoken again each time its window opens.

#include "look/Announcements.h"

#include <QLabel>

namespace vantrel::history {

class NoticeLabel : public QLabel {
    Q_OBJECT
public:
    explicit NoticeLabel(QWidget *parent = nullptr);

    // Shows `text` and has it spoken; an empty text hides the line.
    void showNotice(const QString &text);
    // The notification of the last notice; null before the first.
    [[nodiscard]] QAccessibleInterface *lastNoticeAnnounced() const { return m_notices.newest(); }

private:
    Announcements m_notices;
};

} // namespace vantrel::history
