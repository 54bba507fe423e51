#include "app/widgets/ReadingsList.h"

#include "app/MainLayout.h"
#include "app/widgets/ChannelDisplay.h"
#include "look/AccessibleEvents.h"
#include "look/AccessibleFactory.h"
#include "look/AccessibleParts.h"
#include "look/Twips.h"
#include "look/WidgetPartAccessible.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

#include <algorithm>

namespace vantrel {

namespace {

// Wide enough for the style's focus frame, which it draws at the edge.
constexpr int kFrameWidth = 3;

class ReadingItemAccessible : public WidgetPartAccessible {
public:
    ReadingItemAccessible(ReadingsList *list, int row) : WidgetPartAccessible(list), m_row(row) {}

    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QString text(QAccessible::Text t) const override
    {
        return list() && t == QAccessible::Name ? list()->itemText(m_row) : QString();
    }
    // Not drawn as objects of their own: what shows of a row on screen is its
    // caption, reading and bar, which a screen reader's review of the screen
    // reads, so the items are left out of it.
    QAccessible::State state() const override
    {
        QAccessible::State state = WidgetPartAccessible::state();
        state.invisible = true;
        state.focusable = true;
        state.selectable = true;
        if (list() && list()->currentRow() == m_row) {
            state.selected = true;
            state.focused = list()->hasFocus();
        }
        return state;
    }

protected:
    QRectF partRect() const override { return list()->rowRect(m_row); }

private:
    [[nodiscard]] ReadingsList *list() const { return static_cast<ReadingsList *>(widget()); }

    int m_row;
};

class ReadingsListAccessible : public QAccessibleWidget {
public:
    explicit ReadingsListAccessible(ReadingsList *list)
        : QAccessibleWidget(list, QAccessible::List),
          m_children(kChannelCount, [list](int row) { return new ReadingItemAccessible(list, row); })
    {
    }

    int childCount() const override { return m_children.count(); }
    QAccessibleInterface *child(int index) const override { return m_children.at(index); }
    int indexOfChild(const QAccessibleInterface *item) const override { return m_children.indexOf(item); }
    QAccessibleInterface *focusChild() const override
    {
        return list()->hasFocus() ? child(list()->currentRow()) : nullptr;
    }

private:
    [[nodiscard]] ReadingsList *list() const { return static_cast<ReadingsList *>(widget()); }

    AccessibleParts m_children;
};

} // namespace

ReadingsList::ReadingsList(const ChannelDisplay &display, QWidget *parent) : QWidget(parent), m_display(display)
{
    installAccessibleFactoryOnce<&accessibleFor<ReadingsList, ReadingsListAccessible>>();
    setAccessibleName(QStringLiteral("Readings"));
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents); // the rows inside it are only to be seen
}

QString ReadingsList::itemText(int row) const
{
    return m_display.channelName(row) + u' ' + m_display.readingText(row);
}

QRect ReadingsList::rowRect(int row) const
{
    const layout::ChannelRow &laidOut = layout::kChannelRows.at(static_cast<std::size_t>(row));
    const double top = std::min(laidOut.readingTop, laidOut.barTop);
    const double bottom = std::max(laidOut.readingTop, laidOut.barTop) + layout::kRowHeight;
    return twipsRect(layout::kCaptionLeft - layout::kReadingsFrame.left, top - layout::kReadingsFrame.top,
                     layout::kTrackLeft + layout::kTrackWidth - layout::kCaptionLeft, bottom - top);
}

void ReadingsList::paintEvent(QPaintEvent *)
{
    if (!hasFocus())
        return;
    QStylePainter painter(this);
    QStyleOptionFocusRect frame;
    frame.initFrom(this);
    frame.backgroundColor = palette().color(QPalette::Window);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, frame);
}

void ReadingsList::resizeEvent(QResizeEvent *event)
{
    setMask(QRegion(rect()) - QRegion(rect().adjusted(kFrameWidth, kFrameWidth, -kFrameWidth, -kFrameWidth)));
    QWidget::resizeEvent(event);
}

void ReadingsList::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        moveTo(m_current - 1);
        break;
    case Qt::Key_Down:
        moveTo(m_current + 1);
        break;
    case Qt::Key_Home:
        moveTo(0);
        break;
    case Qt::Key_End:
        moveTo(kChannelCount - 1);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
}

void ReadingsList::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // After the toolkit's focus event for the list itself, which follows
    // this one: the focus ends on the item.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (hasFocus())
                tellOfCurrent();
        },
        Qt::QueuedConnection);
}

void ReadingsList::moveTo(int row)
{
    row = std::clamp(row, 0, kChannelCount - 1);
    if (row == m_current)
        return;
    m_current = row;
    tellOfCurrent();
}

// The name first: a screen reader may hold a copy of an item's name from
// an earlier visit, and speaks the item it gets the focus event for.
void ReadingsList::tellOfCurrent()
{
    if (!accessibleEventsWanted())
        return;
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(this);
    QAccessibleEvent renamed(list->child(m_current), QAccessible::NameChanged);
    sendAccessibleEvent(renamed);
    QAccessibleEvent focus(this, QAccessible::Focus);
    focus.setChild(m_current);
    sendAccessibleEvent(focus);
}

} // namespace vantrel
