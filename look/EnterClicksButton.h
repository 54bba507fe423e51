#pragma once

// Makes Enter (and the keypad's Enter) press a focused push button, as on
// every platform, not only Space; the toolkit does so only for a dialog's
// default buttons. One key press presses once: a held key's repeats are
// swallowed, so the Enter that pressed Start does not go on to press Stop
// when the focus moves there.

#include <QObject>

class QPushButton;

namespace vantrel {

class EnterClicksButton : public QObject {
    Q_OBJECT
public:
    // Watches `button` for as long as both live; the button owns it.
    static void install(QPushButton *button);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit EnterClicksButton(QPushButton *button);
};

} // namespace vantrel
