/*
 * Gives tests a throwaway folder, whole-file reads and writes, and a keyer rig that runs on
 * virtual time. A test places files under a TempDir, takes a stamp of one before and after an
 * operation, and compares the two to see whether it was touched. KeyerRig wires one clock into the
 * bus, the tone and the keyer, while its view and recorder collect what comes out in plain
 * containers that a test can inspect.
 */
#pragma once
// Temporary folders, file bytes, and a keyer whose displays are recorded.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Keyer.h"
#include "tests/support/VirtualClock.h"

namespace vadazu::test {

class TempDir {
  public:
    TempDir() {
        // mkdtemp replaces the six X's in place, so the buffer must be writable and holds the real
        // name only after the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "vadazu-settings-XXXXXX");
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        // Give back what a test took away, so the folder can go.
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            // chmod follows links, so a link is skipped to leave its target's mode alone. A
            // directory gets its mode back before increment tries to descend into it.
            if (!it->is_symlink())
                ::chmod(it->path().c_str(), 0700);
        }
        ::chmod(path_.c_str(), 0700);
        // The error_code overload reports failure without throwing out of the destructor.
        std::filesystem::remove_all(path_, ec);
    }
    // A copy would remove the same folder a second time.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Everything in the folder but `keep`: temporary files a save left behind.
    std::vector<std::string> othersThan(const std::string& keep) const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(path_)) {
            if (e.path().filename() != keep)
                out.push_back(e.path().filename());
        }
        return out;
    }

  private:
    std::string path_;
};

inline std::string readBytes(const std::string& path) {
    // Opening at the end makes tellg return the size. A file that can't be opened reads as empty.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return {};
    std::string s(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(s.data(), static_cast<std::streamsize>(s.size()));
    // Drops the zero padding if fewer bytes arrived than the size promised.
    s.resize(static_cast<std::size_t>(in.gcount()));
    return s;
}

inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Bytes and modification time (of what a link leads to), to show that a read left a file
// alone.
struct FileStamp {
    std::string bytes;
    off_t size = 0;
    struct timespec mtime {};
    bool operator==(const FileStamp& o) const {
        return bytes == o.bytes && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

// If stat fails the stamp keeps its defaults, so two stamps of a missing path are equal.
inline FileStamp stamp(const std::string& path) {
    FileStamp s;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        s.mtime = st.st_mtim;
        s.size = st.st_size;
        // Only regular files under 64 MiB are read; others compare by size and time alone.
        if (S_ISREG(st.st_mode) && st.st_size < (off_t{64} << 20))
            s.bytes = readBytes(path);
    }
    return s;
}

// Root bypasses permission bits, so a file made unreadable by chmod still opens.
inline bool runningAsRoot() {
    return ::geteuid() == 0;
}

// For text, the map keeps the latest value per control and the log keeps every call in order,
// repeats included.
class RecordingView : public View {
  public:
    void setText(Control c, const Text& t) override {
        texts[c] = t;
        textLog.emplace_back(c, t);
    }
    void setBackColour(Control, std::uint32_t) override {}
    void setToolTip(Control, const Text&) override {}
    void setChecked(Control, bool) override {}
    void notify(const std::string& m) override { messages.push_back(m); }
    void showPortSimulated(int, const std::string&) override {}

    std::map<Control, Text> texts;
    std::vector<std::pair<Control, Text>> textLog;
    std::vector<std::string> messages;
};

class Recorder : public WriteRecorder {
  public:
    void recordWrite(std::int64_t timeUs, int, int value) override {
        writes.emplace_back(timeUs, value);
    }
    std::vector<std::pair<std::int64_t, int>> writes;
};

// Members are built in declaration order, so those the keyer refers to must stay above it.
struct KeyerRig {
    KeyerRig() { bus.setRecorder(&recorder); }
    const KeyerVariables& state() const { return keyer.state(); }
    VirtualClock clock;
    Inbox inbox;
    PortBus bus{clock, std::make_shared<VirtualPaddle>()};
    Tone tone{clock, std::make_unique<SilentTone>()};
    RecordingView view;
    Keyer keyer{clock, inbox, bus, tone, view};
    Recorder recorder;
};

}  // namespace vadazu::test
