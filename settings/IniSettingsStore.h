#pragma once
// The keyer's settings store: Paramet.ini at a fixed path.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "engine/SettingsStore.h"
#include "settings/SettingsFile.h"

namespace vadazu {

class Keyer;

class IniSettingsStore : public SettingsStore {
  public:
    explicit IniSettingsStore(std::string iniPath) : path_(std::move(iniPath)) {}
    // Waits for a serial number still being saved, and stops following the file: finish().
    ~IniSettingsStore() override;
    IniSettingsStore(const IniSettingsStore&) = delete;
    IniSettingsStore& operator=(const IniSettingsStore&) = delete;

    // Reads the file once; runs on the keying thread (at start-up before it starts). A serial
    // number not saved yet is taken where it is later than the file's.
    LoadedSettings LoadSettings() override;

    // Hands the number to a thread of the store's own, which saves the newest one: the keying
    // thread never waits for the disk. A file that another program keeps locked is tried
    // again every second and as the store goes; the operator is told when it is held, when
    // the number is saved after all, and when it is lost.
    void SaveSerialNumber(int number) override;
    // Returns once no serial number waits for its first try to save it.
    void flush();
    // Follows the file on a thread of its own from here on: a number that another instance on
    // it counted to reaches onNumberTaken as it is written, so that this instance's next message
    // sends no number that one sent. Empty, or why the file cannot be followed (a count still
    // goes on from the file's number then).
    std::string follow();
    // Saves or tries a number still waiting, then stops the saving thread and stops following
    // the file: no callback runs after it.
    void finish();
    // A save of the serial number that failed, with the operator's message; on the saving
    // thread.
    std::function<void(const std::string& message)> onSaveFailed;
    // Another instance on the file had counted further: the number this count took instead,
    // or the file's number as it was written, for the keyer to go on from (it takes the later
    // of that and its own). On the saving or the following thread.
    std::function<void(int number)> onNumberTaken;

    DeviceSettings readDeviceSettings() const { return vadazu::readDeviceSettings(path_); }

    const std::string& path() const { return path_; }

  private:
    void saveLoop();
    void followLoop();
    void takeFileNumber();

    const std::string path_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<int> pending_;
    std::optional<int> inFlight_;  // being saved
    std::optional<int> heldBack_;  // not saved: another program held the file's lock
    bool saving_ = false;
    bool stopping_ = false;
    std::thread saver_;  // started by the first save
    std::thread follower_;
    int changes_ = -1;  // inotify: the file's folder
    int wake_ = -1;     // eventfd: finish()
};

// The settings window has closed, `saved` holding its values when its save button wrote them:
// the keyer's handler takes them, then reads the file back as a whole. Runs on the keying
// thread.
void afterSettingsWindow(Keyer& keyer, const std::optional<SettingsValues>& saved);

}  // namespace vadazu
