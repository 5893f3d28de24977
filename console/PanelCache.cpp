#include "console/PanelCache.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QStyleFactory>
#include <QStyleOption>
#include <algorithm>

namespace vadazu::console {

namespace {
// Qt's raster painter hands a fill of 96 rows or more to its thread pool and waits for it; a
// copy made in bands of fewer rows stays on the window's thread.
constexpr int kBandRows = 64;
// Larger panels are drawn directly: no box of the window is near this.
constexpr int kMaxCachedSide = 4096;
}  // namespace

PanelCache::PanelCache(QStyle* base)
    : QProxyStyle(base ? base : QStyleFactory::create(QStringLiteral("Fusion"))) {}

void PanelCache::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                               QPainter* painter, const QWidget* widget) const {
    const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
    const QSize size = option ? option->rect.size() : QSize();
    // Only where a copy is exactly what drawing would give: no rotation or scale.
    if (element != PE_PanelLineEdit || !frame || size.isEmpty() || size.width() > kMaxCachedSide ||
        size.height() > kMaxCachedSide || painter->transform().type() > QTransform::TxTranslate) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QString key = QStringLiteral("vadazu-panel-%1x%2-%3-%4-%5-%6-%7-%8")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(static_cast<unsigned>(option->state))
                            .arg(option->palette.cacheKey())
                            .arg(static_cast<int>(option->direction))
                            .arg(frame->lineWidth)
                            .arg(static_cast<int>(frame->features))
                            .arg(ratio);
    QPixmap panel;
    if (!QPixmapCache::find(key, &panel)) {
        panel = QPixmap(size * ratio);
        panel.setDevicePixelRatio(ratio);
        panel.fill(Qt::transparent);
        QStyleOptionFrame at = *frame;
        at.rect = QRect(QPoint(0, 0), size);
        QPainter p(&panel);
        QProxyStyle::drawPrimitive(element, &at, &p, widget);
        p.end();
        QPixmapCache::insert(key, panel);
    }
    const QPoint to = option->rect.topLeft();
    for (int y = 0; y < size.height(); y += kBandRows) {
        const int rows = std::min(kBandRows, size.height() - y);
        painter->drawPixmap(QRect(to.x(), to.y() + y, size.width(), rows), panel,
                            QRectF(0, y * ratio, size.width() * ratio, rows * ratio));
    }
}

void useWindowStyle() {
    QApplication::setStyle(new PanelCache);
}

}  // namespace vadazu::console
