#include "app/widgets/ChannelDisplayAccessible.h"

#include "app/widgets/ChannelDisplay.h"
#include "look/AccessibleFactory.h"
#include "look/AccessibleParts.h"
#include "look/WidgetPartAccessible.h"

#include <QAccessibleWidget>
#include <QLabel>

#include <algorithm>
#include <utility>

namespace vantrel {

namespace {

constexpr int kChildCount = 2 * kChannelCount;

// A reading or a bar: no object of its own, it lives in the display's model.
class ChannelPartAccessible : public WidgetPartAccessible {
public:
    ChannelPartAccessible(ChannelDisplay *display, int row) : WidgetPartAccessible(display), m_row(row) {}

protected:
    [[nodiscard]] ChannelDisplay *display() const { return static_cast<ChannelDisplay *>(widget()); }

    int m_row;
};

class ChannelReadingAccessible : public ChannelPartAccessible {
public:
    using ChannelPartAccessible::ChannelPartAccessible;

    QAccessible::Role role() const override { return QAccessible::StaticText; }

    // Only the value: the caption beside it already says the channel, and a
    // screen reader reviewing the line reads both.
    QString text(QAccessible::Text t) const override
    {
        if (!display() || t != QAccessible::Name)
            return {};
        return display()->readingText(m_row);
    }

    QList<std::pair<QAccessibleInterface *, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override
    {
        QLabel *caption = display() ? display()->caption(m_row) : nullptr;
        if (!caption || !(match & QAccessible::Label))
            return {};
        return {{QAccessible::queryAccessibleInterface(caption), QAccessible::Label}};
    }

protected:
    QRectF partRect() const override { return display()->readingRect(m_row); }
};

class ChannelBarAccessible : public ChannelPartAccessible, public QAccessibleValueInterface {
public:
    using ChannelPartAccessible::ChannelPartAccessible;

    QAccessible::Role role() const override { return QAccessible::ProgressBar; }

    QString text(QAccessible::Text t) const override
    {
        if (!display())
            return {};
        switch (t) {
        case QAccessible::Name:
            return display()->channelName(m_row);
        case QAccessible::Value:
            // The reading itself: a share of full scale would say nothing of
            // it, and nothing at all on the Count row.
            return display()->readingText(m_row);
        default:
            return {};
        }
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return nullptr;
    }

    // The reading the bar stands for, rather than its length, which is floored
    // to whole twips (a step of about seven counts on the Count row).
    // Within the bar's range, as a gauge's value must be: a count beyond full
    // scale would be spoken as a share above a hundred percent.
    QVariant currentValue() const override
    {
        return display() ? std::clamp(display()->readingText(m_row).toInt(), 0, display()->fullScale(m_row))
                         : QVariant();
    }
    void setCurrentValue(const QVariant &) override {} // shows readings; nobody sets them here
    QVariant maximumValue() const override { return display() ? display()->fullScale(m_row) : QVariant(); }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

protected:
    // The gauge: its track, and the bar where it runs past the track.
    QRectF partRect() const override { return display()->trackRect(m_row).united(display()->barRect(m_row)); }
};

class ChannelDisplayAccessible : public QAccessibleWidget {
public:
    explicit ChannelDisplayAccessible(ChannelDisplay *display)
        : QAccessibleWidget(display, QAccessible::Grouping), m_children(kChildCount, [display](int index) {
              const int row = index / 2;
              return index == readingChildIndex(row)
                         ? static_cast<QAccessibleInterface *>(new ChannelReadingAccessible(display, row))
                         : new ChannelBarAccessible(display, row);
          })
    {
    }

    int childCount() const override { return m_children.count(); }
    QAccessibleInterface *child(int index) const override { return m_children.at(index); }
    int indexOfChild(const QAccessibleInterface *child) const override { return m_children.indexOf(child); }

private:
    AccessibleParts m_children;
};

} // namespace

QAccessibleInterface *channelDisplayAccessibleFactory(const QString &className, QObject *object)
{
    return accessibleFor<ChannelDisplay, ChannelDisplayAccessible>(className, object);
}

} // namespace vantrel
