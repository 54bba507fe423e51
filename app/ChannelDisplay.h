#pragma once

// The reading labels (`lblReading`), tracks (`whitebar`) and bars (`bluebar`)
// of all ten channel rows, drawn by one widget from a small model. Setting a
// value changes the model at once; painting and the accessibility
// notifications that go with it follow at most about sixty times a second,
// so a fast stream costs what the screen can show and no more.

#include "link/Protocol.h"

#include <QRectF>
#include <QRegion>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>

namespace vantrel {

class ChannelDisplay : public QWidget {
    Q_OBJECT
public:
    explicit ChannelDisplay(QWidget *parent = nullptr);

    void setReadingText(int row, const QString &text);
    // In twips; not clamped: a bar longer than its track runs to the window's edge.
    void setBarWidth(int row, double twips);

    [[nodiscard]] QString readingText(int row) const;
    [[nodiscard]] double barWidth(int row) const;
    // Every track is as wide as the layout made it.
    [[nodiscard]] static double trackWidth();
    // What the bar's length stands for, in the row's reading units (0 to its full scale).
    [[nodiscard]] double barValue(int row) const;
    [[nodiscard]] int fullScale(int row) const;
    // The channel's caption without its punctuation, e.g. "Count", "Mag X".
    [[nodiscard]] QString channelName(int row) const;

    // In this widget's own coordinates.
    [[nodiscard]] QRectF readingRect(int row) const;
    [[nodiscard]] QRectF trackRect(int row) const;
    [[nodiscard]] QRectF barRect(int row) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Row {
        QString reading;
        double barWidth = 0; // twips
        bool readingChanged = false;
        bool barChanged = false;
    };

    void scheduleRefresh();
    void refresh();
    void notifyAccessibility();

    std::array<Row, kChannelCount> m_rows;
    // What has changed since the last paint: only that is painted again.
    QRegion m_dirty;
    QTimer m_refreshTimer;
};

} // namespace vantrel
