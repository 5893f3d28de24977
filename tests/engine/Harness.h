#pragma once
// A keyer on virtual time and simulated ports, recording every data-register write.
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Keyer.h"
#include "tests/support/VirtualClock.h"

namespace vadazu {

// What only a test may do to a keyer (a friend of Keyer).
struct KeyerTestAccess {
    // A key-down written outside any element, as a faulty handler would write it.
    static void strayKeyDown(Keyer& keyer) {
        keyer.lines_.out(keyer.bus_.Inp(keyer.state().LPTadresa) | 1);
    }
};

}  // namespace vadazu

namespace vadazu::test {

struct Write {
    std::int64_t us;
    int address;
    int value;
    bool operator==(const Write&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Write& w) {
    return os << "{" << w.us << " us, " << w.address << ", " << w.value << "}";
}

class Recorder : public WriteRecorder {
  public:
    void recordWrite(std::int64_t timeUs, int address, int value) override {
        writes.push_back({timeUs, address, value});
    }
    std::vector<Write> writes;
};

// Records what the tone output was asked to do.
class RecordingTone : public ToneOutput {
  public:
    explicit RecordingTone(std::vector<double>& starts) : starts_(starts) {}
    std::string name() const override { return "test"; }
    void start(double frequencyHz) override { starts_.push_back(frequencyHz); }
    void stop() override {}

  private:
    std::vector<double>& starts_;
};

class RecordingView : public View {
  public:
    void setText(Control c, const Text& t) override {
        texts[c] = t;
        history[c].push_back(t);
    }
    void setBackColour(Control c, std::uint32_t colour) override { colours[c] = colour; }
    void setToolTip(Control c, const Text& t) override { toolTips[c] = t; }
    void setChecked(Control c, bool on) override { checked[c] = on; }
    void notify(const std::string& m) override { messages.push_back(m); }
    void showPortSimulated(int port, const std::string&) override {
        simulatedPorts.push_back(port);
    }

    std::map<Control, Text> texts;
    std::map<Control, std::vector<Text>> history;
    std::map<Control, std::uint32_t> colours;
    std::map<Control, Text> toolTips;
    std::map<Control, bool> checked;
    std::vector<std::string> messages;
    std::vector<int> simulatedPorts;
};

// The settings file as a test arranges it; a saved serial number is read back by the next load,
// as from the file.
class TestStore : public SettingsStore {
  public:
    LoadedSettings LoadSettings() override { return settings; }
    void SaveSerialNumber(int number) override {
        saved.push_back(number);
        settings.serialNumber = number;
    }
    LoadedSettings settings;
    std::vector<int> saved;
};

// The settings a harness starts with: the defaults, at `speed`.
inline LoadedSettings settingsAt(int speed) {
    LoadedSettings s;
    s.speed = speed;
    s.frequencyHz = 700;
    return s;
}

// Speed 140 is the unit of 60 ms.
// A port device that opens and keeps what is written, as a real one does; a test's device
// derives from it and overrides only what it makes go wrong.
class LatchingDevice : public PortDevice {
  public:
    explicit LatchingDevice(std::string name) : name_(std::move(name)) {}
    std::string name() const override { return name_; }
    DeviceResult open() override { return DeviceResult::success(); }
    void close() override {}
    DeviceResult writeData(std::uint8_t v) override {
        latch_ = v;
        return DeviceResult::success();
    }
    DeviceResult readData(std::uint8_t& v) override {
        v = latch_;
        return DeviceResult::success();
    }
    DeviceResult readStatus(std::uint8_t& v) override {
        v = kStatusIdle;
        return DeviceResult::success();
    }

  protected:
    std::uint8_t latch_ = 0;

  private:
    std::string name_;
};

struct Harness {
    explicit Harness(int speed = 140) : Harness(settingsAt(speed)) {}
    explicit Harness(const LoadedSettings& settings) {
        bus.setRecorder(&recorder);
        store.settings = settings;
        keyer.setSettingsStore(&store);
        keyer.setStateReport([this](const std::string& m) { stateReports.push_back(m); });
        keyer.startUp();
    }
    // Every test run on a harness keeps the keyer's state consistent, unless it plants a fault.
    ~Harness() {
        if (!expectStateReports) {
            EXPECT_EQ(stateReports, std::vector<std::string>{});
        }
    }
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    const KeyerVariables& state() const { return keyer.state(); }
    // The settings as the store now holds them, loaded as after the settings window.
    void reload() { keyer.SettingsWindowClosed(); }

    // Runs the keying thread's loop in virtual time up to `us`.
    void runUntil(std::int64_t us) { keyer.loop().run(us); }
    void at(std::int64_t us, std::function<void()> fn) {
        clock.at(us, [this, f = std::move(fn)] { inbox.post(f); });
    }
    void type(const Text& text) {
        for (char32_t c : text)
            keyer.Form_KeyPress(c);
    }
    // Writes after start-up's 192, as (time, value) on the first port.
    std::vector<Write> keying() const {
        std::vector<Write> out;
        for (const auto& w : recorder.writes) {
            if (!(w.us == 0 && w.value == 192))
                out.push_back(w);
        }
        return out;
    }
    // Spans during which the key line (bit 0) was closed, as [down, up) in us.
    std::vector<std::pair<std::int64_t, std::int64_t>> keyDownSpans() const {
        std::vector<std::pair<std::int64_t, std::int64_t>> spans;
        std::int64_t down = -1;
        for (const auto& w : recorder.writes) {
            if ((w.value & 1) && down < 0)
                down = w.us;
            if (!(w.value & 1) && down >= 0) {
                spans.emplace_back(down, w.us);
                down = -1;
            }
        }
        return spans;
    }
    int lastValue() const { return recorder.writes.empty() ? -1 : recorder.writes.back().value; }

    VirtualClock clock;
    Inbox inbox;
    std::shared_ptr<VirtualPaddle> paddle = std::make_shared<VirtualPaddle>();
    PortBus bus{clock, paddle};
    std::vector<double> toneStarts;
    Tone tone{clock, std::make_unique<RecordingTone>(toneStarts)};
    RecordingView view;
    TestStore store;
    Keyer keyer{clock, inbox, bus, tone, view};
    Recorder recorder;
    std::vector<std::string> stateReports;
    bool expectStateReports = false;
};

inline constexpr std::int64_t kMs = 1000;

}  // namespace vadazu::test
