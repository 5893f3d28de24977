/*
 * Collects changes to the window's controls under one mutex and applies them together on the
 * window's thread. The setters go through `update`, which records the change and, if no wake-up is
 * outstanding, arranges one: by the timerfd, or by a queued call when there is none. The wake-up
 * ends in `flush`, which takes everything pending in one step and then touches the widgets with
 * the mutex released. `scheduled_` links the two halves: the first change sets it, `flush` clears
 * it, and changes in between ride along.
 */
#include "console/QtView.h"

#include <sys/timerfd.h>
#include <unistd.h>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <ctime>

#include "console/QtHelpers.h"
#include "platform/Streams.h"

namespace vadazu::console {

namespace {
std::size_t slot(Control c) {
    return static_cast<std::size_t>(c);
}
}  // namespace

QtView::QtView(MainWindow& window, std::chrono::milliseconds gather,
               std::chrono::milliseconds frame)
    : window_(&window), gather_(gather), frame_(frame) {
    timer_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (timer_ < 0)
        return;
    notifier_ = new QSocketNotifier(timer_, QSocketNotifier::Read, &context_);
    QObject::connect(notifier_, &QSocketNotifier::activated, &context_, [this] {
        std::uint64_t expirations = 0;
        // The read clears the expiry count; left unread, the descriptor would stay readable and
        // the notifier would go off again and again.
        if (::read(timer_, &expirations, sizeof expirations) < 0)
            return;  // already taken
        ++wakeups_;
        flush();
    });
}

QtView::~QtView() {
    // The notifier goes before the descriptor it watches is closed.
    delete notifier_;
    if (timer_ >= 0)
        ::close(timer_);
}

void QtView::arm(std::chrono::steady_clock::time_point due) {
    // steady_clock is CLOCK_MONOTONIC here; a time already past goes off at once.
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(due.time_since_epoch());
    itimerspec when{};
    // `tv_nsec` must stay below one second, so 2,500,000,000 ns becomes 2 s and 500,000,000 ns.
    when.it_value.tv_sec = static_cast<std::time_t>(ns.count() / 1'000'000'000);
    when.it_value.tv_nsec = static_cast<long>(ns.count() % 1'000'000'000);
    timerfd_settime(timer_, TFD_TIMER_ABSTIME, &when, nullptr);
}

template <typename F>
void QtView::update(F&& change) {
    bool schedule = false;
    {
        std::lock_guard lock(mutex_);
        change();
        schedule = !scheduled_;
        if (schedule) {
            // The later of two limits wins. With 40 ms frames and 10 ms gathering, after a flush
            // at 100 ms a change at 105 is due at 140, and one at 200 is due at 210.
            firstPending_ = std::chrono::steady_clock::now();
            // At most one repaint a frame: a unit of 0 ms sends a character a millisecond, and
            // repainting each kept the window's thread busy.
            if (timer_ >= 0)
                arm(std::max(lastFlush_ + frame_, firstPending_ + gather_));
        }
        scheduled_ = true;
    }
    if (schedule && timer_ < 0 && window_)
        QMetaObject::invokeMethod(
            &context_,
            [this] {
                ++wakeups_;
                flushWhenDue();
            },
            Qt::QueuedConnection);
}

void QtView::flushWhenDue() {
    std::chrono::steady_clock::time_point due;
    {
        std::lock_guard lock(mutex_);
        due = std::max(lastFlush_ + frame_, firstPending_ + gather_);
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= due) {
        flush();
    } else {
        // Rounded up, since the timer's call flushes without looking at the time again: 3.2 ms
        // left waits 4, where 3 would be early.
        QTimer::singleShot(std::chrono::ceil<std::chrono::milliseconds>(due - now), &context_,
                           [this] {
                               ++wakeups_;
                               flush();
                           });
    }
}

void QtView::setText(Control c, const Text& text) {
    // Each property is pending by itself: a second text replaces the first but leaves a waiting
    // colour or tool tip alone.
    update([&] { pending_[slot(c)].text = text; });
}

void QtView::setBackColour(Control c, std::uint32_t colour) {
    update([&] { pending_[slot(c)].colour = colour; });
}

void QtView::setToolTip(Control c, const Text& text) {
    update([&] { pending_[slot(c)].toolTip = text; });
}

void QtView::setChecked(Control c, bool checked) {
    update([&] { pending_[slot(c)].checked = checked; });
}

void QtView::notify(const std::string& message) {
    // Also on standard error, one line each: for a log, and for whoever runs the program
    // without looking at the window.
    // Queued: the keying thread never waits for standard error.
    std::string line = "vadazu: " + message;
    std::replace(line.begin(), line.end(), '\n', ' ');
    StderrLines::process().post(std::move(line));
    // Messages are appended, so none replaces another before the flush.
    update([&] { messages_.push_back(message); });
}

void QtView::showPortSimulated(int port, const std::string& chosenDevice) {
    update([&] { simulated_.emplace_back(port, chosenDevice, false); });
}

void QtView::showPortDevice(int port) {
    update([&] { simulated_.emplace_back(port, std::string(), true); });
}

void QtView::flush() {
    decltype(pending_) pending;
    std::vector<std::string> messages;
    std::vector<std::tuple<int, std::string, bool>> simulated;
    {
        std::lock_guard lock(mutex_);
        // Clearing `scheduled_` in the same locked step as the swaps means a change made while the
        // widgets are being updated arranges its own wake-up.
        pending = std::exchange(pending_, {});
        messages.swap(messages_);
        simulated.swap(simulated_);
        scheduled_ = false;
        lastFlush_ = std::chrono::steady_clock::now();
    }
    ++flushes_;
    // The window may already be destroyed; what was taken is then dropped.
    if (!window_)
        return;
    for (std::size_t i = 0; i < pending.size(); ++i) {
        const auto c = static_cast<Control>(i);
        const Pending& p = pending[i];
        if (p.text)
            window_->setText(c, toQString(*p.text));
        if (p.colour)
            window_->setBackColour(c, *p.colour);
        if (p.toolTip)
            window_->setToolTip(c, toQString(*p.toolTip));
        if (p.checked)
            window_->setChecked(c, *p.checked);
    }
    // Replayed in order of arrival, so a port lost and then back within one burst ends as back.
    for (const auto& [port, device, back] : simulated) {
        if (back) {
            window_->showPortDevice(port);
        } else {
            window_->showPortSimulated(port, QString::fromStdString(device));
        }
    }
    // Several at once (a damaged file and a missing device at start-up) are one message.
    if (!messages.empty()) {
        QStringList lines;
        for (const auto& m : messages)
            lines << QString::fromStdString(m);
        window_->tell(lines.join(QStringLiteral("\n\n")));
    }
}

}  // namespace vadazu::console
