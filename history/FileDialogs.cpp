#include "history/FileDialogs.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>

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

} // namespace

QString documentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() || !QDir(documents).exists() ? QDir::homePath() : documents;
}

QString defaultFileName(const QString &suffix)
{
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
    dialog->open();
    return dialog;
}

void SaveFileDialog::accept()
{
    const QString path = selectedFiles().value(0);
    const QFileInfo target(path);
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
    question->setDefaultButton(QMessageBox::No);
    question->setAttribute(Qt::WA_DeleteOnClose);
    connect(question, &QMessageBox::finished, this, [this, path](int answer) {
        if (answer != QMessageBox::Yes)
            return;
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
    dialog->open();
    return dialog;
}

} // namespace vantrel::history
