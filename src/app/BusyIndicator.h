#pragma once

#include <QWidget>

class QTimer;

// An activity indicator laid over its parent's whole client area: a dimmed
// veil with a turning ring of dots. It swallows the mouse while shown.
class TBusyIndicator : public QWidget
{
    Q_OBJECT

public:
    explicit TBusyIndicator(QWidget* AParent);

    // Shows and animates, or stops and hides.
    void SetActive(bool AValue);
    bool Active() const { return isVisible(); }
    // How far the ring has turned, in steps; moves while active.
    int Step() const { return FStep; }

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    void paintEvent(QPaintEvent* AEvent) override;

private:
    QTimer* FTimer = nullptr;
    int FStep = 0;
};
