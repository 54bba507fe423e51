#include "history/FileDialogs.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>
#include <QTreeView>

#include <algorithm>
#include <memory>

namespace vantrel::history {

namespace {

// Qt's dialog keeps its state (the folders visited, its view) in the user's
// toolkit settings, which it reads when it opens and writes when it goes.
// The program keeps no settings and writes files only when asked: the
// user's settings are sent where no one can make a folder, so the dialog
// reads nothing and its writing fails, unseen.
void keepNoDialogState()
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null"));
}

// The names' column within what the others leave of the view.
void fitColumns(QTreeView &files)
{
    int others = 0;
    for (int column = 1; column < files.header()->count(); ++column) {
        files.resizeColumnToContents(column);
        others += files.columnWidth(column);
    }
    const int names = static_cast<const QAbstractItemView &>(files).sizeHintForColumn(0);
    files.setColumnWidth(0, std::max(files.columnWidth(0), std::min(names, files.viewport()->width() - others)));
}

// Qt's dialog starts its columns at widths made for short sizes and dates,
// and keeps those the user sets in the settings it is kept from: once the
// folder it opens in is listed, the columns are made as wide as what they show.
void fitColumnsOnceListed(QFileDialog *dialog)
{
    auto *files = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
    auto *model = dialog->findChild<QFileSystemModel *>();
    if (!files || !model)
        return;
    const QString folder = QDir::cleanPath(dialog->directory().absolutePath());
    auto listed = std::make_shared<QMetaObject::Connection>();
    *listed = QObject::connect(model, &QFileSystemModel::directoryLoaded, files,
                               [files, folder, listed](const QString &path) {
                                   if (QDir::cleanPath(path) != folder)
                                       return;
                                   QObject::disconnect(*listed);
                                   fitColumns(*files);
                               });
}

} // namespace

QString documentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The location can be named without the folder being there, hence the second test.
    return documents.isEmpty() || !QDir(documents).exists() ? QDir::homePath() : documents;
}

QString defaultFileName(const QString &suffix)
{
    // The inner quotes keep the letters of the prefix from being read as date fields.
    return QDateTime::currentDateTime().toString(QStringLiteral("'vantrel-'yyyyMMdd-HHmmss")) + QLatin1Char('.') +
           suffix;
}

SaveFileDialog::SaveFileDialog(QWidget *parent, const QString &title, const QString &filter, const QString &suffix)
    : QFileDialog(parent, title, documentsFolder(), filter)
{
    // Qt's own dialog everywhere, so that accept() below is what its Save
    // button does; the question about replacing is asked there.
    setOption(QFileDialog::DontUseNativeDialog);
    setOption(QFileDialog::DontConfirmOverwrite);
    setAcceptMode(QFileDialog::AcceptSave);
    setDefaultSuffix(suffix);
    selectFile(defaultFileName(suffix));
    setAttribute(Qt::WA_DeleteOnClose);
}

SaveFileDialog *SaveFileDialog::ask(QWidget *parent, const QString &title, const QString &filter, const QString &suffix,
                                    std::function<void(const QString &)> chosen)
{
    keepNoDialogState();
    auto *dialog = new SaveFileDialog(parent, title, filter, suffix);
    connect(dialog, &QFileDialog::fileSelected, parent, std::move(chosen));
    fitColumnsOnceListed(dialog);
    dialog->open();
    return dialog;
}

void SaveFileDialog::accept()
{
    const QString path = selectedFiles().value(0);
    const QFileInfo target(path);
    // The path agreed to is compared in full, so picking a different existing file afterwards asks
    // again.
    if (path.isEmpty() || !target.exists() || target.isDir() || path == m_replaceAllowed) {
        QFileDialog::accept();
        return;
    }
    // Qt's own question, in Qt's words, but opened rather than executed.
    auto *question =
        new QMessageBox(QMessageBox::Warning, windowTitle(),
                        QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(target.fileName()),
                        QMessageBox::Yes | QMessageBox::No, this);
    question->setObjectName(QStringLiteral("ReplaceQuestion"));
    // Pressing Enter straight away keeps the existing file.
    question->setDefaultButton(QMessageBox::No);
    question->setAttribute(Qt::WA_DeleteOnClose);
    connect(question, &QMessageBox::finished, this, [this, path](int answer) {
        // Any other answer leaves the save dialog open, so another name can be given.
        if (answer != QMessageBox::Yes)
            return;
        // Set before accept() runs again, or the same question would come back.
        m_replaceAllowed = path;
        accept();
    });
    question->open();
}

QFileDialog *askForFileToOpen(QWidget *parent, const QString &title, const QString &filter,
                              std::function<void(const QString &)> chosen)
{
    keepNoDialogState();
    auto *dialog = new QFileDialog(parent, title, documentsFolder(), filter);
    dialog->setOption(QFileDialog::DontUseNativeDialog); // the same dialog as for saving
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QFileDialog::fileSelected, parent, std::move(chosen));
    fitColumnsOnceListed(dialog);
    dialog->open();
    return dialog;
}

} // namespace vantrel::history
