#include "history/ChartAccessible.h"

#include "history/ChartWidget.h"

#include <QAccessibleInterface>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWindow>

namespace vantrel::history {

namespace {

constexpr std::size_t kKeptAnnouncements = 4;

class ChartAccessible : public QAccessibleWidget {
public:
    explicit ChartAccessible(ChartWidget *chart) : QAccessibleWidget(chart, QAccessible::Chart) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Description)
            return static_cast<const ChartWidget *>(widget())->accessibleSummary();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *chartFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String(ChartWidget::staticMetaObject.className()))
        if (auto *chart = qobject_cast<ChartWidget *>(object))
            return new ChartAccessible(chart);
    return nullptr;
}

// One thing said, where the chart is.
class AnnouncementAccessible : public QAccessibleInterface {
public:
    AnnouncementAccessible(QWidget *source, const QString &text) : m_source(source), m_text(text) {}

    bool isValid() const override { return !m_source.isNull(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_source ? m_source->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_source); }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    void setText(QAccessible::Text, const QString &) override {}
    QString text(QAccessible::Text t) const override { return t == QAccessible::Name ? m_text : QString(); }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QRect rect() const override
    {
        return m_source ? m_source->rect().translated(m_source->mapToGlobal(QPoint(0, 0))) : QRect();
    }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.readOnly = true;
        return state;
    }

private:
    QPointer<QWidget> m_source;
    QString m_text;
};

} // namespace

void installChartAccessible()
{
    static const bool installed = (QAccessible::installFactory(chartFactory), true);
    Q_UNUSED(installed)
}

void descriptionChanged(QWidget *chart)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(chart, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

Announcements::~Announcements()
{
    for (const QAccessible::Id id : m_said)
        QAccessible::deleteAccessibleInterface(id);
}

void Announcements::announce(const QString &text)
{
    if (!QAccessible::isActive() || text.isEmpty())
        return;
    m_said.push_back(QAccessible::registerAccessibleInterface(new AnnouncementAccessible(m_source, text)));
    while (m_said.size() > kKeptAnnouncements) {
        QAccessible::deleteAccessibleInterface(m_said.front());
        m_said.pop_front();
    }
    // Appearing is what a screen reader speaks a notification for.
    QAccessibleEvent event(QAccessible::accessibleInterface(m_said.back()), QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&event);
}

} // namespace vantrel::history
