#pragma once
// The main window's controls: place and size in twips (15 to a pixel at 96 dpi), relative to
// the client area or, for the port selection's controls, to their frame.
#include <array>
#include <string_view>

namespace vadazu::console {

inline constexpr int kTwipsPerPixel = 15;
constexpr int px(int twips) {
    return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel;
}

struct Place {
    std::string_view name;
    int left, top, width, height;
};

inline constexpr int kClientWidth = 6780;
inline constexpr int kClientHeight = 5715;

// The last two rows: the contest serial number, below the send buffer in the station line's
// style.
inline constexpr std::array<Place, 36> kPlaces{{
    {"Label4_0", 0, 120, 735, 255},    {"Label4_1", 840, 120, 855, 255},
    {"Text1_0", 0, 360, 495, 375},     {"SpinButton1", 480, 360, 255, 375},
    {"Text1_1", 840, 360, 615, 375},   {"SpinButton2", 1440, 360, 255, 375},
    {"Command4", 1800, 360, 735, 375}, {"Command10", 3240, 360, 975, 375},
    {"Command1", 4440, 360, 975, 375}, {"Command2", 5640, 360, 855, 375},
    {"Line1_0", 0, 840, 6720, 30},  // a line of width 2 px, centred on its y
    {"Command3", 240, 960, 855, 375},  {"Command5", 1320, 960, 855, 375},
    {"Command6", 2400, 960, 855, 375}, {"Command7", 3480, 960, 855, 375},
    {"Command8", 4560, 960, 855, 375}, {"Command9", 5640, 960, 855, 375},
    {"Line1_1", 0, 1440, 6720, 30},    {"Label1_0", 120, 1560, 495, 255},
    {"Text5", 600, 1560, 1095, 285},   {"Label1_2", 2040, 1560, 615, 255},
    {"Text7", 2760, 1560, 1215, 285},  {"Label1_3", 4200, 1560, 615, 255},
    {"Text8", 4920, 1560, 1575, 285},  {"Text2", 0, 1920, 6735, 375},
    {"Text3", 0, 2400, 6735, 1935},    {"Frame1", 4440, 4440, 1815, 1215},
    {"Option1", 240, 360, 255, 195},   {"Option2", 240, 600, 255, 195},
    {"Option3", 240, 840, 255, 195},   {"Label3", 600, 360, 975, 255},
    {"Label4_2", 600, 600, 975, 255},  {"Label6", 600, 840, 1095, 255},
    {"Label2", 2160, 5160, 2055, 375}, {"Label1_4", 120, 4560, 495, 255},
    {"Text9", 600, 4560, 735, 285},
}};

}  // namespace vadazu::console
