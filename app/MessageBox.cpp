#include "app/MessageBox.h"

#include "app/ApplicationTitle.h"

#include <QMessageBox>

namespace vantrel {

void showMessage(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, kApplicationTitle, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace vantrel
