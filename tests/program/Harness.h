#pragma once
// The whole program from outside: a private X server, the program as a child process, its
// keying record read as it grows, and X input through xdotool.
#include <sys/types.h>

#include <QImage>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// Xlib's macros clash with Qt's headers: only its handles appear here.
struct _XDisplay;

namespace vadazu::program_test {

using Window = unsigned long;  // an X window id

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A folder of its own for one test, removed afterwards.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

void writeFile(const std::filesystem::path& path, std::string_view bytes);
std::string readFile(const std::filesystem::path& path);

// Xvfb on a display it picks itself.
class XServer {
  public:
    XServer();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    const std::string& display() const { return display_; }
    bool ok() const { return pid_ > 0 && !display_.empty(); }
    // The server dies at once, as in a crash: every client loses its connection.
    void crash();

  private:
    pid_t pid_ = -1;
    std::string display_;
};

// The test's own connection to the X server.
class XClient {
  public:
    explicit XClient(const std::string& display);
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    // Mapped top-level windows whose name is `name`.
    std::vector<Window> windows(std::string_view name) const;
    Window waitForWindow(std::string_view name, milliseconds timeout) const;
    // The managed windows from bottom to top, as the window manager stacks them.
    std::vector<Window> stacking() const;
    std::string nameOf(Window w) const;
    // What the close box does: asks the window to close with WM_DELETE_WINDOW.
    void sendDelete(Window w) const;
    QImage grab(Window w) const;

  private:
    _XDisplay* display_ = nullptr;
};

// openbox on the display, until destroyed; ok() once it manages the screen.
class WindowManager {
  public:
    explicit WindowManager(const XServer& x);
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;
    bool ok() const { return ok_; }

  private:
    pid_t pid_ = -1;
    bool ok_ = false;
};

// Owns the CLIPBOARD with `text` on a connection and a thread of its own, so that a paste in
// the program reads it.
class ClipboardOwner {
  public:
    ClipboardOwner(const std::string& display, std::string text);
    ~ClipboardOwner();
    ClipboardOwner(const ClipboardOwner&) = delete;
    ClipboardOwner& operator=(const ClipboardOwner&) = delete;
    bool owned() const { return owned_; }
    int requestsServed() const { return served_; }

  private:
    void serve();
    _XDisplay* display_ = nullptr;
    Window window_ = 0;
    std::string text_;
    bool owned_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<int> served_{0};
    std::thread thread_;
};

// Runs xdotool on the display and waits for it; true when it succeeded.
bool xdotool(const std::string& display, const std::vector<std::string>& args);

struct RecordLine {
    long long us;  // the program's time stamp
    int address;
    int value;
    Clock::time_point seen;  // when this reader first saw the line
};

// The keying record, read as the program appends to it.
class Record {
  public:
    explicit Record(std::filesystem::path path) : path_(std::move(path)) {}
    // Reads the complete lines appended since the last call.
    void poll();
    const std::vector<RecordLine>& lines() const { return lines_; }
    // Polls until `done` holds; false at the deadline.
    bool waitUntil(const std::function<bool(const std::vector<RecordLine>&)>& done,
                   milliseconds timeout);
    // Waits for `count` more lines than there are now.
    bool waitForMore(std::size_t count, milliseconds timeout);
    std::string dump() const;

  private:
    std::filesystem::path path_;
    std::string partial_;
    long long offset_ = 0;
    std::vector<RecordLine> lines_;
};

// What the program's standard error is.
enum class Stderr {
    File,      // a file the test reads (errors())
    Closed,    // no descriptor 2 at all
    FullPipe,  // a pipe already full that nobody reads: every write to it blocks
};

struct LaunchOptions {
    std::filesystem::path settings;   // --settings
    std::optional<std::string> send;  // --send
    // Runs the program as user "nobody" when the test runs as root (for permission cases).
    bool asNobody = false;
    // LANG for the program, with LC_ALL unset; without it LC_ALL is C.UTF-8.
    std::optional<std::string> lang = std::nullopt;
    // --control-port: a port of the system's choosing unless a test names one, so that
    // programs run side by side never meet on the same port.
    std::string controlPort = "127.0.0.1:0";
    Stderr stderrMode = Stderr::File;
    std::vector<std::string> extraArgs{};  // after the others
    // "NAME=value" for the program's environment, over the harness's own. Without a
    // DBUS_SYSTEM_BUS_ADDRESS here, the program finds no system bus.
    std::vector<std::string> env{};
    // RLIMIT_AS for the program, in kB (ulimit -v); 0 for none.
    long addressSpaceKb = 0;
};

// vadazu started with --report-startup on the test's X server.
class Program {
  public:
    Program(const XServer& x, const TempDir& dir, const LaunchOptions& options);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool waitForOutput(std::string_view text, milliseconds timeout);
    const std::string& output() const { return output_; }
    std::string errors() const;
    // Waits until standard error holds `text`.
    bool waitForError(std::string_view text, milliseconds timeout) const;
    void signal(int number) const;
    pid_t pid() const { return pid_; }
    // The exit code, or 128 + signal; nullopt when it did not end in time.
    std::optional<int> waitForExit(milliseconds timeout);
    // The peak memory it printed at exit, in kB; -1 when missing.
    long peakMemoryKb() const;

  private:
    void readOutput(milliseconds timeout);
    pid_t pid_ = -1;
    int stdout_ = -1;
    std::filesystem::path stderrPath_;
    int stderrPipe_ = -1;  // the read end of a full pipe, held and never read
    std::string output_;
    std::optional<int> exit_;
};

// The program run to its end with `args` and no X display, as from a terminal.
struct Finished {
    std::optional<int> exitCode;  // nullopt when it did not end in time
    std::string out, err;
};
// With `lang`, LANG is that and LC_ALL unset; else LC_ALL is C.UTF-8. `env` ("NAME=value")
// is added to the environment.
Finished runWithoutDisplay(const std::vector<std::string>& args, milliseconds timeout,
                           const std::string& lang = {}, const std::vector<std::string>& env = {});

// The program's binary, from the build.
std::string programPath();
// The id of a user that is not root, for permission cases; nullopt when none.
std::optional<uid_t> nobodyUid();

}  // namespace vadazu::program_test
