#pragma once

// Passes notifications on at a pace a person can follow. The first request
// after a quiet spell goes out at once; requests within the interval after a
// notification are gathered into one at the interval's end. A burst of any
// length therefore costs one notification per interval, and the last request
// is never more than one interval late.

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

namespace vantrel {

class NotificationPacer : public QObject {
    Q_OBJECT
public:
    NotificationPacer(std::chrono::milliseconds interval, std::function<void()> notify, QObject *parent = nullptr);

    // Something changed that the notification reports.
    void request();

private:
    void onIntervalEnded();
    void notifyNow();

    std::function<void()> m_notify;
    QTimer m_interval;
    bool m_pending = false;
};

} // namespace vantrel
