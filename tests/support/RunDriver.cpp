/*
 * Works the main window through its child widgets, found by object name. runThrough() sets a
 * polling timer going and then starts the run, which blocks, so the steps are performed from timer
 * callbacks that the run's own event pumps deliver. ResponsivenessProbe measures in the same way,
 * from ticks that arrive only while events are handled.
 */
#include "tests/support/RunDriver.h"

#include "app/MainWindow.h"

#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace vantrel::test {

namespace {

QPushButton *button(const Main &window, const char *name)
{
    return window.findChild<QPushButton *>(QString::fromLatin1(name));
}

} // namespace

bool runThrough(Main &window, const std::vector<Step> &steps, std::chrono::milliseconds timeout,
                const std::function<void()> &start)
{
    std::size_t next = 0;
    bool timedOut = false;
    QElapsedTimer sinceLastStep;
    sinceLastStep.start();

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &window, [&] {
        // The timer is started before the run, so ticks that come before it has begun must do
        // nothing.
        if (!window.runInProgress())
            return;
        while (next < steps.size() && steps[next].when()) {
            poll.stop(); // a step may itself pump events
            if (steps[next].then)
                steps[next].then();
            ++next;
            sinceLastStep.restart();
            poll.start();
        }
        // The timer is stopped before Stop is clicked, so no later tick clicks it again. The last
        // step may have ended the run itself, hence the second look at runInProgress().
        if (next == steps.size() || sinceLastStep.elapsed() > timeout.count()) {
            timedOut = next < steps.size();
            poll.stop();
            if (window.runInProgress())
                clickStop(window);
        }
    });
    poll.start(2);
    if (start)
        start();
    else
        button(window, "cmdOpenLink")->click();
    // A run that ends by itself after 2 of 3 steps leaves timedOut false but `next` at 2, which
    // still gives false.
    return !timedOut && next == steps.size();
}

ResponsivenessProbe::ResponsivenessProbe(std::chrono::milliseconds interval)
{
    connect(&m_tick, &QTimer::timeout, this, &ResponsivenessProbe::tick);
    m_tick.start(interval);
    m_sinceTick.start();
}

qint64 ResponsivenessProbe::longestGapMs() const
{
    // While the window hangs no tick arrives, so the time since the last one has to be counted
    // here too.
    return std::max(m_longestGapMs, m_sinceTick.elapsed());
}

void ResponsivenessProbe::tick()
{
    m_longestGapMs = std::max(m_longestGapMs, m_sinceTick.restart());
}

void clickStop(Main &window)
{
    button(window, "cmdBreak")->click();
}

QString statusText(const Main &window)
{
    return window.findChild<QLabel *>(QStringLiteral("lblStatus"))->text();
}

bool startEnabled(const Main &window)
{
    return button(window, "cmdOpenLink")->isEnabled();
}

bool stopEnabled(const Main &window)
{
    return button(window, "cmdBreak")->isEnabled();
}

} // namespace vantrel::test
