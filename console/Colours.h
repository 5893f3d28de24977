#pragma once
// Colour values 0x00BBGGRR, and 0x800000nn for the system colour nn, as Qt colours.
#include <QColor>
#include <QPalette>
#include <cstdint>

namespace vadazu::console {

inline QColor toQColor(std::uint32_t value, const QPalette& palette) {
    if (value & 0x80000000u) {
        switch (value & 0xFFu) {
            case 4:  // menu background
                return palette.color(QPalette::Window);
            case 15:  // button face
                return palette.color(QPalette::Button);
            case 5:  // window background
                return palette.color(QPalette::Base);
            case 8:  // window text
                return palette.color(QPalette::WindowText);
            default:
                return palette.color(QPalette::Window);
        }
    }
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}

}  // namespace vadazu::console
