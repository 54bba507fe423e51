/*
 * Supplies the chart's accessible object, whose description is fetched from the widget when asked
 * for, and tells assistive technology when that description has changed.
 */
#include "history/ChartAccessible.h"

#include "history/ChartWidget.h"
#include "look/AccessibleEvents.h"
#include "look/AccessibleFactory.h"

#include <QAccessibleWidget>

namespace vantrel::history {

namespace {

class ChartAccessible : public QAccessibleWidget {
public:
    explicit ChartAccessible(ChartWidget *chart) : QAccessibleWidget(chart, QAccessible::Chart) {}

    QString text(QAccessible::Text t) const override
    {
        // Just the description is special; the name and the other texts come from the widget's own
        // properties.
        if (t == QAccessible::Description)
            return static_cast<const ChartWidget *>(widget())->accessibleSummary();
        return QAccessibleWidget::text(t);
    }
};

} // namespace

void installChartAccessible()
{
    installAccessibleFactoryOnce<&accessibleFor<ChartWidget, ChartAccessible>>();
}

void descriptionChanged(QWidget *chart)
{
    // Leaves early so that view changes cost next to nothing while nobody listens.
    if (!accessibleEventsWanted())
        return;
    QAccessibleEvent event(chart, QAccessible::DescriptionChanged);
    sendAccessibleEvent(event);
}

} // namespace vantrel::history
