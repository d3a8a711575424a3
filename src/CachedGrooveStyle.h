// The style of the progress window's bars: the application's own, with the bar's empty groove
// drawn once and kept. The groove never changes with the value, yet Fusion draws it anew, anti-
// aliased, on every value: three quarters of what a bar costs to draw (0.23 of 0.31 ms at 370 by
// 25 pixels), which is most of what the program spends while a run goes on.
#pragma once

#include <QProxyStyle>

class CachedGrooveStyle : public QProxyStyle {
public:
    CachedGrooveStyle();

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
};
