#pragma once

// The window's status line: a label whose tool tip and accessible description
// give details made each time they are asked for. The details follow figures
// that change with every frame, so they are never pushed: no property is set
// and no accessibility event is sent when they change, and a screen reader
// hears nothing it did not ask for.

#include <QLabel>
#include <QString>

#include <functional>

class QAccessibleInterface;

namespace vantrel {

class StatusLine : public QLabel {
    Q_OBJECT
public:
    explicit StatusLine(QWidget *parent = nullptr);

    void setDetails(std::function<QString()> details) { m_details = std::move(details); }
    [[nodiscard]] QString details() const { return m_details ? m_details() : QString(); }

protected:
    bool event(QEvent *event) override;

private:
    std::function<QString()> m_details;
};

// For QAccessible::installFactory; StatusLine installs it once.
QAccessibleInterface *statusLineAccessibleFactory(const QString &className, QObject *object);

} // namespace vantrel
