/*
 * Each notice goes two ways from showNotice: into the label's text for the eye, and to m_notices
 * to be spoken. The accessible interface joins the two, giving the line's text as its name and the
 * last announcement as its only child.
 */
#include "history/NoticeLabel.h"

#include "look/AccessibleFactory.h"

#include <QAccessibleWidget>

namespace vantrel::history {

namespace {

// A line of text, named with it, holding the last notice announced.
class NoticeAccessible : public QAccessibleWidget {
public:
    explicit NoticeAccessible(NoticeLabel *notice) : QAccessibleWidget(notice, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? notice()->text() : QAccessibleWidget::text(t);
    }

    int childCount() const override { return notice()->lastNoticeAnnounced() ? 1 : 0; }
    QAccessibleInterface *child(int index) const override
    {
        return index == 0 ? notice()->lastNoticeAnnounced() : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // Before the first notice lastNoticeAnnounced() is null, so without the test of `child` a
        // null argument would match it and get index 0.
        return child && child == notice()->lastNoticeAnnounced() ? 0 : -1;
    }

private:
    NoticeLabel *notice() const { return static_cast<NoticeLabel *>(widget()); }
};

} // namespace

NoticeLabel::NoticeLabel(QWidget *parent) : QLabel(parent), m_notices(this)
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
    // Nothing compares `text` with the line's present text, so the same notice shown twice is said
    // twice.
    if (!text.isEmpty())
        m_notices.say(text);
}

} // namespace vantrel::history
