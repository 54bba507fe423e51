#pragma once

// The file dialogs of the History window, and where they start. A dialog
// here never runs a loop of its own: a run in progress polls the line from
// the window's event loop, and a nested loop would hold it, losing frames.
// Nor does one keep its state (folders visited, its view) in a file; its
// columns fit what they show when it opens.

#include <QFileDialog>
#include <QString>

#include <functional>

namespace vantrel::history {

// The user's documents folder, or home where there is none.
[[nodiscard]] QString documentsFolder();
// "vantrel-20261225-101500.<suffix>" for now, local time.
[[nodiscard]] QString defaultFileName(const QString &suffix);

// Qt's standard dialog for a file to write, proposing defaultFileName() in
// the documents folder. It asks before replacing a file, as Qt's does, but
// with a question opened beside the run rather than over it.
class SaveFileDialog : public QFileDialog {
    Q_OBJECT
public:
    // Opens one that deletes itself on closing and calls `chosen` with the
    // file once the user has settled on it.
    static SaveFileDialog *ask(QWidget *parent, const QString &title, const QString &filter, const QString &suffix,
                               std::function<void(const QString &path)> chosen);

    void accept() override;

private:
    SaveFileDialog(QWidget *parent, const QString &title, const QString &filter, const QString &suffix);

    // The file the user said may be replaced.
    QString m_replaceAllowed;
};

// Qt's standard dialog for a file to read, in the documents folder, opened
// without a loop of its own; it deletes itself on closing.
QFileDialog *askForFileToOpen(QWidget *parent, const QString &title, const QString &filter,
                              std::function<void(const QString &path)> chosen);

} // namespace vantrel::history
