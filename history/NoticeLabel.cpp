#include "history/NoticeLabel.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace vantrel::history {

namespace {

class NoticeAccessible : public QAccessibleWidget {
public:
    explicit NoticeAccessible(QWidget *notice)
        : QAccessibleWidget(notice, QAccessible::Notification)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? static_cast<const QLabel *>(widget())->text() : QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *noticeFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String(NoticeLabel::staticMetaObject.className()) && object->isWidgetType())
        return new NoticeAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

NoticeLabel::NoticeLabel(QWidget *parent)
    : QLabel(parent)
{
    static const bool installed = (QAccessible::installFactory(noticeFactory), true);
    (void)installed;
    setWordWrap(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    hide();
}

void NoticeLabel::showNotice(const QString &text)
{
    setText(text);
    setVisible(!text.isEmpty());
    if (text.isEmpty())
        return;
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

} // namespace vantrel::history
