#pragma once

// Answers every message box the program shows with OK, as a user would,
// noting what each looked like: for the tests, and for the benchmarks that
// run the window through Stop. A box is answered from the event loop, so it
// is seen while the code that opened it waits for it to close.

#include <QFont>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <vector>

namespace vantrel {
class Main;
}

namespace vantrel::test {

class MessageAnswerer : public QObject {
public:
    struct Seen {
        QString text;
        QString title;
        QSize size;
        QFont font;
        bool plain = false;  // modal, no icon, one button: OK
        QString watchedText; // what watch() said while the box was up
    };

    // Looks for a box every `every`.
    explicit MessageAnswerer(std::chrono::milliseconds every = std::chrono::milliseconds(5));
    // Watches the window's status line.
    explicit MessageAnswerer(const Main &window);

    // Notes what `text` says with each box: what a control shows, say.
    void watch(std::function<QString()> text) { m_watched = std::move(text); }

    [[nodiscard]] const std::vector<Seen> &seen() const { return m_seen; }
    [[nodiscard]] QStringList texts() const;
    // Leaves the next box up until `release` holds, then answers it.
    void holdNextUntil(std::function<bool()> release) { m_release = std::move(release); }
    // Called with each box as it is answered.
    void onEach(std::function<void(const Seen &)> note) { m_note = std::move(note); }

private:
    void poll();

    std::function<QString()> m_watched;
    QTimer m_poll;
    std::vector<Seen> m_seen;
    std::function<bool()> m_release;
    std::function<void(const Seen &)> m_note;
};

} // namespace vantrel::test
