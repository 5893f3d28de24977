#pragma once
// Two arrows and no text: the spin button's face. It keeps no value; each step (a click, or
// every `Delay` ms while an arrow is held: `delayMs`, the only place the spin button's `Delay`
// lives) is reported, and the keyer's model does the rest.
#include <QToolButton>
#include <QWidget>
#include <functional>

namespace vadazu::console {

class SpinArrows : public QWidget {
  public:
    SpinArrows(int delayMs, QWidget* parent);

    // +1 for the upper arrow, -1 for the lower.
    std::function<void(int)> onStep;

    QToolButton* upArrow() const { return up_; }
    QToolButton* downArrow() const { return down_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QToolButton* up_;
    QToolButton* down_;
};

}  // namespace vadazu::console
