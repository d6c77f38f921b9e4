#pragma once

#include <QColor>
#include <QWidget>

// The round status lamp of the library group: a radial gradient from the light
// colour in its lit centre to the dark colour at its rim, outlined in the dark one.
class TXmlStatusLamp : public QWidget
{
    Q_OBJECT

public:
    static constexpr int LampSize = 49;

    explicit TXmlStatusLamp(QWidget* AParent = nullptr);

    void SetColors(const QColor& ADark, const QColor& ALight);
    const QColor& Dark() const { return FDark; }
    const QColor& Light() const { return FLight; }

    QSize sizeHint() const override { return {LampSize, LampSize}; }

protected:
    void paintEvent(QPaintEvent* AEvent) override;

private:
    QColor FDark;
    QColor FLight;
};
