/*
 * An event filter on the radio buttons sees their arrow keys before the buttons do and hands them
 * to moveFrom, which shifts the focus, and the choice with it once there is one, among the options
 * still alive. Options are held as guarded pointers that turn null when a button is destroyed, and
 * `of` finds a group through the object tree.
 */
#include "app/widgets/OptionGroup.h"

#include "app/widgets/OptionGroupAccessible.h"
#include "look/AccessibleFactory.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QRadioButton>

#include <algorithm>

namespace vantrel {

OptionGroup::OptionGroup(const QString &name, const std::vector<QRadioButton *> &options, QWidget *container)
    : QObject(container), m_name(name), m_options(options.begin(), options.end())
{
    installAccessibleFactoryOnce<&optionGroupAccessibleFactory>();

    setObjectName(name);
    for (QRadioButton *option : options)
        option->installEventFilter(this);
}

QWidget *OptionGroup::container() const
{
    return static_cast<QWidget *>(parent());
}

std::vector<QRadioButton *> OptionGroup::options() const
{
    std::vector<QRadioButton *> alive;
    for (const QPointer<QRadioButton> &option : m_options)
        if (option)
            alive.push_back(option);
    return alive;
}

bool OptionGroup::contains(const QObject *object) const
{
    // Without the null check, a null object would match the entry of a destroyed option.
    return object && std::any_of(m_options.begin(), m_options.end(),
                                 [object](const QPointer<QRadioButton> &option) { return option == object; });
}

QRadioButton *OptionGroup::chosen() const
{
    for (const QPointer<QRadioButton> &option : m_options)
        if (option && option->isChecked())
            return option;
    return nullptr;
}

OptionGroup *OptionGroup::of(const QObject *containerOrOption)
{
    if (!containerOrOption)
        return nullptr;
    if (auto *group = containerOrOption->findChild<OptionGroup *>(QString(), Qt::FindDirectChildrenOnly))
        return group;
    const QObject *container = containerOrOption->parent();
    if (!container)
        return nullptr;
    auto *group = container->findChild<OptionGroup *>(QString(), Qt::FindDirectChildrenOnly);
    // An option's group is its sibling, but so may be controls outside the group, hence the
    // membership check.
    return group && group->contains(containerOrOption) ? group : nullptr;
}

bool OptionGroup::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<const QKeyEvent *>(event);
    // Arrow keys may carry the keypad modifier, so that one is let through.
    if (key->modifiers() & ~Qt::KeypadModifier)
        return false; // Shift, Ctrl, Alt with an arrow mean something else
    switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
        moveFrom(static_cast<QAbstractButton *>(watched), -1);
        // Consumed even when no other option can take the focus, so the button's own arrow
        // handling does not run as well.
        return true;
    case Qt::Key_Down:
    case Qt::Key_Right:
        moveFrom(static_cast<QAbstractButton *>(watched), +1);
        return true;
    default:
        return false;
    }
}

void OptionGroup::moveFrom(QAbstractButton *from, int step)
{
    const std::vector<QRadioButton *> all = options();
    const auto at = std::find(all.begin(), all.end(), from);
    if (at == all.end())
        return;
    const auto count = static_cast<std::ptrdiff_t>(all.size());
    const std::ptrdiff_t position = at - all.begin();
    // The next option that can take the focus, going round; never the one we are on.
    for (std::ptrdiff_t distance = 1; distance < count; ++distance) {
        // The % operator keeps the dividend's sign, so count is added before the second one: with
        // three options, Up from position 0 gives -1, then 2.
        const std::ptrdiff_t index = ((position + step * distance) % count + count) % count;
        QRadioButton *candidate = all[static_cast<std::size_t>(index)];
        if (!candidate->isEnabled() || candidate->isHidden())
            continue;
        // Uses click() rather than setChecked(), so that clicked() is emitted as for a user's
        // choice.
        if (from->isChecked())
            candidate->click();
        candidate->setFocus(step < 0 ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        return;
    }
}

} // namespace vantrel
