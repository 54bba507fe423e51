#pragma once

// Working the program's file dialogs as a user does.

#include <QString>

class QFileDialog;

namespace vantrel::test {

// Types `path` into the dialog's file name, whole, and presses its Save or
// Open button. (QFileDialog::selectFile leaves the name as it was while the
// field has the focus.)
void chooseFile(QFileDialog &dialog, const QString &path);

} // namespace vantrel::test
