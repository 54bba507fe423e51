#pragma once

// Drives the real main window through acquisition runs from a test. A click
// on Start returns only when its run has ended, so what a test does during a
// run is called from inside the run's event pumps.

#include "tests/support/Waiting.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <vector>

namespace vantrel {
class Main;
}

namespace vantrel::test {

// One thing to do during a run, once its condition holds. Conditions are
// polled from inside the run's own event pumps, so they must not block: the
// run reads the line only between them.
struct Step {
    std::function<bool()> when;
    std::function<void()> then = {};
};

// Clicks Start (or calls `start`, which must start a run, e.g. by a key),
// performs each step in turn once its condition holds, then clicks Stop if
// the run is still going; returns when the run has ended. Returns false if a
// step's condition did not hold within `timeout` of the step before (the run
// is stopped then too) or the run ended before every step was done.
bool runThrough(Main &window, const std::vector<Step> &steps = {}, std::chrono::milliseconds timeout = kHangGuard,
                const std::function<void()> &start = {});
void clickStop(Main &window);
[[nodiscard]] QString statusText(const Main &window);
[[nodiscard]] bool startEnabled(const Main &window);
[[nodiscard]] bool stopEnabled(const Main &window);

// Ticks every few milliseconds for as long as it lives and keeps the longest
// gap between ticks: a window that stops answering events shows up as a long
// gap. A hang detector, not a speed measure.
class ResponsivenessProbe : public QObject {
public:
    explicit ResponsivenessProbe(std::chrono::milliseconds interval = std::chrono::milliseconds(10));
    // The longest gap so far, counting the one still open.
    [[nodiscard]] qint64 longestGapMs() const;

private:
    void tick();

    QTimer m_tick;
    QElapsedTimer m_sinceTick;
    qint64 m_longestGapMs = 0;
};

} // namespace vantrel::test
