#pragma once
// A drive map of its own for a test: each drive letter on a fresh folder, set through
// ZIVRA_DRIVES for the lifetime of the object (the old map comes back afterwards).
#include <memory>
#include <string>

#include "tools/testkit/TempDir.h"

namespace testkit {

class TempDrives {
public:
    // layout: letters with optional options, e.g. "CD" or "C,D:removable:FAT32".
    explicit TempDrives(const std::string& layout = "C,D");
    ~TempDrives();
    TempDrives(const TempDrives&) = delete;
    TempDrives& operator=(const TempDrives&) = delete;

    // The Linux folder behind a drive letter ("<tmp>/c").
    std::string root(char letter) const;
    // root(letter) + "/" + relative
    std::string path(char letter, const std::string& relative) const;
    // The folder that holds every drive folder.
    const std::string& base() const { return dir_.path(); }

private:
    TempDir dir_;
    std::unique_ptr<ScopedEnv> env_;
};

}  // namespace testkit
