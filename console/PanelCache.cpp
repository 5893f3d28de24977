#include "console/PanelCache.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QStyleFactory>
#include <QStyleOption>
#include <algorithm>
#include <cstddef>
#include <utility>

namespace vadazu::console {

namespace {
// Qt's raster painter hands a fill of 96 rows or more to its thread pool and waits for it; a
// copy made in bands of fewer rows stays on the window's thread.
constexpr int kBandRows = 64;
// Larger panels are drawn directly: no box of the window is near this.
constexpr int kMaxCachedSide = 4096;
constexpr std::size_t kMaxPanels = 32;
}  // namespace

PanelCache::PanelCache(QStyle* base)
    : QProxyStyle(base ? base : QStyleFactory::create(QStringLiteral("Fusion"))) {}

namespace {
// The rectangle inside `image` of the colour at its centre, opaque, reaching to within a few
// pixels of every edge; empty when there is none.
QRect insideOf(const QImage& image) {
    constexpr int kMaxEdge = 6;
    const QPoint centre(image.width() / 2, image.height() / 2);
    const QRgb colour = image.pixel(centre);
    if (qAlpha(colour) != 255)
        return {};
    for (int edge = 1; edge <= kMaxEdge; ++edge) {
        const QRect inside = image.rect().adjusted(edge, edge, -edge, -edge);
        if (inside.isEmpty())
            return {};
        bool uniform = true;
        for (int y = inside.top(); uniform && y <= inside.bottom(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = inside.left(); x <= inside.right(); ++x) {
                if (row[x] != colour) {
                    uniform = false;
                    break;
                }
            }
        }
        if (uniform)
            return inside;
    }
    return {};
}
}  // namespace

const PanelCache::Panel& PanelCache::panel(const Key& key, const QStyleOptionFrame& frame,
                                           const QWidget* widget) const {
    for (const Panel& p : panels_) {
        if (p.key == key)
            return p;
    }
    if (panels_.size() >= kMaxPanels)
        panels_.erase(panels_.begin());
    Panel made;
    made.key = key;
    made.pixmap = QPixmap(key.size * key.ratio);
    made.pixmap.setDevicePixelRatio(key.ratio);
    made.pixmap.fill(Qt::transparent);
    QStyleOptionFrame at = frame;
    at.rect = QRect(QPoint(0, 0), key.size);
    QPainter painter(&made.pixmap);
    QProxyStyle::drawPrimitive(PE_PanelLineEdit, &at, &painter, widget);
    painter.end();
    if (key.ratio == 1.0) {
        const QImage image =
            made.pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        made.inside = insideOf(image);
        if (!made.inside.isEmpty())
            made.fill = QColor::fromRgba(image.pixel(made.inside.topLeft()));
    }
    panels_.push_back(std::move(made));
    return panels_.back();
}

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
    Key key;
    key.size = size;
    key.state = static_cast<int>(option->state);
    key.palette = option->palette.cacheKey();
    key.direction = static_cast<int>(option->direction);
    key.lineWidth = frame->lineWidth;
    key.features = static_cast<int>(frame->features);
    key.ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const Panel& p = panel(key, *frame, widget);
    const QPoint to = option->rect.topLeft();
    const auto copy = [&](int x, int y, int w, int h) {
        for (int row = y; row < y + h; row += kBandRows) {
            const int rows = std::min(kBandRows, y + h - row);
            painter->drawPixmap(
                QRect(to.x() + x, to.y() + row, w, rows), p.pixmap,
                QRectF(x * key.ratio, row * key.ratio, w * key.ratio, rows * key.ratio));
        }
    };
    // A fill gives the inside's pixels as the copy would only when it is painted over plainly.
    if (p.inside.isEmpty() || painter->opacity() != 1.0 ||
        painter->compositionMode() != QPainter::CompositionMode_SourceOver) {
        copy(0, 0, size.width(), size.height());
        return;
    }
    const QRect in = p.inside;
    copy(0, 0, size.width(), in.top());
    copy(0, in.bottom() + 1, size.width(), size.height() - in.bottom() - 1);
    copy(0, in.top(), in.left(), in.height());
    copy(in.right() + 1, in.top(), size.width() - in.right() - 1, in.height());
    for (int row = in.top(); row <= in.bottom(); row += kBandRows) {
        const int rows = std::min(kBandRows, in.bottom() + 1 - row);
        painter->fillRect(QRect(to.x() + in.left(), to.y() + row, in.width(), rows), p.fill);
    }
}

void useWindowStyle() {
    QApplication::setStyle(new PanelCache);
}

}  // namespace vadazu::console
