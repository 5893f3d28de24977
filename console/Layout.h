#pragma once
// The windows' controls as tables: kind, place and size in twips (15 to a pixel at 96 dpi),
// relative to the client area or, for the port selection's controls, to their frame; caption,
// font and colours.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/View.h"

namespace vadazu::console {

inline constexpr int kTwipsPerPixel = 15;
constexpr int px(int twips) {
    return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel;
}

// A control's own font, in points; a control without one has the window's.
struct FontSpec {
    double points;
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

inline constexpr std::optional<FontSpec> kWindowFont = std::nullopt;
inline constexpr FontSpec kBold{8.25, true};
inline constexpr FontSpec kLargeBold{9.75, true};
inline constexpr FontSpec kHeading{12, true, false, true};
inline constexpr FontSpec kBoldItalic{8.25, true, true};
inline constexpr FontSpec kTitle{18, true};

// Colours are 0x00BBGGRR, or 0x800000nn for the system colour nn (engine/View.h).
inline constexpr std::uint32_t kNoColour = 0xFFFFFFFFu;  // the parent's or the style's

enum class Kind {
    Label,
    Box,        // a text box the operator types in
    LockedBox,  // a text box that only shows
    Button,     // takes no focus; `back` is its face
    Arrows,     // a spin button
    Line,       // a separator, 2 px thick on its y; `back` is its colour
    Frame,
    Option,
};

struct Place {
    std::string_view name;
    int left, top, width, height;
    Kind kind = Kind::Label;
    std::string_view caption = {};
    std::optional<FontSpec> font = {};
    std::uint32_t back = kNoColour;
    std::uint32_t fore = kNoColour;
    std::string_view frame = {};  // the frame it sits in; empty for the client area
    std::string_view tip = {};
};

inline constexpr int kClientWidth = 6780;
inline constexpr int kClientHeight = 5715;

// In the order the controls are made, which is also the order they stack in where they touch.
inline constexpr std::array<Place, 37> kPlaces{{
    // Speed and tone, and the buttons beside them.
    {"Label4_0", 0, 120, 735, 255, Kind::Label, "Brzina", kLargeBold, kNoColour, 0x00000040},
    {"Label4_1", 840, 120, 855, 255, Kind::Label, "Frekve", kLargeBold, kNoColour, 0x00000040},
    {"Text1_0", 0, 360, 495, 375, Kind::Box, "", kLargeBold, 0x00C0FFFF, 0x00FF0000},
    {"Text1_1", 840, 360, 615, 375, Kind::LockedBox, "", kLargeBold, 0x00C0FFFF, 0x00FF0000},
    {"SpinButton1", 480, 360, 255, 375, Kind::Arrows},
    {"SpinButton2", 1440, 360, 255, 375, Kind::Arrows},
    {"Command4", 1800, 360, 735, 375, Kind::Button, "Opcije", kBold, kNoColour, kNoColour, "",
     "Opcije programa"},
    {"Command10", 3240, 360, 975, 375, Kind::Button, "ZVUK", kBold, kMenuColour, kNoColour, "",
     "Predaja"},
    {"Command1", 4440, 360, 975, 375, Kind::Button, "TX", kBold, kMenuColour, kNoColour, "",
     "Predaja"},
    {"Command2", 5640, 360, 855, 375, Kind::Button, "Pauza", kBold, kButtonFace, kNoColour, "",
     "Pauza"},
    {"Line1_0", 0, 840, 6720, 30, Kind::Line, "", kWindowFont, 0x00008000},
    {"Line1_1", 0, 1440, 6720, 30, Kind::Line, "", kWindowFont, 0x00008000},
    // The message buttons F1 ... F6.
    {"Command3", 240, 960, 855, 375, Kind::Button, "F1", kBold},
    {"Command5", 1320, 960, 855, 375, Kind::Button, "F2", kBold},
    {"Command6", 2400, 960, 855, 375, Kind::Button, "F3", kBold},
    {"Command7", 3480, 960, 855, 375, Kind::Button, "F4", kBold},
    {"Command8", 4560, 960, 855, 375, Kind::Button, "F5", kBold},
    {"Command9", 5640, 960, 855, 375, Kind::Button, "F6", kBold},
    // The station line, and the contest serial number in its style below the send buffer.
    {"Label1_0", 120, 1560, 495, 255, Kind::Label, "ZN", kHeading},
    {"Label1_2", 2040, 1560, 615, 255, Kind::Label, "Oper", kHeading},
    {"Label1_3", 4200, 1560, 615, 255, Kind::Label, "QTH", kHeading},
    {"Label1_4", 120, 4560, 495, 255, Kind::Label, "NR", kHeading},
    {"Text5", 600, 1560, 1095, 285, Kind::LockedBox, "", kBold, kNoColour, 0x000000FF},
    {"Text7", 2760, 1560, 1215, 285, Kind::LockedBox, "", kBold, kNoColour, 0x000000FF},
    {"Text8", 4920, 1560, 1575, 285, Kind::LockedBox, "", kBold, kNoColour, 0x000000FF},
    {"Text9", 600, 4560, 735, 285, Kind::LockedBox, "", kBold, kNoColour, 0x000000FF},
    // Beside NR: the speed, the paddle mode and the port, in two lines at most.
    {"Label7", 1440, 4560, 2940, 540, Kind::Label, "", kWindowFont},
    // What is being typed, and the send buffer.
    // The sent-text line: its pale cyan, with a grey dark enough to read on it.
    {"Text2", 0, 1920, 6735, 375, Kind::Box, "", kWindowFont, 0x00FFFFC0, 0x00404040},
    {"Text3", 0, 2400, 6735, 1935, Kind::LockedBox, "", kBold, 0x00FFFFFF, 0x00000000},
    // The port selection.
    {"Frame1", 4440, 4440, 1815, 1215, Kind::Frame, "Bazna Adresa - Heksa", kWindowFont, kNoColour,
     0x00C000C0},
    {"Option1", 240, 360, 255, 195, Kind::Option, "Option1", kWindowFont, kNoColour, kNoColour,
     "Frame1"},
    {"Label3", 600, 360, 975, 255, Kind::Label, "LPT1: 378", kWindowFont, kNoColour, 0x00404080,
     "Frame1"},
    {"Option2", 240, 600, 255, 195, Kind::Option, "Option2", kWindowFont, kNoColour, kNoColour,
     "Frame1"},
    {"Label4_2", 600, 600, 975, 255, Kind::Label, "LPT2: 278", kWindowFont, kNoColour, 0x00404080,
     "Frame1"},
    {"Option3", 240, 840, 255, 195, Kind::Option, "Option3", kWindowFont, kNoColour, kNoColour,
     "Frame1"},
    {"Label6", 600, 840, 1095, 255, Kind::Label, "LPT3: 3BC", kWindowFont, kNoColour, 0x00404080,
     "Frame1"},
    {"Label2", 2160, 5160, 2055, 375, Kind::Label, "vadazu CW keyer, 2026", kBoldItalic, kNoColour,
     0x00004000},
}};

// The settings window's title and buttons. Its boxes and their labels are tables of their own
// beside the window's code (console/SettingsWindow.cpp), with what may be typed in each box.
inline constexpr std::array<Place, 3> kSettingsPlaces{{
    {"Label1", 1920, 240, 2415, 375, Kind::Label, "PARAMETRI", kTitle, kNoColour, 0x000000FF},
    {"Command2", 1080, 4080, 975, 375, Kind::Button, "Odustani", kBold},
    {"Command3", 2400, 4080, 855, 375, Kind::Button, "Sacuvaj", kBold},
}};

}  // namespace vadazu::console
