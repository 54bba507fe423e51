#pragma once

// What the history chart says in words: the line of the frame under the
// cursor, a summary of the frames in view as assistive technology reads
// it, and what a key that changed the view announces.

#include "history/ChartView.h"

#include <QElapsedTimer>
#include <QString>

namespace vantrel::history {

// "12.345" for 12.345 s.
[[nodiscard]] QString secondsText(Microseconds time, int decimals);

class ChartTexts {
public:
    // `history` and `view` outlive the texts.
    ChartTexts(const History &history, const ChartView &view) : m_history(history), m_view(view) {}

    // "12.345 s: Count 4321, Mag X 512, ..."; empty without a cursor.
    [[nodiscard]] QString cursorLine() const;
    // One line per channel shown: "Acc X: last 515, min 12, max 1000, mean 500.2".
    [[nodiscard]] QString summary() const;
    // The summary made afresh after markStale(), and otherwise at most once a second.
    [[nodiscard]] QString accessibleSummary() const;
    void markStale() { m_summaryStale = true; }
    // Whether live, and the times shown: "Paused, 4.548 s to 9.548 s".
    [[nodiscard]] QString viewAnnouncement() const;

private:
    const History &m_history;
    const ChartView &m_view;
    mutable QString m_summary;
    mutable QElapsedTimer m_summaryAge;
    mutable bool m_summaryStale = true;
};

} // namespace vantrel::history
