/*
 * Copies the shipped skin and language trees out through a caller's writer, then points the
 * process's settings at the folder they landed in. The constructor sets the locale variables first
 * and hands over the files one by one; the writer is not kept afterwards. Call install once the
 * files are in place: it writes the setting and then asks the program for its folder and language,
 * turning a mismatch into a test failure with its reason.
 */
#include "zivra/testkit/ShippedFiles.h"

#include <filesystem>
#include <utility>

#include "platform/text/Text.h"
#include "zivra/ui_kit/InstallPath.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/RegistryAccess.h"

namespace zivratest {

ShippedFiles::ShippedFiles(const std::function<void(const std::string&, const std::string&)>& write,
                           bool chinese) {
    const char* locale = chinese ? "zh_CN.UTF-8" : "en_GB.UTF-8";
    // LC_ALL outranks the other locale variables, so a value inherited from the shell cannot
    // decide the language while this object lives.
    language_ = std::make_unique<testkit::ScopedEnv>("LC_ALL", locale);
    messages_ = std::make_unique<testkit::ScopedEnv>("LC_MESSAGES", locale);
    namespace fs = std::filesystem;
    const std::pair<const char*, fs::path> trees[] = {{"skin", ZIVRA_SHIPPED_SKIN},
                                                      {"Language", ZIVRA_SHIPPED_LANGUAGE}};
    // A file a/b.xml of the skin tree is handed over as "skin/a/b.xml". Folders themselves are not
    // reported, so write has to make the parents it needs. A missing tree makes the iterator throw
    // out of the constructor.
    for (const auto& tree : trees)
        for (const auto& entry : fs::recursive_directory_iterator(tree.second))
            if (entry.is_regular_file() && entry.path().extension() != ".lint")
                write(std::string(tree.first) + "/" + fs::relative(entry.path(), tree.second).string(),
                      testkit::readFile(entry.path().string()));
}

::testing::AssertionResult ShippedFiles::install(const std::wstring& installFolder, int languageId) const {
    if (Vessa::writeRegistryValue(Vessa::kSettingKey, L"AppPath", installFolder) != 0)
        return ::testing::AssertionFailure() << "the setting key's AppPath cannot be written";
    // The setting must be written before this first question. The strings are compared exactly, so
    // installFolder has to be spelled the way processInstallPath returns it, trailing backslash
    // included.
    if (Vessa::processInstallPath() != installFolder)
        return ::testing::AssertionFailure() << "the process already read another install folder, "
                                             << zplat::wideToUtf8(Vessa::processInstallPath());
    if (Vessa::processLanguage().languageId != languageId)
        return ::testing::AssertionFailure()
               << "the process already shows another language (" << Vessa::processLanguage().languageId
               << "); run each test case in a process of its own (as CTest does)";
    return ::testing::AssertionSuccess();
}

}  // namespace zivratest
