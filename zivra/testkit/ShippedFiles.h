#pragma once
// The program's shipped skins and texts (zivra/skin, zivra/Language of the sources) for the tests
// whose windows read them: each file handed to write (a path below the install folder with "/",
// and the content), the lint's own lists left out. The UI language comes from the messages locale
// (en_GB or zh_CN), held for the object's life.
#include <functional>
#include <memory>
#include <string>

#include "tools/testkit/TempDir.h"

namespace zivratest {

class ShippedFiles {
public:
    ShippedFiles(const std::function<void(const std::string&, const std::string&)>& write, bool chinese);

private:
    std::unique_ptr<testkit::ScopedEnv> language_;
    std::unique_ptr<testkit::ScopedEnv> messages_;
};

}  // namespace zivratest
