#include "app/MessageBox.h"

#include "app/ApplicationTitle.h"

#include <QGridLayout>
#include <QMessageBox>

#include <algorithm>

namespace vantrel {

namespace {

// What a title bar gives its buttons and window icon beside the title.
constexpr int kTitleBarButtonsWidth = 120;
constexpr int kLeastWidth = 240;

// A box only as wide as its text ("Unit Stopped") shows "..." for a title.
// Title bars are drawn by the window manager, commonly in a bold face of
// about the program's size.
int widthForTitle(const QMessageBox &box)
{
    QFont titleFont = box.font();
    titleFont.setBold(true);
    return std::max(kLeastWidth, QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + kTitleBarButtonsWidth);
}

} // namespace

void showMessage(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, kApplicationTitle, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    // The box sizes itself to its layout whenever it is shown: a row across
    // the whole grid holds it at the title's width.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(widthForTitle(box), 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    box.exec();
}

} // namespace vantrel
