/*
 * Stacks two auto-repeating buttons and turns each click, single or repeated while held, into a +1
 * or -1 call to onStep.
 */
#include "console/SpinArrows.h"

#include <algorithm>

namespace vadazu::console {

namespace {
// Held, an arrow first waits as a keyboard repeat does, so a click is one step.
constexpr int kFirstRepeatMs = 300;
}  // namespace

SpinArrows::SpinArrows(int delayMs, QWidget* parent)
    : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this)) {
    for (auto [button, type, step] :
         {std::tuple{up_, Qt::UpArrow, 1}, std::tuple{down_, Qt::DownArrow, -1}}) {
        button->setArrowType(type);
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRepeat(true);
        button->setAutoRepeatDelay(kFirstRepeatMs);
        // A delay of zero or less becomes 1 ms, so the interval stays positive.
        button->setAutoRepeatInterval(std::max(1, delayMs));
        connect(button, &QToolButton::clicked, this, [this, s = step] {
            // Looked up at each click, so onStep may be set after construction; while it is empty,
            // steps are dropped.
            if (onStep)
                onStep(s);
        });
    }
    setFocusPolicy(Qt::NoFocus);
}

void SpinArrows::resizeEvent(QResizeEvent*) {
    const int half = height() / 2;
    up_->setGeometry(0, 0, width(), half);
    // The lower arrow takes the odd pixel: height 17 gives 8 above and 9 below.
    down_->setGeometry(0, half, width(), height() - half);
}

}  // namespace vadazu::console
