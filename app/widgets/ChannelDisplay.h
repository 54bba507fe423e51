#pragma once

// The reading labels (`lblReading`), tracks (`whitebar`) and bars (`bluebar`)
// of all ten channel rows, drawn by one widget from a small model. Setting a
// value changes the model at once; painting follows at most about sixty
// times a second, so a fast stream costs what the screen can show and no
// more. The first change after a quiet spell is painted at once; those that
// follow within a refresh period are painted together with the first frame
// after it, or a few milliseconds after its end if none comes. Assistive
// technology reads the model itself, so it always gets the current values,
// but hears of changes once a second at most, at a pace a screen reader can
// follow.

#include "app/widgets/NotificationPacer.h"
#include "app/widgets/PaintedRow.h"
#include "app/widgets/ReadingGlyphs.h"
#include "link/Protocol.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QRectF>
#include <QRegion>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>
#include <optional>

class QPainter;

namespace vantrel {

class ChannelDisplay : public QWidget {
    Q_OBJECT
public:
    explicit ChannelDisplay(QWidget *parent = nullptr);

    // A frame's values follow: those waiting since the last paint are painted
    // with them if a refresh period has passed.
    void frameArriving();
    void setReadingText(int row, const QString &text);
    // In twips; not clamped: a bar longer than its track runs to the window's edge.
    void setBarWidth(int row, double twips);

    [[nodiscard]] QString readingText(int row) const;
    [[nodiscard]] double barWidth(int row) const;
    // Every track is as wide as the layout made it.
    [[nodiscard]] static double trackWidth();
    [[nodiscard]] int fullScale(int row) const;
    // The channel's name as users read it, e.g. "Count", "Mag X".
    [[nodiscard]] QString channelName(int row) const;
    // The label showing the row's caption, beside the display; names its
    // reading for assistive technology.
    void setCaption(int row, QLabel *caption);
    [[nodiscard]] QLabel *caption(int row) const;

    // In this widget's own coordinates.
    [[nodiscard]] QRectF readingRect(int row) const;
    [[nodiscard]] QRectF trackRect(int row) const;
    [[nodiscard]] QRectF barRect(int row) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Row {
        QString reading;
        double barWidth = 0; // twips
        PaintedRow painted;
        bool readingChanged = false; // since assistive technology last heard of it
        QPointer<QLabel> caption;
    };

    void fillRect(QPainter &painter, const QRect &dirty);
    void fillTrack(QPainter &painter, const QRect &dirty, const QRect &track, int row);
    void scheduleRefresh();
    [[nodiscard]] qint64 sinceRefreshNs() const;
    void refresh();
    [[nodiscard]] QRegion takeDirtyRegion();
    // The row's track and beyond it to the widget's edge, where an over-long bar ends.
    [[nodiscard]] QRect barBand(int row) const;
    void forgetWhatIsPainted(const QRegion &region);
    ReadingGlyphs &glyphs();
    void notifyAccessibility();

    std::array<Row, kChannelCount> m_rows;
    std::optional<ReadingGlyphs> m_glyphs; // for the widget's font, made when first needed
    QTimer m_refreshTimer;
    QElapsedTimer m_sinceRefresh;
    NotificationPacer m_accessibilityPacer;
};

} // namespace vantrel
