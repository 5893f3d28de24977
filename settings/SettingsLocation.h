#pragma once
// Where the settings file lives. A file named on the command line wins; else Paramet.ini beside
// the program, as a copy run from its own folder has always kept it; else, when that folder
// cannot be written (an installed program), the user's configuration folder.
#include <string>

namespace vadazu {

// What the choice depends on; the real values come from the running program.
struct SettingsPlaces {
    std::string fromOption;     // --settings; empty when not given
    std::string programFolder;  // the folder of the program's binary, absolute
    bool programFolderWritable = false;
    std::string xdgConfigHome;  // $XDG_CONFIG_HOME; empty when unset
    std::string home;           // the user's home folder; empty when unknown
};

struct SettingsLocation {
    std::string path;
    // The folder the program picked itself in the user's configuration: a first save creates
    // it. A folder named by the operator is never created: a missing one is more likely a typo.
    bool createFolder = false;
};

SettingsLocation chooseSettingsLocation(const SettingsPlaces& places);

// The places of the running program and its environment.
SettingsPlaces currentSettingsPlaces(const std::string& fromOption);

// Chooses for the running program and lets a save create the folder when it should.
SettingsLocation settingsLocation(const std::string& fromOption);

}  // namespace vadazu
