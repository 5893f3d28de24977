#pragma once
// The model of a spin button with two arrows: a value kept within its limits, and change
// handling that runs whenever the value changes, also when the program sets it.
#include <algorithm>
#include <functional>

namespace vadazu {

class SpinButton {
  public:
    SpinButton(int min, int max, int value, int delayMs)
        : Min(min), Max(max), Delay(delayMs), value_(value) {}

    const int Min;
    const int Max;
    const int SmallChange = 1;
    const int Delay;  // auto-repeat interval while an arrow is held, in ms

    int Value() const { return value_; }
    void setValue(int value) {
        value = std::clamp(value, Min, Max);
        if (value == value_)
            return;
        value_ = value;
        if (onChange)
            onChange();
    }
    void up() { setValue(value_ + SmallChange); }
    void down() { setValue(value_ - SmallChange); }

    std::function<void()> onChange;

  private:
    int value_;
};

}  // namespace vadazu
