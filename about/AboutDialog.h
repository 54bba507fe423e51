#pragma once

// The program's About box, frmAbout: names the program and the unit it serves.

#include <QDialog>

class QPushButton;

namespace vantrel {

class frmAbout : public QDialog {
    Q_OBJECT
public:
    // Never owned by another window: it stays independent of the main window,
    // which may close first.
    frmAbout();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPushButton *m_cmdOK = nullptr;
};

// Shows the one About dialog, modeless, creating it if none is open;
// if it is already open, brings that same dialog to the front. Returns it:
// it deletes itself when closed.
frmAbout *showAboutDialog();

} // namespace vantrel
