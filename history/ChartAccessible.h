#pragma once

// How assistive technology meets the history chart: one object, a chart
// named "Chart", whose description summarises the span in view.

class QWidget;

namespace vantrel::history {

// For the chart's class; once a program.
void installChartAccessible();
// The summary of the view changed with its span, pause or scroll.
void descriptionChanged(QWidget *chart);

} // namespace vantrel::history
