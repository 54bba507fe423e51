#pragma once

// A part of a widget that has no object of its own (a reading, a bar, an
// announced status), as assistive technology sees it: read-only, a leaf, and
// where the widget draws it.

#include <QAccessible>
#include <QAccessibleInterface>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <QWindow>

namespace vantrel {

class WidgetPartAccessible : public QAccessibleInterface {
public:
    explicit WidgetPartAccessible(QWidget *widget) : m_widget(widget) {}

    bool isValid() const override { return !m_widget.isNull(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_widget ? m_widget->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_widget); }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override
    {
        if (!m_widget)
            return {};
        // Only what is on screen: an over-long bar ends at the window's edge.
        const QRect local = partRect().toAlignedRect().intersected(m_widget->rect());
        return local.translated(m_widget->mapToGlobal(QPoint(0, 0)));
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.readOnly = true;
        state.invisible = !m_widget || !m_widget->isVisible();
        return state;
    }

protected:
    [[nodiscard]] QWidget *widget() const { return m_widget; }
    // Where the part is drawn, in the widget's own coordinates; asked only
    // while the widget is there.
    [[nodiscard]] virtual QRectF partRect() const = 0;

private:
    QPointer<QWidget> m_widget;
};

} // namespace vantrel
