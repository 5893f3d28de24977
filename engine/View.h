#pragma once
// What the keyer tells the window. Calls come from the keying thread; the window's side
// marshals them to its own thread, newest value winning.
#include <cstdint>
#include <string>

#include "engine/Text.h"

namespace vadazu {

// The main window's controls that the keyer writes to.
enum class Control : std::uint8_t {
    Text1_0,    // speed box
    Text1_1,    // frequency box
    Text2,      // sent-text line
    Text3,      // send buffer
    Text5,      // callsign
    Text7,      // operator name
    Text8,      // location
    Command1,   // TX
    Command2,   // Pauza
    Command3,   // F1
    Command5,   // F2
    Command6,   // F3
    Command7,   // F4
    Command8,   // F5
    Command9,   // F6
    Command10,  // ZVUK
    Option1,
    Option2,
    Option3,
    Text9,   // serial number
    Label7,  // status line: speed, paddle mode, port
    Count
};

// Colours as 0x00BBGGRR, or 0x800000nn for system colour nn.
inline constexpr std::uint32_t kYellow = 0x0000FFFF;
inline constexpr std::uint32_t kMenuColour = 0x80000004;
inline constexpr std::uint32_t kButtonFace = 0x8000000F;

class View {
  public:
    virtual ~View() = default;
    virtual void setText(Control control, const Text& text) = 0;
    virtual void setBackColour(Control control, std::uint32_t colour) = 0;
    virtual void setToolTip(Control control, const Text& text) = 0;
    // Selects an option button (settings reload and device fallback never need more).
    virtual void setChecked(Control control, bool checked) = 0;
    // Tells the operator something once: a damaged setting, a device that failed.
    virtual void notify(const std::string& message) = 0;
    // Port 0..2 now keys the simulated port instead of the device the operator chose.
    virtual void showPortSimulated(int port, const std::string& chosenDevice) = 0;
    // Port 0..2 keys its device again: the device lost while keying is back.
    virtual void showPortDevice(int port) { (void)port; }
};

// A view that shows nothing, for tools and tests that only look at the port.
class NullView : public View {
  public:
    void setText(Control, const Text&) override {}
    void setBackColour(Control, std::uint32_t) override {}
    void setToolTip(Control, const Text&) override {}
    void setChecked(Control, bool) override {}
    void notify(const std::string&) override {}
    void showPortSimulated(int, const std::string&) override {}
};

}  // namespace vadazu
