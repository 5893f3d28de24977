#pragma once
// The keying record: every write to a data register appended to a file as one line
// "<microseconds> <address> <value> <late>" in decimal, each line written with one call, so a
// line is on disk (in the page cache) as soon as the write happened, even if the program dies
// next. The first column is when the write returned; <late> is the microseconds since it was
// due (its edge's time on the schedule), so a slow device's cost shows.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/Port.h"
#include "platform/EmergencyRelease.h"
#include "platform/Syscalls.h"

namespace vadazu {

class FileRecorder : public WriteRecorder {
  public:
    // Opens (creating it if needed) for appending; null and a message when it cannot. With
    // `emergency`, a release on the fatal path is appended to the record and no line follows it.
    static std::unique_ptr<FileRecorder> open(const std::string& path, std::string& message,
                                              Syscalls& sys = realSyscalls(),
                                              EmergencyRelease* emergency = nullptr);
    ~FileRecorder() override;
    FileRecorder(const FileRecorder&) = delete;
    FileRecorder& operator=(const FileRecorder&) = delete;

    void recordWrite(std::int64_t timeUs, int address, int value) override;
    void recordTimedWrite(std::int64_t dueUs, std::int64_t timeUs, int address, int value) override;

    // Called once, on the thread that writes, when a line could not be written.
    void setErrorHandler(std::function<void(const std::string&)> handler) {
        onError_ = std::move(handler);
    }
    bool failed() const { return failed_; }
    int descriptor() const { return fd_; }
    const std::string& path() const { return path_; }

  private:
    FileRecorder(Syscalls& sys, int fd, std::string path, EmergencyRelease* emergency)
        : sys_(sys), fd_(fd), path_(std::move(path)), emergency_(emergency) {}
    void fail(int error);

    Syscalls& sys_;
    int fd_;
    std::string path_;
    EmergencyRelease* emergency_;
    bool failed_ = false;
    std::function<void(const std::string&)> onError_;
};

}  // namespace vadazu
