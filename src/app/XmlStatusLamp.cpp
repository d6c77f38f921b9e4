/*
 * Paints the round lamp in its two colours; SetColors schedules a repaint only when a colour
 * really changes.
 */
#include "app/XmlStatusLamp.h"

#include <QPainter>
#include <QRadialGradient>

TXmlStatusLamp::TXmlStatusLamp(QWidget* AParent) : QWidget(AParent), FDark(0xA9A9A9), FLight(0xFAEBD7)
{
    setFixedSize(LampSize, LampSize);
}

void TXmlStatusLamp::SetColors(const QColor& ADark, const QColor& ALight)
{
    if (ADark == FDark && ALight == FLight)
        return;
    FDark = ADark;
    FLight = ALight;
    update();
}

void TXmlStatusLamp::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The one-pixel inset keeps the 1.5-pixel outline inside the widget. For the 49-pixel lamp the
    // circle is 47 across, so the focus sits 47/6, about 7.8 pixels, up and to the left of the
    // centre.
    const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
    // The highlight sits a little above and left of the centre, as on a lit bulb.
    QRadialGradient gradient(circle.center(), circle.width() / 2, circle.center() - QPointF(circle.width() / 6, circle.height() / 6));
    gradient.setColorAt(0, FLight);
    gradient.setColorAt(1, FDark);
    p.setBrush(gradient);
    p.setPen(QPen(FDark, 1.5));
    p.drawEllipse(circle);
}
