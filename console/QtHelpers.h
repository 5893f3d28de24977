#pragma once
// What every window of the program needs from Qt: its fonts and the keyer's texts as Qt's.
#include <QFont>
#include <QString>
#include <string_view>

#include "console/Layout.h"
#include "engine/Text.h"

namespace vadazu::console {

// The nearest metric-compatible sans-serif for the windows' fonts, sized in pixels at 96 dpi.
inline QFont windowFont(double points, bool bold = false, bool italic = false,
                        bool underline = false) {
    QFont f(QStringLiteral("Liberation Sans"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(static_cast<int>(points * 96.0 / 72.0 + 0.5));
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    return f;
}

inline QFont windowFont(const FontSpec& font) {
    return windowFont(font.points, font.bold, font.italic, font.underline);
}

inline QString toQString(const Text& t) {
    return QString::fromUcs4(t.data(), static_cast<qsizetype>(t.size()));
}

// The tables' ASCII names and captions.
inline QString latin1(std::string_view s) {
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

inline Text toText(const QString& s) {
    return s.toStdU32String();
}

}  // namespace vadazu::console
