#include "history/ChartAccessible.h"

#include "history/ChartWidget.h"
#include "look/AccessibleEvents.h"
#include "look/AccessibleFactory.h"
#include "look/WidgetPartAccessible.h"

#include <QAccessibleWidget>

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

// One thing said, where the chart is.
class AnnouncementAccessible : public WidgetPartAccessible {
public:
    AnnouncementAccessible(QWidget *source, const QString &text) : WidgetPartAccessible(source), m_text(text) {}

    QAccessible::Role role() const override { return QAccessible::Notification; }
    QString text(QAccessible::Text t) const override { return t == QAccessible::Name ? m_text : QString(); }

protected:
    QRectF partRect() const override { return widget()->rect(); }

private:
    QString m_text;
};

} // namespace

void installChartAccessible()
{
    installAccessibleFactoryOnce<&accessibleFor<ChartWidget, ChartAccessible>>();
}

void descriptionChanged(QWidget *chart)
{
    if (!accessibleEventsWanted())
        return;
    QAccessibleEvent event(chart, QAccessible::DescriptionChanged);
    sendAccessibleEvent(event);
}

Announcements::~Announcements()
{
    for (const QAccessible::Id id : m_said)
        QAccessible::deleteAccessibleInterface(id);
}

void Announcements::announce(const QString &text)
{
    if (!accessibleEventsWanted() || text.isEmpty())
        return;
    m_said.push_back(QAccessible::registerAccessibleInterface(new AnnouncementAccessible(m_source, text)));
    while (m_said.size() > kKeptAnnouncements) {
        QAccessible::deleteAccessibleInterface(m_said.front());
        m_said.pop_front();
    }
    // Appearing is what a screen reader speaks a notification for.
    QAccessibleEvent event(QAccessible::accessibleInterface(m_said.back()), QAccessible::ObjectShow);
    sendAccessibleEvent(event);
}

} // namespace vantrel::history
