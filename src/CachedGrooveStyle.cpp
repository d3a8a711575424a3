/*
 * Paints a progress bar's groove from a pixmap held in QPixmapCache, and hands other controls to
 * the base style unchanged.
 */
#include "CachedGrooveStyle.h"

#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QStyleOptionProgressBar>

CachedGrooveStyle::CachedGrooveStyle() : QProxyStyle()
{
    // Follows whatever the application's style is, as the bars would without it.
    setObjectName(QStringLiteral("CachedGrooveStyle"));
}

void CachedGrooveStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                    const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionProgressBar*>(option);
    // An empty rectangle goes to the base style, as no pixmap can be made for it.
    if (element != CE_ProgressBarGroove || !bar || option->rect.isEmpty()) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // Everything the groove's look depends on: its size and scale, colours, state and direction.
    const qreal scale = painter->device()->devicePixelRatioF();
    // The position is left out, so bars that differ only in place share one pixmap.
    const QString key = QStringLiteral("tarnwick-groove-%1x%2@%3-%4-%5-%6")
                            .arg(option->rect.width())
                            .arg(option->rect.height())
                            .arg(scale)
                            .arg(option->palette.cacheKey())
                            .arg(uint(option->state))
                            .arg(int(option->direction));
    QPixmap groove;
    if (!QPixmapCache::find(key, &groove)) {
        // The pixmap is sized in device pixels: 370 by 25 at scale 2 gives 740 by 50. Setting the
        // ratio lets the style go on drawing in logical units.
        groove = QPixmap(option->rect.size() * scale);
        groove.setDevicePixelRatio(scale);
        groove.fill(Qt::transparent);
        QStyleOptionProgressBar atOrigin = *bar;
        atOrigin.rect.moveTopLeft(QPoint(0, 0));
        QPainter drawing(&groove);
        QProxyStyle::drawControl(element, &atOrigin, &drawing, widget);
        // The painter must let go of the pixmap before the cache takes a copy of it.
        drawing.end();
        QPixmapCache::insert(key, groove);
    }
    painter->drawPixmap(option->rect.topLeft(), groove);
}
