#pragma once
// The program's shipped skins and texts (zivra/skin, zivra/Language of the sources) for the tests
// whose windows read them: each file handed to write (a path below the install folder with "/",
// and the content), the lint's own lists left out. The UI language comes from the messages locale
// (en_GB or zh_CN), held for the object's life.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "tools/testkit/TempDir.h"

namespace zivratest {

// The program's two UI languages.
constexpr int kChinese = 2052;
constexpr int kEnglish = 2057;

class ShippedFiles {
public:
    ShippedFiles(const std::function<void(const std::string&, const std::string&)>& write, bool chinese);

    // Makes the folder the files went to the program's install folder (the setting key's
    // "AppPath") and checks that the program reads it and shows the language (2052 or 2057): a
    // process keeps the install folder and language it read first, so each test case that needs
    // them runs in a process of its own (as CTest runs them).
    ::testing::AssertionResult install(const std::wstring& installFolder, int languageId) const;

private:
    std::unique_ptr<testkit::ScopedEnv> language_;
    std::unique_ptr<testkit::ScopedEnv> messages_;
};

}  // namespace zivratest
