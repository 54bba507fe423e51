/*
 * Filters a button's key presses and turns a plain Enter into a click.
 */
#include "look/EnterClicksButton.h"

#include <QKeyEvent>
#include <QPushButton>

namespace vantrel {

EnterClicksButton::EnterClicksButton(QPushButton *button) : QObject(button)
{
    button->installEventFilter(this);
}

void EnterClicksButton::install(QPushButton *button)
{
    new EnterClicksButton(button);
}

bool EnterClicksButton::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<const QKeyEvent *>(event);
    // The keypad's Enter carries KeypadModifier, so that one is masked out; Ctrl+Enter goes on to
    // the button.
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || (key->modifiers() & ~Qt::KeypadModifier))
        return false;
    // The cast holds because the constructor installs the filter on a push button only.
    if (!key->isAutoRepeat())
        static_cast<QPushButton *>(watched)->click(); // a Start click returns only when its run has ended
    return true;
}

} // namespace vantrel
