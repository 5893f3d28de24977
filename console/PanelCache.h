#pragma once
// The window's style: Fusion, with each line box's panel (its rounded frame and fill) drawn once
// per size, state and palette and then copied. The sent line and the send-buffer box repaint
// for every character sent, and drawing the antialiased frame anew each time was a third of the
// window's painting. The panel's inside is one colour: it is filled, and only its frame is
// copied, blended over what is below.
#include <QColor>
#include <QPixmap>
#include <QProxyStyle>
#include <QRect>
#include <QStyleOption>
#include <vector>

namespace vadazu::console {

class PanelCache : public QProxyStyle {
  public:
    // Over `base` (taken over), Fusion when null.
    explicit PanelCache(QStyle* base = nullptr);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;

  private:
    struct Key {
        QSize size;
        int state = 0;
        qint64 palette = 0;
        int direction = 0;
        int lineWidth = 0;
        int features = 0;
        qreal ratio = 1;
        bool operator==(const Key&) const = default;
    };
    struct Panel {
        Key key;
        QPixmap pixmap;
        // The inside, of one opaque colour; empty when the panel has none.
        QRect inside;
        QColor fill;
    };
    const Panel& panel(const Key& key, const QStyleOptionFrame& frame, const QWidget* widget) const;
    // A few: one per box size, state and palette.
    mutable std::vector<Panel> panels_;
};

// Sets the application's style: PanelCache over Fusion.
void useWindowStyle();

}  // namespace vadazu::console
