#pragma once

// The history chart as a widget: the keys, the mouse and the wheel move its
// view, and its paints draw it. While live it follows the newest frame,
// painting only when a frame came, each time the view has moved a few
// columns and at most 30 times a second; paused it holds its view.

#include "history/ChartDrawing.h"
#include "history/ChartTexts.h"
#include "history/ChartView.h"
#include "look/Announcements.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <optional>

namespace vantrel::history {

class RunHistory;

class ChartWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr Microseconds kWholeHistory = ChartView::kWholeHistory;
    static constexpr auto kSpans = ChartView::kSpans;

    // `history` outlives the chart.
    explicit ChartWidget(RunHistory &history, QWidget *parent = nullptr);
    ~ChartWidget() override;

    [[nodiscard]] Microseconds span() const { return model().span(); }
    void setSpan(Microseconds span) { model().setSpan(span); }
    [[nodiscard]] bool isLive() const { return model().isLive(); }
    void pause() { model().pause(); }
    void goLive() { model().goLive(); }

    void setAutoAxis(int strip, bool automatic);
    [[nodiscard]] bool channelShown(int channel) const { return model().channelShown(channel); }
    void setChannelShown(int channel, bool shown) { model().setChannelShown(channel, shown); }

    [[nodiscard]] std::optional<FrameIndex> cursor() const { return model().cursor(); }
    // Places the cursor on a frame held, bringing it into view.
    void placeCursor(FrameIndex frame) { model().placeCursor(frame); }
    // "12.345 s: Count 4321, Mag X 512, ..."; empty without a cursor.
    [[nodiscard]] QString cursorText() const;

    // The columns shown, and the frames in them.
    [[nodiscard]] ColumnGrid view() const { return model().grid(); }
    [[nodiscard]] FrameSpan visibleFrames() const { return model().visibleFrames(); }
    // The summary of the view as assistive technology reads it: made afresh
    // on every change of span, pause or scroll, and otherwise at most once a second.
    [[nodiscard]] QString accessibleSummary() const;
    // Where the strips' plots are, in the widget.
    [[nodiscard]] QRect plotArea() const { return ChartLayout(size()).plotArea(); }
    [[nodiscard]] QRect stripArea(int strip) const { return ChartLayout(size()).stripArea(strip); }

    [[nodiscard]] const RunHistory &runHistory() const { return m_history; }

signals:
    void liveChanged(bool live);
    void spanChanged(Microseconds span);
    void cursorMoved();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // The view made as wide as the plot is now, which a hidden widget's
    // resize changes without an event.
    void fitView() const { m_view.setColumnCount(plotArea().width()); }
    [[nodiscard]] ChartView &model()
    {
        fitView();
        return m_view;
    }
    [[nodiscard]] const ChartView &model() const
    {
        fitView();
        return m_view;
    }
    void onViewChange(ChartView::Change change);
    void onFrameArrived();
    void onRunStarted();
    // How long, in ms, until the live view may move on again (34 to 100 ms after it last did).
    [[nodiscard]] qint64 untilNextAdvanceMs() const;
    // Follows the frames that came: moves what is shown, or has it all drawn again.
    void advance();
    // After a key that moved the cursor or changed the view: said aloud.
    void announceCursor();
    void announceView();

    RunHistory &m_history;
    mutable ChartView m_view;
    ChartTexts m_texts;
    ChartDrawing m_drawing;
    Announcements m_announcements;

    QTimer m_paintDue;
    QElapsedTimer m_sinceAdvance;

    int m_wheelAngle = 0;
    std::optional<QPoint> m_pressedAt;
    int m_draggedTo = 0;
    bool m_dragging = false;
};

} // namespace vantrel::history
