#include "settings/SettingsLocation.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "settings/SafeFile.h"

namespace vadazu {

namespace {

constexpr const char* kFileName = "Paramet.ini";

std::string folderOfProgram() {
    std::string exe(PATH_MAX, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= exe.size())
        return {};
    exe.resize(static_cast<std::size_t>(n));
    const std::size_t slash = exe.rfind('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? std::string("/") : exe.substr(0, slash);
}

// /usr holds what the package manager installed: root can write there, but a settings file in
// /usr/bin would belong to no package and to no user.
bool isSystemFolder(const std::string& folder) {
    return folder == "/usr" || folder.starts_with("/usr/") || folder == "/bin" || folder == "/sbin";
}

// "/" becomes "", so that appending "/name" never doubles a slash.
std::string withoutTrailingSlashes(std::string s) {
    while (!s.empty() && s.back() == '/')
        s.pop_back();
    return s;
}

}  // namespace

SettingsLocation chooseSettingsLocation(const SettingsPlaces& places) {
    if (!places.fromOption.empty())
        return {places.fromOption, false};
    const std::string beside =
        (places.programFolder.empty() ? std::string(".") : places.programFolder) + "/" + kFileName;
    if (places.programFolderWritable && !isSystemFolder(places.programFolder))
        return {beside, false};
    // A relative XDG_CONFIG_HOME is to be ignored, as the base-directory rules say.
    std::string config;
    if (places.xdgConfigHome.starts_with('/'))
        config = withoutTrailingSlashes(places.xdgConfigHome);
    else if (places.home.starts_with('/'))
        config = withoutTrailingSlashes(places.home) + "/.config";
    else
        return {beside, false};  // nowhere better: a save says why it cannot write there
    return {config + "/vadazu/" + kFileName, true};
}

SettingsPlaces currentSettingsPlaces(const std::string& fromOption) {
    SettingsPlaces p;
    p.fromOption = fromOption;
    p.programFolder = folderOfProgram();
    p.programFolderWritable = !p.programFolder.empty() &&
                              ::faccessat(AT_FDCWD, p.programFolder.c_str(), W_OK, AT_EACCESS) == 0;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"))
        p.xdgConfigHome = xdg;
    if (const char* home = std::getenv("HOME"); home && *home) {
        p.home = home;
    } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
        p.home = pw->pw_dir;
    }
    return p;
}

SettingsLocation settingsLocation(const std::string& fromOption) {
    SettingsLocation where = chooseSettingsLocation(currentSettingsPlaces(fromOption));
    if (where.createFolder)
        allowCreatingFolderOf(where.path);
    return where;
}

}  // namespace vadazu
