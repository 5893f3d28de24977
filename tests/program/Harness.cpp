/*
 * Runs the program under test as a child process next to a private Xvfb display, and gives a test
 * ways to drive and watch it. Every child is made with fork and exec and collected through reap(),
 * so an exit code and a death by signal both arrive as one number. Window queries, close requests
 * and the clipboard go over Xlib connections of their own, while clicks and keys go through
 * xdotool. What the program does is seen by polling its standard output, its error file and its
 * keying record against deadlines. The X server has to be up before anything that takes its
 * display name is created.
 */
#include "tests/program/Harness.h"

// After every Qt header: Xlib defines macros such as Status and None.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vadazu::program_test {

namespace fs = std::filesystem;

namespace {

// A window that goes away while the test talks to it is no reason to end the test program,
// which is what Xlib's default handler does.
int ignoreXError(Display*, XErrorEvent*) {
    // Xlib ignores this value. The failed request shows up in the caller as a zero or null return,
    // which the window queries below test for.
    return 0;
}

// The handler is global to the process, so one static object sets it during static initialisation,
// before a test can open a display.
struct ErrorHandlerInstaller {
    ErrorHandlerInstaller() { XSetErrorHandler(ignoreXError); }
};
const ErrorHandlerInstaller kInstaller;

// The result points into the strings themselves, so the vector passed in must outlive it and stay
// unchanged until exec. The closing null is the end mark that the exec functions look for.
std::vector<char*> cStrings(std::vector<std::string>& strings) {
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (std::string& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// In the child after fork(): dies with the test program, so nothing outlives a crashed test.
void dieWithParent() {
    // A child does not inherit this setting through fork, so each child branch has to make the
    // call itself. The kernel acts when the thread that forked ends, not only when the whole
    // process does.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
}

// Gives the exit code, or 128 plus the signal number: exit(3) gives 3 and SIGKILL gives 137. With
// `block` false, an empty result means the child is still running, or that waitpid failed. A pid
// must not be signalled once it has been reaped, because the system may give the number to another
// process.
std::optional<int> reap(pid_t pid, bool block) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, block ? 0 : WNOHANG);
    if (r != pid)
        return std::nullopt;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// lchown changes a symbolic link itself and not its target, so nothing outside the folder gets a
// new owner.
void chownTree(const fs::path& root, uid_t uid, gid_t gid) {
    lchown(root.c_str(), uid, gid);
    for (const auto& entry : fs::recursive_directory_iterator(root))
        lchown(entry.path().c_str(), uid, gid);
}

}  // namespace

TempDir::TempDir() {
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable string
    // and holds the real path afterwards.
    std::string pattern = (fs::temp_directory_path() / "vadazu-program-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    // mkdtemp creates the folder with mode 0700. Other users need to pass through it when the
    // program runs as nobody.
    chmod(path_.c_str(), 0755);
}

TempDir::~TempDir() {
    std::error_code ec;
    // A case may have taken its own permissions away.
    for (const auto& entry : fs::recursive_directory_iterator(path_, ec)) {
        // chmod follows links, so a link is skipped to leave its target alone. A folder gets its
        // permissions back here before the iterator steps down into it.
        if (!entry.is_symlink())
            chmod(entry.path().c_str(), 0700);
    }
    fs::remove_all(path_, ec);
}

void writeFile(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A missing file and an empty one both give an empty string, so callers can poll for a file that
// is not there yet.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The constructor returns with display_ unset when the pipe, the fork or the start of Xvfb fails,
// so the caller has to check before using it.
XServer::XServer() {
    int fds[2];
    if (pipe(fds) != 0)
        return;
    pid_ = fork();
    if (pid_ == 0) {
        dieWithParent();
        close(fds[0]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        // The write end is made without close-on-exec, so it stays open in Xvfb under the same
        // number.
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
               "tcp", "-noreset", static_cast<char*>(nullptr));
        // Reached only when exec fails. _exit skips the exit handlers and stdio buffers copied
        // from the test program, which exit would run and flush a second time.
        _exit(127);
    }
    // With the parent's copy closed, read returns 0 as soon as Xvfb dies, and the loop below stops
    // without using up its 20 seconds.
    close(fds[1]);
    // Xvfb writes the display number once it accepts connections.
    std::string number;
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char buffer[32];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        // The number may come in pieces, so only a newline proves it complete. "99\n" becomes
        // ":99", while "9" with no newline is not used.
        number.append(buffer, static_cast<std::size_t>(n));
        if (number.find('\n') != std::string::npos)
            break;
    }
    close(fds[0]);
    if (!number.empty() && number.find('\n') != std::string::npos)
        display_ = ":" + number.substr(0, number.find('\n'));
}

// SIGKILL gives the server no chance to say goodbye to its clients. The wait makes sure it is gone
// on return, and the -1 keeps the destructor from signalling a pid already reaped.
void XServer::crash() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        reap(pid_, true);
        pid_ = -1;
    }
}

XServer::~XServer() {
    if (pid_ > 0) {
        // SIGTERM lets the server remove its lock file and socket, which SIGKILL would leave
        // behind.
        kill(pid_, SIGTERM);
        reap(pid_, true);
    }
}

XClient::XClient(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
    if (!display_)
        throw std::runtime_error("cannot open display " + display);
}

XClient::~XClient() {
    XCloseDisplay(display_);
}

namespace {

// A window property of 32-bit items (a list of windows, say); empty when it is not set.
std::vector<Window> windowList(Display* d, Window w, const char* property) {
    std::vector<Window> out;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so at most 4096 windows are read. A property of another type
    // than WINDOW comes back with no items.
    if (XGetWindowProperty(d, w, XInternAtom(d, property, False), 0, 4096, False, XA_WINDOW, &type,
                           &format, &count, &after, &data) == Success &&
        data && format == 32) {
        // Xlib hands over format 32 items as an array of long, even where long has 64 bits, so
        // reading them as 32-bit integers would give wrong windows.
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        out.assign(items, items + count);
    }
    if (data)
        XFree(data);
    return out;
}

}  // namespace

std::string XClient::nameOf(Window w) const {
    std::string name;
    char* n = nullptr;
    if (XFetchName(display_, w, &n) && n) {
        name = n;
        XFree(n);
    }
    return name;
}

// The order is from the bottom window to the top one. Without a window manager the property is not
// set and the list is empty.
std::vector<Window> XClient::stacking() const {
    return windowList(display_, DefaultRootWindow(display_), "_NET_CLIENT_LIST_STACKING");
}

std::vector<Window> XClient::windows(std::string_view name) const {
    std::vector<Window> found;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count))
        return found;
    // Top-level windows are the root's children, or under a window manager its clients.
    std::vector<Window> candidates(children, children + count);
    if (children)
        XFree(children);
    // A window manager may wrap a client in a frame, and then the root's child is the frame and
    // the client is found only in this list.
    for (Window w : windowList(display_, root, "_NET_CLIENT_LIST"))
        candidates.push_back(w);
    for (Window w : candidates) {
        XWindowAttributes a{};
        // A window may have been destroyed since it was listed, and the call then returns zero.
        // IsViewable also requires every ancestor to be mapped.
        if (!XGetWindowAttributes(display_, w, &a) || a.map_state != IsViewable)
            continue;
        if (nameOf(w) == name)
            found.push_back(w);
    }
    return found;
}

WindowManager::WindowManager(const XServer& x) {
    pid_ = fork();
    if (pid_ == 0) {
        dieWithParent();
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        // Set after the fork, so the test program's own DISPLAY does not change.
        setenv("DISPLAY", x.display().c_str(), 1);
        execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid_ < 0)
        return;
    // It manages the screen once it has put its check window on the root.
    Display* d = XOpenDisplay(x.display().c_str());
    if (!d)
        return;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline && !ok_) {
        // The property holds a single window, which windowList() reads as a list of one. If
        // openbox cannot be started the loop runs out its 10 seconds and ok_ is not set.
        ok_ = !windowList(d, DefaultRootWindow(d), "_NET_SUPPORTING_WM_CHECK").empty();
        if (!ok_)
            std::this_thread::sleep_for(milliseconds(10));
    }
    XCloseDisplay(d);
}

WindowManager::~WindowManager() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        reap(pid_, true);
    }
}

Window XClient::waitForWindow(std::string_view name, milliseconds timeout) const {
    const auto deadline = Clock::now() + timeout;
    // The search runs at least once, even with a timeout of zero. A result of 0 is no valid window
    // and means none was found in time.
    do {
        const std::vector<Window> w = windows(name);
        if (!w.empty())
            return w.front();
        std::this_thread::sleep_for(milliseconds(5));
    } while (Clock::now() < deadline);
    return 0;
}

// Sends the message a window manager sends when the user presses the close button, so the program
// can shut down by itself instead of losing its connection.
void XClient::sendDelete(Window w) const {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent(display_, w, False, NoEventMask, &event);
    // Xlib buffers requests and nothing here waits for a reply, so without the flush the message
    // could stay in this process.
    XFlush(display_);
}

QImage XClient::grab(Window w) const {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(display_, w, &a))
        return {};
    XImage* image = XGetImage(display_, w, 0, 0, static_cast<unsigned>(a.width),
                              static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (!image)
        return {};
    QImage out(a.width, a.height, QImage::Format_RGB32);
    for (int y = 0; y < a.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        // Keeps the low 24 bits of the pixel and makes it opaque: 0x00123456 becomes 0xFF123456.
        // This relies on the server's 24-bit screen having the same channel order as QRgb.
        for (int x = 0; x < a.width; ++x)
            line[x] = 0xFF000000u | static_cast<QRgb>(XGetPixel(image, x, y) & 0xFFFFFFu);
    }
    XDestroyImage(image);
    return out;
}

ClipboardOwner::ClipboardOwner(const std::string& display, std::string text)
    : display_(XOpenDisplay(display.c_str())), text_(std::move(text)) {
    if (!display_)
        return;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(display_, "CLIPBOARD", False);
    XSetSelectionOwner(display_, clipboard, window_, CurrentTime);
    // Asking the server back is the only proof, since XSetSelectionOwner reports no result.
    owned_ = XGetSelectionOwner(display_, clipboard) == window_;
    // Started last, because from here on serve() alone uses the connection until the destructor
    // has joined the thread.
    thread_ = std::thread([this] { serve(); });
}

ClipboardOwner::~ClipboardOwner() {
    // The order matters: serve() sees the flag within about 5 ms when idle, and the display may be
    // closed only after the thread has ended.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (display_)
        XCloseDisplay(display_);
}

void ClipboardOwner::serve() {
    const Atom targets = XInternAtom(display_, "TARGETS", False);
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    const Atom textAtom = XInternAtom(display_, "TEXT", False);
    while (!stop_) {
        // XNextEvent would block with an empty queue and never look at stop_ again, so the thread
        // waits on the socket for 5 ms at a time.
        if (!XPending(display_)) {
            pollfd p{ConnectionNumber(display_), POLLIN, 0};
            poll(&p, 1, 5);
            continue;
        }
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type != SelectionRequest)
            continue;
        const XSelectionRequestEvent& r = event.xselectionrequest;
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = r.requestor;
        reply.xselection.selection = r.selection;
        reply.xselection.target = r.target;
        reply.xselection.time = r.time;
        // Old clients may leave the property out, and the selection convention then has the owner
        // use the target's name instead.
        const Atom property = r.property == None ? r.target : r.property;
        reply.xselection.property = property;
        if (r.target == targets) {
            // A request for TARGETS asks which formats are on offer. Atom is a long, which is the
            // layout Xlib expects for format 32.
            const Atom list[] = {targets, utf8, XA_STRING};
            XChangeProperty(display_, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(list), 3);
        } else if (r.target == utf8 || r.target == XA_STRING || r.target == textAtom) {
            XChangeProperty(display_, r.requestor, property, r.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text_.data()),
                            static_cast<int>(text_.size()));
            // Counts deliveries of the text only, not questions about the formats.
            ++served_;
        } else {
            // A property of None tells the requestor that the conversion was refused, so it does
            // not wait for data.
            reply.xselection.property = None;
        }
        XSendEvent(display_, r.requestor, False, NoEventMask, &reply);
        XFlush(display_);
    }
}

// Blocks until xdotool ends, with no time limit, and is true only for exit code 0. A missing
// xdotool gives 127 and so false.
bool xdotool(const std::string& display, const std::vector<std::string>& args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> c = cStrings(argv);
    const pid_t pid = fork();
    if (pid == 0) {
        dieWithParent();
        setenv("DISPLAY", display.c_str(), 1);
        execvp("xdotool", c.data());
        _exit(127);
    }
    return pid > 0 && reap(pid, true) == 0;
}

void Record::poll() {
    // Opened anew at each poll, so a record the program has not created yet simply adds no lines.
    const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char buffer[65536];
    for (;;) {
        // Reading from offset_ brings in only what was appended since the last poll.
        const ssize_t n = pread(fd, buffer, sizeof buffer, offset_);
        if (n <= 0)
            break;
        offset_ += n;
        partial_.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    // One time serves all lines found in this poll. It tells when they were seen, not when they
    // were written, so its precision depends on how often poll() runs.
    const auto now = Clock::now();
    std::size_t start = 0;
    for (std::size_t end; (end = partial_.find('\n', start)) != std::string::npos;
         start = end + 1) {
        RecordLine line{0, 0, 0, now};
        if (std::sscanf(partial_.c_str() + start, "%lld %d %d", &line.us, &line.address,
                        &line.value) == 3)
            lines_.push_back(line);
    }
    // Keeps an unfinished last line for the next poll. From "120 888 1\n130 88" the first line is
    // recorded and "130 88" waits for its rest.
    partial_.erase(0, start);
}

// `done` gets all lines read since the start, not just new ones. It is tested after each poll and
// before the deadline, so even a zero timeout gives it one look.
bool Record::waitUntil(const std::function<bool(const std::vector<RecordLine>&)>& done,
                       milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        poll();
        if (done(lines_))
            return true;
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

bool Record::waitForMore(std::size_t count, milliseconds timeout) {
    // Counts from the lines already read. Lines in the file that no poll has fetched yet therefore
    // count towards the new ones.
    const std::size_t target = lines_.size() + count;
    return waitUntil([target](const auto& l) { return l.size() >= target; }, timeout);
}

std::string Record::dump() const {
    std::string out;
    // Only the last 40 lines are shown: with 100 lines, `from` is 60 and the first 60 are just
    // counted.
    const std::size_t from = lines_.size() > 40 ? lines_.size() - 40 : 0;
    if (from > 0)
        out += "... " + std::to_string(from) + " lines before\n";
    for (std::size_t i = from; i < lines_.size(); ++i) {
        out += std::to_string(lines_[i].us) + " " + std::to_string(lines_[i].address) + " " +
               std::to_string(lines_[i].value) + "\n";
    }
    return out;
}

Program::Program(const XServer& x, const TempDir& dir, const LaunchOptions& options)
    : stderrPath_(dir / "vadazu.stderr") {
    std::vector<std::string> argv{programPath(), "--report-startup", "--control-port",
                                  options.controlPort};
    if (!options.settings.empty()) {
        argv.push_back("--settings");
        argv.push_back(options.settings.string());
    }
    if (options.send) {
        argv.push_back("--send");
        argv.push_back(*options.send);
    }
    argv.insert(argv.end(), options.extraArgs.begin(), options.extraArgs.end());
    const fs::path runtime = dir / "runtime";
    fs::create_directories(runtime);
    // The rule for XDG_RUNTIME_DIR is that only its owner may have access, and Qt complains about
    // a wider mode.
    chmod(runtime.c_str(), 0700);

    std::optional<uid_t> user;
    gid_t group = 0;
    // Only root can change to another user. In other cases the program runs as the user of the
    // tests.
    if (options.asNobody && geteuid() == 0) {
        user = nobodyUid();
        if (user) {
            group = getpwuid(*user)->pw_gid;
            // Comes after the runtime folder is made, so that folder changes hands too and nobody
            // can use it.
            chownTree(dir.path(), *user, group);
        }
    }

    std::vector<std::string> env{"DISPLAY=" + x.display(),
                                 "HOME=" + dir.path().string(),
                                 "XDG_RUNTIME_DIR=" + runtime.string(),
                                 "QT_QPA_PLATFORM=xcb",
                                 options.lang ? "LANG=" + *options.lang : "LC_ALL=C.UTF-8",
                                 "PATH=/usr/local/bin:/usr/bin:/bin"};
    // Never the machine's own system bus (its rtkit, if any).
    env.push_back("DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + (dir / "no-system-bus").string());
    for (const std::string& own : options.env) {
        // The name keeps its '=', so an entry for LANG= does not also remove LANGUAGE=. Each entry
        // has to contain one.
        const std::string name = own.substr(0, own.find('=') + 1);
        std::erase_if(env, [&](const std::string& e) { return e.starts_with(name); });
        env.push_back(own);
    }
    for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* v = std::getenv(keep))
            env.push_back(std::string(keep) + "=" + v);
    }
    if (!std::getenv("LSAN_OPTIONS"))
        // Its list of suppressions used would be one more write to a standard error that may block.
        env.push_back("LSAN_OPTIONS=print_suppressions=0:suppressions=" VADAZU_LSAN_SUPPRESSIONS);
    // Both pointer lists refer to argv and env, which must not change from here until the exec.
    std::vector<char*> cArgv = cStrings(argv);
    std::vector<char*> cEnv = cStrings(env);

    int fds[2];
    // Close-on-exec keeps the spare pipe ends out of the program. The dup2 copies in the child
    // lack the flag and stay open.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return;
    int err = open(stderrPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (options.stderrMode == Stderr::FullPipe) {
        int pipeFds[2];
        if (pipe2(pipeFds, O_CLOEXEC) == 0) {
            close(err);
            err = pipeFds[1];
            // The read end stays open and is never read. If it were closed, the program's write
            // would fail with a broken pipe instead of blocking.
            stderrPipe_ = pipeFds[0];
            // As small as it goes, then filled: the program's first write blocks.
            fcntl(err, F_SETPIPE_SZ, 4096);
            // Non-blocking only while filling, so the loop ends when the pipe is full. The flag
            // belongs to the open pipe end, which the child shares, so it has to be cleared again
            // before the fork.
            fcntl(err, F_SETFL, O_NONBLOCK);
            const std::string fill(4096, 'x');
            while (write(err, fill.data(), fill.size()) > 0) {
            }
            fcntl(err, F_SETFL, 0);
        }
    }
    pid_ = fork();
    if (pid_ == 0) {
        dieWithParent();
        // A test that kills the program with SIGQUIT wants no core file.
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        if (options.addressSpaceKb > 0) {
            const rlim_t bytes = static_cast<rlim_t>(options.addressSpaceKb) * 1024;
            const rlimit space{bytes, bytes};
            setrlimit(RLIMIT_AS, &space);
        }
        dup2(fds[1], STDOUT_FILENO);
        if (options.stderrMode == Stderr::Closed) {
            close(STDERR_FILENO);
        } else {
            dup2(err, STDERR_FILENO);
        }
        // The group goes first, because after setuid the process no longer has the right to change
        // it. On failure the child exits instead of running the program as root.
        if (user && (setgid(group) != 0 || setuid(*user) != 0))
            _exit(126);
        execve(cArgv[0], cArgv.data(), cEnv.data());
        _exit(127);
    }
    close(fds[1]);
    close(err);
    stdout_ = fds[0];
    // Lets readOutput() read until nothing is left without getting stuck on an empty pipe.
    fcntl(stdout_, F_SETFL, O_NONBLOCK);
}

Program::~Program() {
    // exit_ holds a value once the child has been reaped, and its pid must then be left alone.
    if (pid_ > 0 && !exit_) {
        kill(pid_, SIGKILL);
        reap(pid_, true);
    }
    if (stdout_ >= 0)
        close(stdout_);
    if (stderrPipe_ >= 0)
        close(stderrPipe_);
}

// Waits up to the timeout for the first bytes, then takes all there are. It must be called
// regularly, since a full pipe would block the program.
void Program::readOutput(milliseconds timeout) {
    pollfd p{stdout_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0)
        return;
    char buffer[4096];
    ssize_t n;
    while ((n = read(stdout_, buffer, sizeof buffer)) > 0)
        output_.append(buffer, static_cast<std::size_t>(n));
}

bool Program::waitForOutput(std::string_view text, milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    // The search covers all output since the start, so text printed before the call is found at
    // once.
    while (output_.find(text) == std::string::npos) {
        if (Clock::now() >= deadline || exit_)
            return false;
        readOutput(milliseconds(10));
        if (!exit_)
            exit_ = reap(pid_, false);
    }
    return true;
}

std::string Program::errors() const {
    // With FullPipe or Closed the program's standard error does not lead to this file, which then
    // stays empty.
    return readFile(stderrPath_);
}

bool Program::waitForError(std::string_view text, milliseconds timeout) const {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (errors().find(text) != std::string::npos)
            return true;
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(milliseconds(10));
    }
}

void Program::signal(int number) const {
    if (pid_ > 0 && !exit_)
        kill(pid_, number);
}

std::optional<int> Program::waitForExit(milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!exit_) {
        exit_ = reap(pid_, false);
        if (exit_ || Clock::now() >= deadline)
            break;
        // Serves as the pause between checks and also drains the pipe, so a program blocked on its
        // output can go on and end.
        readOutput(milliseconds(1));
    }
    // Picks up what the program printed just before it ended.
    readOutput(milliseconds(0));
    return exit_;
}

long Program::peakMemoryKb() const {
    const std::string key = "vadazu: peak memory ";
    const std::size_t at = output_.find(key);
    if (at == std::string::npos)
        return -1;
    // strtol stops at the first character after the number, so "vadazu: peak memory 51200 kB"
    // gives 51200. The -1 above means the line has not been read yet.
    return std::strtol(output_.c_str() + at + key.size(), nullptr, 10);
}

Finished runWithoutDisplay(const std::vector<std::string>& args, milliseconds timeout,
                           const std::string& lang, const std::vector<std::string>& extraEnv) {
    Finished f;
    TempDir dir;
    std::vector<std::string> argv{programPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env{"HOME=" + dir.path().string(),
                                 lang.empty() ? "LC_ALL=C.UTF-8" : "LANG=" + lang,
                                 "PATH=/usr/local/bin:/usr/bin:/bin"};
    for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* v = std::getenv(keep))
            env.push_back(std::string(keep) + "=" + v);
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> cArgv = cStrings(argv);
    std::vector<char*> cEnv = cStrings(env);
    // Files take any amount of output without a reader, so the wait below needs no draining.
    const fs::path out = dir / "out", err = dir / "err";
    const pid_t pid = fork();
    if (pid == 0) {
        dieWithParent();
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, STDOUT_FILENO);
        dup2(e, STDERR_FILENO);
        execve(cArgv[0], cArgv.data(), cEnv.data());
        _exit(127);
    }
    const auto deadline = Clock::now() + timeout;
    while (!(f.exitCode = reap(pid, false)) && Clock::now() < deadline)
        std::this_thread::sleep_for(milliseconds(5));
    if (!f.exitCode) {
        kill(pid, SIGKILL);
        // The result is dropped on purpose: an empty exitCode tells the caller that the time ran
        // out.
        reap(pid, true);
    }
    // Read after the child has ended and before `dir` removes the files on return.
    f.out = readFile(out);
    f.err = readFile(err);
    return f;
}

std::string programPath() {
    // The package test runs these tests on the program the package installed.
    if (const char* other = std::getenv("VADAZU_TEST_PROGRAM"); other && *other)
        return other;
    return VADAZU_PROGRAM;
}

std::optional<uid_t> nobodyUid() {
    const passwd* p = getpwnam("nobody");
    // An account with uid 0 is refused, since changing to it would take no rights away.
    if (!p || p->pw_uid == 0)
        return std::nullopt;
    return p->pw_uid;
}

}  // namespace vadazu::program_test
