#include "about/AboutDialog.h"

#include "about/AboutIcon.h"
#include "look/Twips.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include <array>

namespace vantrel {

namespace {

const QString kTitle = QStringLiteral("Vantrel Mixer");

// Layout in twips: left, top, width, height.
struct TwipsBox {
    double left;
    double top;
    double width;
    double height;

    [[nodiscard]] QRect pixels() const { return twipsRect(left, top, width, height); }
};

constexpr double kClientWidth = 5730;
constexpr double kClientHeight = 3555;

struct LabelLayout {
    const char *name;
    TwipsBox box;
    QString text;
    bool blackText;
};

// In drawing order: Label3 lies inside lblDisclaimer's box and comes after it,
// so it is drawn above it. The notice is one line, so it ends above Label3's row.
const std::array kLabels{
    LabelLayout{"lblTitle", {1050, 240, 3885, 240}, kTitle, true},
    LabelLayout{"lblDescription",
                {1320, 480, 3885, 690},
                QStringLiteral("This application is intended for use with the Vantrel IMU.  "
                               "Testing and demonstration use only - not for commecial applications."),
                true},
    LabelLayout{"lblDisclaimer",
                {255, 2625, 3870, 825},
                QStringLiteral("Copyright \u00a9 2025 Vantrel. All rights reserved."),
                true},
    LabelLayout{"Label3", {240, 2880, 2295, 255}, QStringLiteral("https://www.vantrel.example/"), false},
};

constexpr TwipsBox kIconBox{240, 240, 540, 540};
constexpr TwipsBox kOkBox{4245, 2625, 1260, 345};
constexpr TwipsBox kSysInfoBox{4260, 3075, 1245, 345};

struct LineLayout {
    QPointF from;
    QPointF to;
    QRgb colour;
    int widthPixels;
};

// Line1 index 0 then index 1: the grey line is drawn over the top of the wider
// white one, which leaves the etched look of a grey line with white beneath.
constexpr std::array kSeparator{
    LineLayout{{105, 2460}, {5654, 2460}, qRgb(255, 255, 255), 2},
    LineLayout{{90, 2445}, {5654, 2445}, qRgb(128, 128, 128), 1},
};

QPoint twipsPoint(QPointF twips)
{
    return {twipsToWholePixels(twips.x()), twipsToWholePixels(twips.y())};
}

QLabel *addLabel(QWidget *dialog, const LabelLayout &layout)
{
    auto *label = new QLabel(layout.text, dialog);
    label->setObjectName(QString::fromLatin1(layout.name));
    label->setGeometry(layout.box.pixels());
    label->setTextFormat(Qt::PlainText);
    // Text starts at the top left of its box and wraps at word breaks inside it.
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    if (layout.blackText) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Qt::black);
        label->setPalette(palette);
    }
    return label;
}

QPushButton *addButton(QWidget *dialog, const char *name, const QString &caption, const TwipsBox &box)
{
    auto *button = new QPushButton(caption, dialog);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(box.pixels());
    return button;
}

} // namespace

frmAbout::frmAbout()
    // A tool window stays out of the task bar; title and close button only,
    // so no minimise or maximise button.
    : QDialog(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(kTitle);
    setAttribute(Qt::WA_DeleteOnClose);
    // Qt leaves tool windows out of the quit-on-last-window-closed count; this
    // one must count, so an open About box keeps the process running.
    setAttribute(Qt::WA_QuitOnClose, true);
    setFixedSize(twipsToWholePixels(kClientWidth), twipsToWholePixels(kClientHeight));

    auto *picIcon = new QLabel(this);
    picIcon->setObjectName(QStringLiteral("picIcon"));
    picIcon->setGeometry(kIconBox.pixels());
    picIcon->setAlignment(Qt::AlignCenter);
    picIcon->setPixmap(QPixmap::fromImage(aboutIconImage()));

    for (const LabelLayout &entry : kLabels)
        addLabel(this, entry);

    m_cmdOK = addButton(this, "cmdOK", QStringLiteral("OK"), kOkBox);
    m_cmdOK->setDefault(true);
    connect(m_cmdOK, &QPushButton::clicked, this, &QWidget::close);

    // Nothing ever enables it, so it never acts and needs no handler.
    addButton(this, "cmdSysInfo", QStringLiteral("&System Info..."), kSysInfoBox)->setEnabled(false);

    m_cmdOK->setFocus();

    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void frmAbout::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    QPainter painter(this);
    for (const LineLayout &line : kSeparator) {
        painter.setPen(QPen(QColor::fromRgb(line.colour), line.widthPixels, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(twipsPoint(line.from), twipsPoint(line.to));
    }
}

void frmAbout::keyPressEvent(QKeyEvent *event)
{
    // OK is the cancel button as well: Esc presses it, just as Enter does.
    if (event->matches(QKeySequence::Cancel)) {
        m_cmdOK->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

frmAbout *showAboutDialog()
{
    // Clears itself when the dialog is destroyed on closing.
    static QPointer<frmAbout> openDialog;
    if (!openDialog)
        openDialog = new frmAbout;
    openDialog->show();
    openDialog->raise();
    openDialog->activateWindow();
    return openDialog;
}

} // namespace vantrel
