/*
 * Builds the legend as plain data, from the channels shown and the times in view, and then paints
 * it in a band added below a grab of the chart. savedPicture drives the whole: it sizes the band
 * with legendHeight and fills it with drawLegend. Both count on one line height, so they must
 * measure with the same font and keep the same row layout.
 */
#include "history/PictureLegend.h"

#include "history/ChannelLines.h"
#include "history/ChartWidget.h"
#include "history/RunHistory.h"
#include "history/Strips.h"

#include <QPainter>

#include <algorithm>
#include <utility>

namespace vantrel::history {

namespace {

constexpr int kPadding = 6;
constexpr int kLineGap = 4;
constexpr int kEntryGap = 18;

QString secondsText(Microseconds time)
{
    // Microseconds to seconds, rounded to the millisecond: 12345678 gives "12.346".
    return QString::number(static_cast<double>(time) / 1e6, 'f', 3);
}

int lineHeight(const QFontMetrics &metrics)
{
    // The taller of text and line sample sets the row, so that neither runs into the row below.
    return std::max(metrics.height(), kLineSampleSize.height()) + kLineGap;
}

int legendHeight(const PictureLegend &legend, const QFontMetrics &metrics)
{
    // One row for the heading and one for each strip: with rows of 20 and three strips, 2 * 6 + 20
    // * 4 = 92.
    return 2 * kPadding + lineHeight(metrics) * (1 + static_cast<int>(legend.strips.size()));
}

QString titleOf(const PictureLegend::StripEntry &strip)
{
    return strip.title + QStringLiteral(":");
}

void drawLegend(QPainter &painter, const PictureLegend &legend, const QRect &band, const QColor &text)
{
    const QFontMetrics metrics = painter.fontMetrics();
    const int height = lineHeight(metrics);
    painter.setPen(text);
    QRect line(band.left() + kPadding, band.top() + kPadding, band.width() - 2 * kPadding, height);
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, legend.heading);
    // The channels in a column of their own, right of the widest title.
    int titleWidth = 0;
    for (const PictureLegend::StripEntry &strip : legend.strips)
        titleWidth = std::max(titleWidth, metrics.horizontalAdvance(titleOf(strip)));
    for (const PictureLegend::StripEntry &strip : legend.strips) {
        line.translate(0, height);
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, titleOf(strip));
        // Each strip's samples start at the same x, whatever the length of its own title.
        int x = line.left() + titleWidth + kEntryGap / 2;
        for (const int channel : strip.channels) {
            const QPoint sampleAt(x, line.top() + (line.height() - kLineSampleSize.height()) / 2);
            painter.drawPixmap(sampleAt, lineSample(channel));
            x += kLineSampleSize.width() + kLineGap;
            const QString name = channelName(channel);
            painter.drawText(QRect(x, line.top(), metrics.horizontalAdvance(name), line.height()),
                             Qt::AlignLeft | Qt::AlignVCenter, name);
            x += metrics.horizontalAdvance(name) + kEntryGap;
        }
    }
}

} // namespace

PictureLegend pictureLegend(const std::bitset<kChannelCount> &shown, const QString &recordingShown, Microseconds start,
                            Microseconds end)
{
    PictureLegend legend;
    // A start before zero is told as 0.000 s. The three texts go in with one arg call, so a "%2"
    // within a file's name stays as it is and is not taken for a place to fill.
    legend.heading = QStringLiteral("%1, %2 s to %3 s")
                         .arg(recordingShown.isEmpty() ? QStringLiteral("Run") : recordingShown,
                              secondsText(std::max<Microseconds>(0, start)), secondsText(end));
    for (const Strip &strip : kStrips) {
        PictureLegend::StripEntry entry{QString::fromLatin1(strip.title), {}};
        for (const int channel : strip.channels())
            if (shown[static_cast<std::size_t>(channel)])
                entry.channels.push_back(channel);
        // A strip with no channel shown is left out here, so it takes no row in the band's height
        // either.
        if (!entry.channels.empty())
            legend.strips.push_back(std::move(entry));
    }
    return legend;
}

PictureLegend pictureLegend(const ChartWidget &chart)
{
    std::bitset<kChannelCount> shown;
    for (int k = 0; k < kChannelCount; ++k)
        shown[static_cast<std::size_t>(k)] = chart.channelShown(k);
    const ColumnGrid view = chart.view();
    return pictureLegend(shown, chart.runHistory().recordingShown(), view.start(), view.end());
}

QImage savedPicture(ChartWidget &chart)
{
    const QPixmap shown = chart.grab();
    const PictureLegend legend = pictureLegend(chart);
    const QSize chartSize = chart.size();
    const int band = legendHeight(legend, chart.fontMetrics());
    const qreal ratio = shown.devicePixelRatio();
    // Sized in device pixels, as the grab is: a chart of 800 by 400 with a band of 92 at a ratio
    // of 1.5 makes 1200 by 738.
    QImage picture((QSizeF(chartSize.width(), chartSize.height() + band) * ratio).toSize(), QImage::Format_RGB32);
    // Set before the painter opens, so that it draws in the chart's own logical coordinates and
    // the grab fills exactly the part above the band.
    picture.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels, and the legend paints no background of its own.
    picture.fill(chart.palette().window().color());
    QPainter painter(&picture);
    painter.drawPixmap(0, 0, shown);
    // legendHeight measured with the chart's font; drawLegend takes its metrics from the painter,
    // so another font here could make the rows overrun the band.
    painter.setFont(chart.font());
    drawLegend(painter, legend, QRect(0, chartSize.height(), chartSize.width(), band),
               chart.palette().windowText().color());
    return picture;
}

} // namespace vantrel::history
