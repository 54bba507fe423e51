#pragma once

// A drop-down list of numbers that a screen reader follows as the choice
// changes. The toolkit tells assistive technology of a new choice only by a
// name change, which screen readers take for a repeat on a drop-down list
// and do not speak, so Up and Down on the closed list went unheard. This
// list also has a value, the chosen number, and a screen reader speaks the
// focused control when its value changes. To assistive technology it is
// otherwise the toolkit's drop-down list: named after the chosen item, or
// by its accessible name while none is chosen, holding the pop-up list.

#include <QComboBox>

namespace vantrel {

class NumberList : public QComboBox {
    Q_OBJECT
public:
    explicit NumberList(QWidget *parent = nullptr);

private:
    void onChoiceChanged();
};


} // namespace vantrel
