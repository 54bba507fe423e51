#include "look/ChoiceList.h"

#include "look/AccessibleEvents.h"
#include "look/AccessibleFactory.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>

namespace vantrel {

namespace {

// Its text, what it shows, is the choice: a screen reader takes a drop-down
// list's value from there when the focus comes to it.
class ChoiceListAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ChoiceListAccessible(ChoiceList *list) : QAccessibleWidget(list, QAccessible::ComboBox) {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return list()->accessibleName();
        case QAccessible::Value:
            return list()->currentText();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QList<QPair<QAccessibleInterface *, QAccessible::Relation>> relations(QAccessible::Relation match) const override
    {
        match.setFlag(QAccessible::Label, false);
        return QAccessibleWidget::relations(match);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = list()->view()->isVisible();
        return state;
    }

    // The pop-up list, as the toolkit's own drop-down list holds it; then
    // the last choice announced, once there is one.
    int childCount() const override { return list()->lastChoiceAnnounced() ? 2 : 1; }
    QAccessibleInterface *child(int index) const override
    {
        if (index == 0)
            return QAccessible::queryAccessibleInterface(list()->view());
        return index == 1 ? list()->lastChoiceAnnounced() : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child)
            return -1;
        if (child->object() == list()->view())
            return 0;
        return child == list()->lastChoiceAnnounced() ? 1 : -1;
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString &actionName) override
    {
        if (actionName == showMenuAction() || (actionName == pressAction() && !list()->view()->isVisible()))
            list()->showPopup();
        else if (actionName == pressAction())
            list()->hidePopup();
    }

    // Read only, and one line: the choice.
    QString text(int startOffset, int endOffset) const override
    {
        return list()->currentText().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(list()->currentText().size()); }
    void selection(int, int *startOffset, int *endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    ChoiceList *list() const { return static_cast<ChoiceList *>(widget()); }
};

} // namespace

ChoiceList::ChoiceList(QWidget *parent) : QComboBox(parent), m_choices(this)
{
    installAccessibleFactoryOnce<&accessibleFor<ChoiceList, ChoiceListAccessible>>();
    connect(this, &QComboBox::currentIndexChanged, this, &ChoiceList::onChoiceChanged);
}

QAccessibleInterface *ChoiceList::lastChoiceAnnounced() const
{
    return m_choices.newest();
}

void ChoiceList::onChoiceChanged()
{
    // The open list's items are spoken as they are reached, and a choice made
    // elsewhere (a list being filled, another control) has nobody to hear it.
    if (!hasFocus() || view()->isVisible() || !accessibleEventsWanted())
        return;
    // After the toolkit's value change, which a screen reader answers by
    // speaking the list's name and state: the choice is heard last.
    QMetaObject::invokeMethod(this, &ChoiceList::announceChoice, Qt::QueuedConnection);
}

void ChoiceList::announceChoice()
{
    m_choices.say(currentText());
}

} // namespace vantrel
