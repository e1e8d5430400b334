/*
 * Turns a comma-separated layout into a ZIVRA_DRIVES value, with one folder per letter below a
 * temporary folder, and has the platform reload its drive map. The destructor puts the variable
 * back before it reloads, since the other order would read this object's map again.
 */
#include "tools/testkit/TempDrives.h"

#include <sys/stat.h>

#include <cctype>

#include "platform/fs/DriveMap.h"

namespace testkit {

TempDrives::TempDrives(const std::string& layout) {
    std::string map;
    size_t start = 0;
    while (start < layout.size()) {
        size_t end = layout.find(',', start);
        if (end == std::string::npos) end = layout.size();
        std::string entry = layout.substr(start, end - start);
        start = end + 1;
        if (entry.empty()) continue;
        char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(entry[0])));
        std::string options = entry.substr(1);
        std::string folder = root(letter);
        mkdir(folder.c_str(), 0777);
        if (!map.empty()) map += ";";
        // "C,D:removable:FAT32" becomes "C=<tmp>/c;D=<tmp>/d:removable:FAT32": whatever follows
        // the letter is passed on unchanged.
        map += std::string(1, letter) + "=" + folder + options;
    }
    env_.reset(new ScopedEnv("ZIVRA_DRIVES", map));
    zplat::reloadDriveMap();
}

TempDrives::~TempDrives() {
    env_.reset();
    zplat::reloadDriveMap();
}

std::string TempDrives::root(char letter) const {
    return dir_.path() + "/" +
           std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(letter))));
}

std::string TempDrives::path(char letter, const std::string& relative) const {
    return root(letter) + "/" + relative;
}

}  // namespace testkit
