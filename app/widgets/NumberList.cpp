/*
 * Presents a drop-down list of numbers to assistive technology as a combo box that also has a
 * numeric value. The accessible object keeps no copy of the choice or the items: texts, value and
 * range are read from the list at each query, so they follow the list as it is filled or changed.
 * The constructor installs the factory for that object and routes index changes to a handler that
 * announces the new name.
 */
#include "app/widgets/NumberList.h"

#include "look/AccessibleEvents.h"
#include "look/AccessibleFactory.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>

#include <algorithm>
#include <vector>

namespace vantrel {

namespace {

class NumberListAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit NumberListAccessible(NumberList *list) : QAccessibleWidget(list, QAccessible::ComboBox) {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast picks the value interface's own base subobject; with two bases, a plain `this`
        // turned into `void *` could point at the wrong one. Other interface types go to the base
        // class, which would otherwise lose them.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
        case QAccessible::Value:
            // With "2.5" chosen, name and value are both "2.5". With no current text, the name
            // falls back to the accessible name and the value is empty.
            if (!list()->currentText().isEmpty())
                return list()->currentText();
            return t == QAccessible::Name ? list()->accessibleName() : QString();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = list()->view()->isVisible();
        return state;
    }

    // The pop-up list, as the toolkit's own drop-down list holds it.
    int childCount() const override { return 1; }
    QAccessibleInterface *child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(list()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child && child->object() == list()->view() ? 0 : -1;
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString &actionName) override
    {
        // Show-menu opens the list whatever its state, while press toggles it by whether the
        // pop-up is visible.
        if (actionName == showMenuAction() || (actionName == pressAction() && !list()->view()->isVisible()))
            list()->showPopup();
        else if (actionName == pressAction())
            list()->hidePopup();
    }

    // The chosen number; 0 while none is chosen.
    QVariant currentValue() const override { return list()->currentText().toDouble(); }
    void setCurrentValue(const QVariant &) override {} // chosen from the list only
    QVariant minimumValue() const override
    {
        const std::vector<double> all = numbers();
        // An empty list has no smallest element to dereference, so it reports 0. Items compare as
        // numbers: of "9" and "10" the minimum is 9, though "10" sorts first as text.
        return all.empty() ? 0.0 : *std::min_element(all.begin(), all.end());
    }
    QVariant maximumValue() const override
    {
        const std::vector<double> all = numbers();
        return all.empty() ? 0.0 : *std::max_element(all.begin(), all.end());
    }
    QVariant minimumStepSize() const override { return 0; }

private:
    NumberList *list() const { return static_cast<NumberList *>(widget()); }

    std::vector<double> numbers() const
    {
        std::vector<double> all;
        // A text that does not parse as a number counts as 0 and so can widen the reported range.
        for (int i = 0; i < list()->count(); ++i)
            all.push_back(list()->itemText(i).toDouble());
        return all;
    }
};

} // namespace

NumberList::NumberList(QWidget *parent) : QComboBox(parent)
{
    installAccessibleFactoryOnce<&accessibleFor<NumberList, NumberListAccessible>>();
    connect(this, &QComboBox::currentIndexChanged, this, &NumberList::onChoiceChanged);
}

// The toolkit's value change follows, once this returns: a reader's copy of
// the name is up to date before it speaks the list for it.
void NumberList::onChoiceChanged()
{
    if (!isVisible() || !accessibleEventsWanted())
        return; // a list being filled has nobody to hear it yet
    QAccessibleEvent event(this, QAccessible::NameChanged);
    sendAccessibleEvent(event);
}

} // namespace vantrel
