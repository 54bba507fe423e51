/*
 * Gives the label an accessible object with the notification role, whose name is the text now
 * shown. Each notice that is not empty sends its own show event, so a new text is announced even
 * if the line was already visible.
 */
#include "history/NoticeLabel.h"

#include "look/AccessibleEvents.h"
#include "look/AccessibleFactory.h"

#include <QAccessibleWidget>

namespace vantrel::history {

namespace {

class NoticeAccessible : public QAccessibleWidget {
public:
    explicit NoticeAccessible(NoticeLabel *notice) : QAccessibleWidget(notice, QAccessible::Notification) {}
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? static_cast<const QLabel *>(widget())->text() : QAccessibleWidget::text(t);
    }
};

} // namespace

NoticeLabel::NoticeLabel(QWidget *parent) : QLabel(parent)
{
    installAccessibleFactoryOnce<accessibleFor<NoticeLabel, NoticeAccessible>>();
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
    // Sent last, when the text is set and the label visible, so a screen reader that asks for the
    // name gets the new notice.
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    sendAccessibleEvent(shown);
}

} // namespace vantrel::history
