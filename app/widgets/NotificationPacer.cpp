/*
 * A single-shot timer marks the interval: while it runs, requests only set a flag, and its end
 * sends one notification if the flag is set.
 */
#include "app/widgets/NotificationPacer.h"

namespace vantrel {

NotificationPacer::NotificationPacer(std::chrono::milliseconds interval, std::function<void()> notify, QObject *parent)
    : QObject(parent), m_notify(std::move(notify))
{
    m_interval.setSingleShot(true);
    m_interval.setTimerType(Qt::PreciseTimer); // a coarse one may end the interval early
    m_interval.setInterval(interval);
    connect(&m_interval, &QTimer::timeout, this, &NotificationPacer::onIntervalEnded);
}

void NotificationPacer::request()
{
    if (m_interval.isActive()) {
        m_pending = true;
        return;
    }
    notifyNow();
}

void NotificationPacer::onIntervalEnded()
{
    if (m_pending)
        notifyNow();
}

void NotificationPacer::notifyNow()
{
    // Flag and timer are settled before the callback, so a request made inside it waits for the
    // interval's end.
    m_pending = false;
    m_interval.start();
    m_notify();
}

} // namespace vantrel
