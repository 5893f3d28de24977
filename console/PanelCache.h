#pragma once
// The window's style: Fusion, with each line box's panel (its rounded frame and fill) drawn once
// per size, state and palette and then copied. The sent line and the send-buffer box repaint
// for every character sent, and drawing the antialiased frame anew each time was a third of the
// window's painting.
#include <QProxyStyle>

namespace vadazu::console {

class PanelCache : public QProxyStyle {
  public:
    // Over `base` (taken over), Fusion when null.
    explicit PanelCache(QStyle* base = nullptr);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

// Sets the application's style: PanelCache over Fusion.
void useWindowStyle();

}  // namespace vadazu::console
