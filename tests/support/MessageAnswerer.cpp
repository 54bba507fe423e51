/*
 * Polls with a repeating timer for the active modal message box, records what it shows and closes
 * it. A tick deals with one box at most: it checks any hold, records the box, calls the note
 * function, and only then answers.
 */
#include "tests/support/MessageAnswerer.h"

#include "app/MainWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>

namespace vantrel::test {

MessageAnswerer::MessageAnswerer(std::chrono::milliseconds every)
{
    connect(&m_poll, &QTimer::timeout, this, &MessageAnswerer::poll);
    m_poll.start(every);
}

MessageAnswerer::MessageAnswerer(const Main &window) : MessageAnswerer()
{
    // The guarded pointer turns null when the label is destroyed, so a box shown after the window
    // has gone is noted with empty text.
    watch([status = QPointer<const QLabel>(window.findChild<QLabel *>(QStringLiteral("lblStatus")))] {
        return status ? status->text() : QString();
    });
}

QStringList MessageAnswerer::texts() const
{
    QStringList result;
    for (const Seen &box : m_seen)
        result << box.text;
    return result;
}

void MessageAnswerer::poll()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box || !box->isVisible())
        return;
    if (m_release) {
        if (!m_release())
            return;
        // Cleared once it has held, so the hold applies to one box only.
        m_release = nullptr;
    }
    QAbstractButton *ok = box->button(QMessageBox::Ok);
    // Recorded before the click, because answering closes the box and its owner may then destroy
    // it.
    m_seen.push_back({box->text(), box->windowTitle(), box->size(), box->font(),
                      box->isModal() && box->icon() == QMessageBox::NoIcon && box->buttons().size() == 1 && ok,
                      m_watched ? m_watched() : QString()});
    // The note function gets a reference into m_seen, which may dangle once another box is added;
    // copy what must outlast the call.
    if (m_note)
        m_note(m_seen.back());
    if (ok)
        ok->click();
    else
        box->reject(); // not a box of this program's: the test's checks say so
}

} // namespace vantrel::test
