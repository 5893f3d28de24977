#pragma once
// Reading the settings file whole, and replacing it whole so that a crash, a kill or a full
// disk leaves either the old file or the new one.
//
// A save writes a temporary file in the folder of the real file, flushes it to the disk,
// renames it over the real file and flushes the folder. A symbolic link is followed: the file
// it leads to is replaced and the link stays as it was (a link that leads nowhere is reported,
// not created). The new file keeps the old one's permission bits. A killed save can leave its
// temporary file (".<name>.<pid>-<n>.tmp") behind, never a damaged settings file.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace vadazu {

// Bigger files are refused: a settings file is a few hundred bytes, and a read must not take
// the memory of a runaway file.
inline constexpr std::size_t kMaxSettingsFileBytes = 64u << 20;

struct FileRead {
    enum class State { Missing, Read, Unreadable };
    State state = State::Missing;
    std::string bytes;
    std::string reason;  // why it could not be read (Unreadable only), as a phrase
    int err = 0;         // the error number behind it, 0 when there is none
};

// Missing means no file (and no link) at the path: a first start.
FileRead readWholeFile(const std::string& path);

struct SaveResult {
    bool ok = true;
    std::string message;  // for the operator, when not ok: the file, the reason, what to do
    bool held = false;    // not ok because another program holds a lock on the file
    explicit operator bool() const { return ok; }
};

// The points of a save where a test can stop it or make it fail.
enum class SaveStep { CreateTemp, WriteHalf, WriteRest, Sync, Rename, SyncFolder };

struct SaveHooks {
    // Called before each step; a non-zero errno makes that step fail with it.
    std::function<int(SaveStep)> beforeStep;
};

// Lets a save to `path` create its folder, and the folders above it, when they are missing (mode
// 0700, as for a user's configuration). Without it a missing folder fails the save.
void allowCreatingFolderOf(const std::string& path);

// Replaces the file at `path` with `bytes`.
SaveResult replaceFile(const std::string& path, std::string_view bytes,
                       const SaveHooks& hooks = {});

// The operator's message for a save that could not start or failed at `what`.
std::string saveFailedMessage(const std::string& path, const std::string& what, int err);
// A save refused because the file in place cannot be read: replacing it would lose it.
std::string saveRefusedMessage(const std::string& path, const FileRead& unreadable);

}  // namespace vadazu
