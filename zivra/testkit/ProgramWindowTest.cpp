/*
 * Puts the shipped skins and texts into a test's install folder and lets the test read and change
 * those copies. SetUp installs them for uiLanguage() through ShippedFiles, which is kept until
 * TearDown. Text helpers use the ini paths that the program's own language object returns, so test
 * and program share the same files, while skin helpers edit plain text below the install folder.
 */
#include "zivra/testkit/ProgramWindowTest.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/ini/Ini.h"
#include "platform/text/Text.h"
#include "zivra/ui_kit/LanguageHelper.h"

namespace zivratest {

void ProgramWindowTest::SetUp() {
    // The base goes first because the install below uses its folder and writeFile.
    UiTest::SetUp();
    // Only the messages locale decides the language (no user is signed in, so no setting).
    shipped_ = std::make_unique<ShippedFiles>(
        [this](const std::string& relative, const std::string& content) { writeFile(relative, content); },
        isChinese());
    // Fatal here, but it returns only from this function; a derived SetUp has to check
    // HasFatalFailure before it continues.
    ASSERT_TRUE(shipped_->install(installFolder(), uiLanguage()));
}

void ProgramWindowTest::TearDown() {
    UiTest::TearDown();
    // Dropped while the fixture still exists, since the callback inside captures this.
    shipped_.reset();
}

std::string ProgramWindowTest::skinFolder() const { return isChinese() ? "skin/ch" : "skin/en"; }

void ProgramWindowTest::setMessageText(const std::wstring& section, const std::wstring& key,
                                       const std::wstring& text) {
    ASSERT_TRUE(WritePrivateProfileStringW(section.c_str(), key.c_str(), text.c_str(),
                                           Vessa::processLanguage().getMsgIniPath().c_str()));
}

void ProgramWindowTest::setWindowText(const std::wstring& section, const std::wstring& key,
                                      const std::wstring& text) {
    ASSERT_TRUE(WritePrivateProfileStringW(section.c_str(), key.c_str(), text.c_str(),
                                           Vessa::processLanguage().getLanguageIniPath().c_str()));
}

namespace {
std::wstring readKey(const std::wstring& file, const std::wstring& section, const std::wstring& key) {
    // A value longer than 4095 characters is cut to fit, and a missing key reads as empty.
    std::vector<wchar_t> buffer(4096);
    GetPrivateProfileStringW(section.c_str(), key.c_str(), L"", buffer.data(),
                             static_cast<DWORD>(buffer.size()), file.c_str());
    return buffer.data();
}
}  // namespace

std::wstring ProgramWindowTest::messageText(const std::wstring& section, const std::wstring& key) const {
    return readKey(Vessa::processLanguage().getMsgIniPath(), section, key);
}

std::wstring ProgramWindowTest::windowText(const std::wstring& section, const std::wstring& key) const {
    return readKey(Vessa::processLanguage().getLanguageIniPath(), section, key);
}

std::string ProgramWindowTest::skinText(const std::string& file) const {
    return testkit::readFile(installPath(skinFolder() + "/" + file));
}

void ProgramWindowTest::editSkin(const std::string& file, const std::string& from, const std::string& to) {
    std::string text = skinText(file);
    const size_t at = text.find(from);
    // Stops before anything is written, so a failed edit leaves the installed skin unchanged.
    ASSERT_NE(at, std::string::npos) << file << " holds no \"" << from << "\"";
    text.replace(at, from.size(), to);
    ASSERT_TRUE(testkit::writeFile(installPath(skinFolder() + "/" + file), text));
}

// The result becomes part of the test's name, where googletest accepts only letters, digits and
// underscores.
std::string languageName(const ::testing::TestParamInfo<int>& info) {
    return info.param == kChinese ? "Chinese" : "English";
}

namespace {
// The working folder the test program started in: the signed-in fixture makes the install folder
// the current one while a test runs.
const std::string kStartFolder = [] {
    char folder[PATH_MAX];
    return getcwd(folder, sizeof folder) != nullptr ? std::string(folder) : std::string(".");
}();
}  // namespace

// An empty variable counts as unset. Call this from running tests, not from initialisers of
// statics in other source files, where kStartFolder may not be built yet.
std::string artefactPath(const std::string& fileName) {
    const char* folder = std::getenv("ZIVRA_TEST_ARTEFACTS");
    return (folder != nullptr && *folder != '\0' ? std::string(folder) : kStartFolder) + "/" + fileName;
}

}  // namespace zivratest
