#include "platform/FileRecorder.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>

#include "engine/Translate.h"

namespace vadazu {

std::unique_ptr<FileRecorder> FileRecorder::open(const std::string& path, std::string& message,
                                                 Syscalls& sys, EmergencyRelease* emergency) {
    // Non-blocking: a named pipe with no reader must not hold up the start, and a slow reader
    // must not hold up the keying thread (the record stops instead).
    const int fd = sys.open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
        message = fill(translate("vadazu",
                                 "Cannot open the keying record file %1: %2. Check the path of "
                                 "Zapis in the settings file and that you may write there; "
                                 "vadazu keys without a record."),
                       {path, errorText(-fd)});
        return nullptr;
    }
    message.clear();
    return std::unique_ptr<FileRecorder>(new FileRecorder(sys, fd, path, emergency));
}

FileRecorder::~FileRecorder() {
    if (emergency_)
        emergency_->clearRecord();
    sys_.close(fd_);
}

void FileRecorder::fail(int error) {
    if (failed_)
        return;
    failed_ = true;
    if (onError_) {
        onError_(fill(translate("vadazu",
                                "Cannot write the keying record file %1: %2. The record stops "
                                "here; keying goes on."),
                      {path_, errorText(error)}));
    }
}

void FileRecorder::recordWrite(std::int64_t timeUs, int address, int value) {
    recordTimedWrite(timeUs, timeUs, address, value);
}

void FileRecorder::recordTimedWrite(std::int64_t dueUs, std::int64_t timeUs, int address,
                                    int value) {
    if (failed_)
        return;
    // After a fatal path's release nothing follows its line.
    if (emergency_ && !emergency_->beginWrite())
        return;
    struct End {
        EmergencyRelease* e;
        ~End() {
            if (e)
                e->endWrite();
        }
    } end{emergency_};
    // Formatted on the stack: the keying thread allocates nothing per write.
    char line[64];
    const int length =
        std::snprintf(line, sizeof line, "%lld %d %d %lld\n", static_cast<long long>(timeUs),
                      address, value, static_cast<long long>(timeUs - dueUs));
    const auto size = static_cast<std::size_t>(length);
    const long n = sys_.write(fd_, line, size);
    if (n < 0) {
        fail(static_cast<int>(-n));
    } else if (static_cast<std::size_t>(n) != size) {
        fail(ENOSPC);  // a short write to a regular file: the disk is full
    }
}

}  // namespace vadazu
