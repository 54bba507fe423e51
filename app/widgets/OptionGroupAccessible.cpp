/*
 * Builds the accessible objects for a group of radio buttons, its container and its options,
 * through a factory that picks one by the object it is handed. The three never hold each other:
 * every link up or down goes through QAccessible::queryAccessibleInterface, which hands back the
 * one interface cached for an object, so the tree stays consistent in both directions. Child lists
 * are read afresh from the widgets and the group on each call, so an index holds only until those
 * change.
 */
#include "app/widgets/OptionGroupAccessible.h"

#include "app/widgets/OptionGroup.h"

#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QPointer>
#include <QRadioButton>
#include <QWindow>

#include <vector>

namespace vantrel {

namespace {

// The container: its children as usual, with the grouping in place of the options.
class GroupingContainerAccessible : public QAccessibleWidget {
public:
    GroupingContainerAccessible(QWidget *container, OptionGroup *group) : QAccessibleWidget(container), m_group(group)
    {
    }

    int childCount() const override { return static_cast<int>(children().size()); }

    QAccessibleInterface *child(int index) const override
    {
        // One snapshot serves both the range check and the lookup; an index outside it gives null.
        const std::vector<QAccessibleInterface *> all = children();
        return index >= 0 && index < static_cast<int>(all.size()) ? all[static_cast<std::size_t>(index)] : nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const std::vector<QAccessibleInterface *> all = children();
        // Comparing pointers works because Qt caches one interface per object, so a rebuilt list
        // holds the same pointers.
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i] == child)
                return static_cast<int>(i);
        return -1;
    }

private:
    // Walks the widget's children in order and puts the grouping where the first option stands.
    // For example, a label, two options and a button give three entries: label, grouping, button.
    std::vector<QAccessibleInterface *> children() const
    {
        std::vector<QAccessibleInterface *> result;
        bool groupListed = false;
        for (QObject *object : widget()->children()) {
            // Layouts and other non-widgets fail the cast, and a child that is a window, such as a
            // dialog, is not part of the container's content.
            auto *child = qobject_cast<QWidget *>(object);
            if (!child || child->isWindow())
                continue;
            if (m_group && m_group->contains(child)) {
                if (!groupListed)
                    result.push_back(QAccessible::queryAccessibleInterface(m_group));
                groupListed = true;
                continue;
            }
            // A child without an interface is left out, so the list has no null gaps from such
            // children.
            if (QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(child))
                result.push_back(interface);
        }
        return result;
    }

    // Turns null when the group is destroyed; the options are then listed as ordinary children.
    QPointer<OptionGroup> m_group;
};

// The grouping itself: no widget of its own, it lies where its options lie.
class OptionGroupingAccessible : public QAccessibleObject {
public:
    explicit OptionGroupingAccessible(OptionGroup *group) : QAccessibleObject(group) {}

    QAccessible::Role role() const override { return QAccessible::Grouping; }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return group()->name();
        case QAccessible::Value:
        case QAccessible::Description:
            if (const QRadioButton *chosen = group()->chosen())
                return chosen->text();
            return kNoOptionChosen;
        default:
            return {};
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.invisible = !group()->container()->isVisible();
        return state;
    }

    QRect rect() const override
    {
        // Starts as a null rectangle, which a union ignores. Options at (10,10) sized 80x20 and
        // (10,40) sized 100x20 give (10,10) sized 100x50; no options leave it null.
        QRect united;
        for (const QRadioButton *option : group()->options())
            united |= QRect(option->mapToGlobal(QPoint(0, 0)), option->size());
        return united;
    }

    QWindow *window() const override { return group()->container()->window()->windowHandle(); }
    QAccessibleInterface *parent() const override
    {
        return QAccessible::queryAccessibleInterface(group()->container());
    }
    int childCount() const override { return static_cast<int>(group()->options().size()); }

    QAccessibleInterface *child(int index) const override
    {
        const std::vector<QRadioButton *> options = group()->options();
        return index >= 0 && index < static_cast<int>(options.size())
                   ? QAccessible::queryAccessibleInterface(options[static_cast<std::size_t>(index)])
                   : nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const std::vector<QRadioButton *> options = group()->options();
        // Matches by the radio button behind the interface; a null child or a foreign one gives
        // -1.
        for (std::size_t i = 0; i < options.size(); ++i)
            if (child && child->object() == options[i])
                return static_cast<int>(i);
        return -1;
    }

private:
    OptionGroup *group() const { return static_cast<OptionGroup *>(object()); }
};

// An option of the group: a radio button as the toolkit shows one, whose parent is the grouping.
class GroupedOptionAccessible : public QAccessibleWidget {
public:
    GroupedOptionAccessible(QRadioButton *option, OptionGroup *group)
        : QAccessibleWidget(option, QAccessible::RadioButton), m_group(group)
    {
    }

    QAccessibleInterface *parent() const override
    {
        // Once the group is gone, the option falls back to its ordinary widget parent.
        return m_group ? QAccessible::queryAccessibleInterface(m_group) : QAccessibleWidget::parent();
    }

    QString text(QAccessible::Text t) const override
    {
        // A name the base class finds, such as a set accessible name, wins; the button's caption
        // only fills in for an empty one.
        const QString text = QAccessibleWidget::text(t);
        return t == QAccessible::Name && text.isEmpty() ? option()->text() : text;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = option()->isChecked();
        return state;
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        // Pressing is offered first, and only while the option is enabled.
        if (option()->isEnabled())
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString &actionName) override
    {
        // click() takes the same path as a user's click, signals included, and does nothing on a
        // disabled button.
        if (actionName == pressAction())
            option()->click();
        else
            QAccessibleWidget::doAction(actionName);
    }

private:
    QRadioButton *option() const { return static_cast<QRadioButton *>(widget()); }

    QPointer<OptionGroup> m_group;
};

} // namespace

QAccessibleInterface *optionGroupAccessibleFactory(const QString &className, QObject *object)
{
    // Qt asks with the names of the object's class and its base classes in turn, so the group is
    // recognised by name before the static cast.
    if (className == QLatin1String(OptionGroup::staticMetaObject.className()))
        return new OptionGroupingAccessible(static_cast<OptionGroup *>(object));
    OptionGroup *group = OptionGroup::of(object);
    if (!group)
        return nullptr;
    if (object == group->container())
        return new GroupingContainerAccessible(group->container(), group);
    if (auto *option = qobject_cast<QRadioButton *>(object))
        return new GroupedOptionAccessible(option, group);
    // Null lets Qt go on to other factories or base class names. A non-null result is owned by
    // Qt's cache, not by the caller.
    return nullptr;
}

} // namespace vantrel
