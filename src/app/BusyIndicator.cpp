/*
 * Lays a translucent veil with a ring of twelve dots over its parent: a timer advances a step
 * counter every 80 ms and repaints, the paint code shades each dot by how far the head has moved
 * past it, and an event filter on the parent keeps the overlay at the parent's size.
 */
#include "app/BusyIndicator.h"

#include <QEvent>
#include <QPainter>
#include <QTimer>

#include <cmath>

namespace {
constexpr int kDots = 12;
constexpr int kStepMs = 80;
} // namespace

TBusyIndicator::TBusyIndicator(QWidget* AParent) : QWidget(AParent)
{
    setAttribute(Qt::WA_NoSystemBackground);
    FTimer = new QTimer(this);
    FTimer->setInterval(kStepMs);
    connect(FTimer, &QTimer::timeout, this, [this] {
        // Wrapping at a multiple of kDots bounds the counter without moving the ring's head.
        FStep = (FStep + 1) % (kDots * 1000);
        update();
    });
    // Follows the parent's size.
    AParent->installEventFilter(this);
    setGeometry(AParent->rect());
    hide();
}

void TBusyIndicator::SetActive(bool AValue)
{
    if (AValue) {
        setGeometry(parentWidget()->rect());
        raise();
        show();
        FTimer->start();
    } else {
        FTimer->stop();
        hide();
    }
}

bool TBusyIndicator::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == parentWidget() && AEvent->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(AWatched, AEvent);
}

void TBusyIndicator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(255, 255, 255, 150));
    const QPointF centre = QRectF(rect()).center();
    const double radius = 18;
    p.setPen(Qt::NoPen);
    for (int i = 0; i < kDots; ++i) {
        const double angle = 2 * M_PI * i / kDots;
        // The dot at the head is darkest, the tail fades.
        const int age = (FStep - i + kDots * 1000) % kDots;
        p.setBrush(QColor(40, 80, 160, 255 - age * 18));
        p.drawEllipse(centre + QPointF(radius * std::cos(angle), radius * std::sin(angle)), 3.5, 3.5);
    }
}
