/*
 * Fills in a QFileDialog's own name field and accepts the dialog, without simulating key presses.
 */
#include "tests/support/FileDialogs.h"

#include <QFileDialog>
#include <QLineEdit>

namespace vantrel::test {

void chooseFile(QFileDialog &dialog, const QString &path)
{
    dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(path);
    // accept() is protected in QFileDialog but public in QDialog; being virtual, it still runs the
    // file dialog's version.
    static_cast<QDialog &>(dialog).accept(); // as the button does
}

} // namespace vantrel::test
