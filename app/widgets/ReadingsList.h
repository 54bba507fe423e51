#pragma once

// The channel rows as one list for the keyboard and assistive technology:
// a Tab stop named "Readings" whose items are the channels, each named with
// its current reading ("Acc X 515"); Up and Down (Home, End) move between
// them. A screen reader speaks the item the focus moves to, as it is at that
// moment, so a user hears the current readings on demand. On screen it is
// only a focus frame around the rows: the widget is shaped to that frame, so
// the rows it surrounds are painted without it.

#include <QWidget>

namespace vantrel {

class ChannelDisplay;

class ReadingsList : public QWidget {
    Q_OBJECT
public:
    ReadingsList(const ChannelDisplay &display, QWidget *parent = nullptr);

    [[nodiscard]] const ChannelDisplay &display() const { return m_display; }
    [[nodiscard]] int currentRow() const { return m_current; }
    // The item for `row`: "Acc X 515".
    [[nodiscard]] QString itemText(int row) const;
    // Where the row lies, in this widget's own coordinates.
    [[nodiscard]] QRect rowRect(int row) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    void moveTo(int row);
    // The current item gets the focus, with the name it has now.
    void tellOfCurrent();

    const ChannelDisplay &m_display;
    int m_current = 0;
};

} // namespace vantrel
