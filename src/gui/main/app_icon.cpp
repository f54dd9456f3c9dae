// A rounded square with the product's initial, drawn at the sizes the desktop asks for.
#include "gui/main/app_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

namespace kc::gui {

QImage AppIconImage(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath square;
    square.addRoundedRect(QRectF(0.5, 0.5, size - 1.0, size - 1.0), size / 5.0, size / 5.0);
    painter.fillPath(square, QColor(0x1f, 0x6f, 0xb2));
    // The letter K on a 64-unit grid.
    const QPolygonF letter({{17, 13}, {26, 13}, {26, 29}, {37, 13}, {48, 13}, {34, 31}, {49, 51}, {38, 51}, {28, 37},
        {26, 39}, {26, 51}, {17, 51}});
    painter.scale(size / 64.0, size / 64.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPolygon(letter);
    painter.end();
    return image;
}

QIcon AppIcon()
{
    QIcon icon;
    for (int size : {16, 22, 32, 48, 64, 128})
        icon.addPixmap(QPixmap::fromImage(AppIconImage(size)));
    return icon;
}

} // namespace kc::gui
