#include "app/StatusLine.h"

#include <QAccessibleWidget>
#include <QHelpEvent>
#include <QToolTip>

namespace vantrel {

namespace {

// A label to assistive technology, as Qt's own for a plain-text label, but
// with the details as its description.
class StatusLineAccessible : public QAccessibleWidget {
public:
    explicit StatusLineAccessible(StatusLine *line) : QAccessibleWidget(line, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override
    {
        const auto *line = static_cast<const StatusLine *>(widget());
        switch (kind) {
        case QAccessible::Name: return line->accessibleName().isEmpty() ? line->text() : line->accessibleName();
        case QAccessible::Description: return line->details();
        default: return QAccessibleWidget::text(kind);
        }
    }
};

} // namespace

StatusLine::StatusLine(QWidget *parent) : QLabel(parent)
{
    static const bool accessibilityInstalled = [] {
        QAccessible::installFactory(&statusLineAccessibleFactory);
        return true;
    }();
    Q_UNUSED(accessibilityInstalled)
}

bool StatusLine::event(QEvent *event)
{
    if (event->type() != QEvent::ToolTip || !m_details)
        return QLabel::event(event);
    const auto *help = static_cast<QHelpEvent *>(event);
    QToolTip::showText(help->globalPos(), m_details(), this, rect());
    return true;
}

QAccessibleInterface *statusLineAccessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String(StatusLine::staticMetaObject.className()))
        if (auto *line = qobject_cast<StatusLine *>(object))
            return new StatusLineAccessible(line);
    return nullptr;
}

} // namespace vantrel
