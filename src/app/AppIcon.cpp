/*
 * Paints the program's icon in code rather than loading an image: Draw renders one square pixmap
 * of a given edge, and AppMainIcon gathers one pixmap per listed size into a QIcon.
 */
#include "app/AppIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

QPixmap Draw(int ASize)
{
    QPixmap pm(ASize, ASize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = ASize;
    QLinearGradient back(0, 0, 0, s);
    back.setColorAt(0, QColor(0x2E7D32));
    back.setColorAt(1, QColor(0x1B5E20));
    p.setPen(Qt::NoPen);
    p.setBrush(back);
    p.drawRoundedRect(QRectF(0, 0, s, s).adjusted(s * 0.04, s * 0.04, -s * 0.04, -s * 0.04), s * 0.2, s * 0.2);
    // A pair of beamed notes.
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(s * 0.33, s * 0.70), s * 0.12, s * 0.09);
    p.drawEllipse(QPointF(s * 0.68, s * 0.62), s * 0.12, s * 0.09);
    // At least one pixel wide, so at 16 pixels, where 0.06 of the edge is 0.96, the stems still
    // show.
    const qreal stem = qMax<qreal>(1.0, s * 0.06);
    p.drawRect(QRectF(s * 0.45 - stem, s * 0.26, stem, s * 0.44));
    p.drawRect(QRectF(s * 0.80 - stem, s * 0.18, stem, s * 0.44));
    QPainterPath beam;
    // The beam starts at the left side of the first stem's top and runs 0.12 of the edge thick to
    // the second stem's right edge.
    beam.moveTo(s * 0.45 - stem, s * 0.26);
    beam.lineTo(s * 0.80, s * 0.18);
    beam.lineTo(s * 0.80, s * 0.30);
    beam.lineTo(s * 0.45 - stem, s * 0.38);
    beam.closeSubpath();
    p.drawPath(beam);
    return pm;
}

} // namespace

QIcon AppMainIcon()
{
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128})
        icon.addPixmap(Draw(size));
    return icon;
}
