#pragma once

// Every message box of the program: modal, one OK button, no icon, the
// application's title. Returns when the user has dismissed it.

#include <QString>

class QWidget;

namespace vantrel {

void showMessage(QWidget *parent, const QString &text);

} // namespace vantrel
