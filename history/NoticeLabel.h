#pragma once

// A line of text that a screen reader speaks when it appears, as it speaks a
// notification, whatever has the focus: a notice the user must hear of
// without a modal box, which would hold the run going on meanwhile.

#include <QLabel>

namespace vantrel::history {

class NoticeLabel : public QLabel {
    Q_OBJECT
public:
    explicit NoticeLabel(QWidget *parent = nullptr);

    // Shows `text` and has it spoken; an empty text hides the line.
    void showNotice(const QString &text);
};

} // namespace vantrel::history
