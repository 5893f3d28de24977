#pragma once
// The model of a spin button with two arrows: a value kept within its limits, and change
// handling that runs whenever the value changes, also when the program sets it.
#include <algorithm>
#include <functional>

namespace vadazu {

class SpinButton {
  public:
    SpinButton(int min, int max, int value) : Min(min), Max(max), value_(value) {}

    const int Min;
    const int Max;
    const int SmallChange = 1;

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
