#pragma once

// A drop-down list of choices that a screen reader follows as the choice
// changes. To assistive technology it is the toolkit's drop-down list,
// holding the pop-up list, but always named by its accessible name, what it
// is for, and never by a caption, which a screen reader would speak in the
// choice's place (a caption may still be its buddy, for the shortcut); the
// choice is its value and its text. A screen reader answers a value change
// of the focused list by speaking its name and state alone, so a choice
// made with Up and Down on the closed list is also announced, as a
// notification.

#include "look/Announcements.h"

#include <QComboBox>

namespace vantrel {

class ChoiceList : public QComboBox {
    Q_OBJECT
public:
    explicit ChoiceList(QWidget *parent = nullptr);

    // The notification of the last choice announced; null before the first.
    [[nodiscard]] QAccessibleInterface *lastChoiceAnnounced() const;

private:
    void onChoiceChanged();
    void announceChoice();

    Announcements m_choices;
};

} // namespace vantrel
