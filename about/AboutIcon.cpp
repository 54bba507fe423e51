#include "about/AboutIcon.h"

#include <QPainter>
#include <QPolygon>

namespace vantrel {

namespace {

QColor classic(int index)
{
    return QColor::fromRgb(kClassicPalette.at(static_cast<std::size_t>(index)));
}

const QColor kBlack = classic(0);
const QColor kNavy = classic(4);
const QColor kSilver = classic(7);
const QColor kGrey = classic(8);
const QColor kRed = classic(9);
const QColor kLime = classic(10);
const QColor kYellow = classic(11);
const QColor kBlue = classic(12);
const QColor kWhite = classic(15);

// A shaft with a solid head; the head's corners are listed tip first.
void drawArrow(QPainter &painter, const QColor &colour, QLine shaft, const QPolygon &head)
{
    painter.setPen(QPen(colour, 2, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(shaft);
    painter.setPen(colour);
    painter.setBrush(colour);
    painter.drawPolygon(head);
}

void drawUnit(QPainter &painter)
{
    // A small box seen from above and to the right: white top, grey side, silver front.
    painter.setPen(kBlack);
    painter.setBrush(kWhite);
    painter.drawPolygon(QPolygon({{9, 13}, {13, 9}, {24, 9}, {20, 13}}));
    painter.setBrush(kGrey);
    painter.drawPolygon(QPolygon({{20, 13}, {24, 9}, {24, 20}, {20, 24}}));
    painter.setBrush(kSilver);
    painter.drawRect(9, 13, 11, 11);
    // The sensor die on the front face.
    painter.setPen(kNavy);
    painter.setBrush(kNavy);
    painter.drawRect(12, 16, 5, 5);
    painter.setPen(kYellow);
    painter.drawPoint(13, 17);
}

} // namespace

QImage aboutIconImage()
{
    QImage image(kAboutIconSize, kAboutIconSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // No antialiasing: blended edges would bring in colours outside the palette.
    painter.setRenderHint(QPainter::Antialiasing, false);

    drawArrow(painter, kRed, {20, 19, 27, 19}, QPolygon({{31, 19}, {27, 15}, {27, 23}}));
    drawArrow(painter, kLime, {14, 9, 14, 4}, QPolygon({{14, 0}, {10, 4}, {18, 4}}));
    drawArrow(painter, kBlue, {9, 24, 5, 28}, QPolygon({{1, 31}, {2, 25}, {7, 30}}));
    drawUnit(painter);
    return image;
}

} // namespace vantrel
