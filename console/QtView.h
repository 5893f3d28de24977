#pragma once
// The keyer's view on the window: calls from the keying thread are queued to the window's
// thread and coalesced, the newest value of each control winning, so a fast sender never
// floods the window. Each repaint of the window costs more than a character's keying: what comes
// together (the sent line at a character's end, the send-buffer box a tick later) is shown in
// one, and at most 25 times a second, more than an operator can read. The keying thread sets
// the window's wake-up for when the burst is due, so the window's thread wakes once for it.
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <array>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "console/MainWindow.h"
#include "engine/View.h"

namespace vadazu::console {

class QtView : public View {
  public:
    // gather and frame: kGather and kFrame; a test may make them longer.
    explicit QtView(MainWindow& window, std::chrono::milliseconds gather = kGather,
                    std::chrono::milliseconds frame = kFrame);
    ~QtView() override;
    QtView(const QtView&) = delete;
    QtView& operator=(const QtView&) = delete;

    void setText(Control control, const Text& text) override;
    void setBackColour(Control control, std::uint32_t colour) override;
    void setToolTip(Control control, const Text& text) override;
    void setChecked(Control control, bool checked) override;
    void notify(const std::string& message) override;
    void showPortSimulated(int port, const std::string& chosenDevice) override;
    void showPortDevice(int port) override;

    // Applies what is pending; on the window's thread.
    void flush();
    // How many times the window was brought up to date; on the window's thread.
    std::size_t flushes() const { return flushes_; }
    // How many times the view woke the window's thread; on the window's thread.
    std::size_t wakeups() const { return wakeups_; }

    // Updates come at most this often.
    static constexpr std::chrono::milliseconds kFrame{40};
    // The window is brought up to date this long after the first change it has not shown.
    static constexpr std::chrono::milliseconds kGather{10};

  private:
    struct Pending {
        std::optional<Text> text;
        std::optional<std::uint32_t> colour;
        std::optional<Text> toolTip;
        std::optional<bool> checked;
    };
    template <typename F>
    void update(F&& change);
    // On the window's thread: flushes when due, or sets a timer for then.
    void flushWhenDue();
    // Under mutex_: the wake-up timer goes off at `due`.
    void arm(std::chrono::steady_clock::time_point due);

    QPointer<MainWindow> window_;
    // On the window's thread: the view's queued calls and timers end with it.
    QObject context_;
    std::mutex mutex_;
    std::array<Pending, static_cast<std::size_t>(Control::Count)> pending_;
    std::vector<std::string> messages_;
    // Port, the device chosen, and whether it is back (its device keys it again).
    std::vector<std::tuple<int, std::string, bool>> simulated_;
    bool scheduled_ = false;
    // When the first change not yet shown came.
    std::chrono::steady_clock::time_point firstPending_{};
    const std::chrono::milliseconds gather_;
    const std::chrono::milliseconds frame_;
    // Written on the window's thread under mutex_.
    std::chrono::steady_clock::time_point lastFlush_{};
    // A timerfd the window's thread watches; -1 without one (a queued call then wakes the
    // window's thread, which sets a timer of its own).
    int timer_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    std::size_t flushes_ = 0;
    std::size_t wakeups_ = 0;
};

}  // namespace vadazu::console
