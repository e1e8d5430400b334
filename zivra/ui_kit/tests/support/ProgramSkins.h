#pragma once
// The program's own skin files as the sources hold them (zivra/skin/), for tests that install
// them into the UI fixture's install folder.
#include <string>

#include "tools/testkit/TempDir.h"

namespace uikittest {

// The content of a file below zivra/skin/ of the sources ("ch/CommonLoadingFrame.xml").
inline std::string programSkin(const std::string& relative) {
    return testkit::readFile(std::string(UI_KIT_SKIN_DIR) + "/" + relative);
}

}  // namespace uikittest
