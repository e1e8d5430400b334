/*
 * Records a user for the page tests, counts threads and collects what an opener was started with.
 * recordSignedInUser() stores the id before it asks for the settings path, then makes that file's
 * folder. BrowserRecorder points ZIVRA_OPENER at its own copy of the tool, and runs() reads the
 * records folder afresh at each call.
 */
#include "zivra/shell/tests/PagesTestSupport.h"

#include <dirent.h>
#include <sys/stat.h>

#include <string>

#include "common/foundation/Utility.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "zivra/ui_kit/RegistryAccess.h"
#include "zivra/ui_kit/UserConfig.h"

namespace shelltest {

bool recordSignedInUser(UserContext* userContext) {
    UserInfoMgr* userInfo = userContext != nullptr ? userContext->getUserInfoMgr() : nullptr;
    if (userInfo == nullptr ||
        Vessa::writeRegistryValue(Vessa::kSettingKey, L"UserID", std::to_wstring(userInfo->getUserId())) != 0)
        return false;
    const std::wstring configFile = Vessa::getUserConfigPath();
    if (configFile.empty()) return false;
    createDirectories(configFile.substr(0, configFile.rfind(L'\\')));
    return true;
}

int threadCount() {
    int count = 0;
    // Linux keeps one numbered folder per thread here, so skipping names that begin with a dot
    // drops "." and "..".
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
        closedir(tasks);
    }
    return count;
}

BrowserRecorder::BrowserRecorder(const std::string& recorderTool) {
    mkdir(folder_.sub("records").c_str(), 0700);
    testkit::writeFile(folder_.sub("opener"), testkit::readFile(recorderTool));
    chmod(folder_.sub("opener").c_str(), 0700);
    explorer_ = std::make_unique<testkit::ScopedEnv>("ZIVRA_OPENER", folder_.sub("opener"));
}

std::vector<std::vector<std::string>> BrowserRecorder::runs() const {
    std::vector<std::vector<std::string>> out;
    DIR* dir = opendir(folder_.sub("records").c_str());
    while (dirent* entry = dir != nullptr ? readdir(dir) : nullptr) {
        const std::string name = entry->d_name;
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".txt") != 0) continue;
        std::vector<std::string> arguments;
        const std::string record = testkit::readFile(folder_.sub("records/" + name));
        for (size_t at = 0; (at = record.find("arg=", at)) != std::string::npos;) {
            const size_t end = record.find('\n', at);
            // For "arg=a" and a newline, at is 0 and end is 5, so one character is taken from 4.
            // Without a closing newline end is npos: substr runs to the end of the text and the
            // next find stops the loop.
            arguments.push_back(record.substr(at + 4, end - at - 4));
            at = end;
        }
        out.push_back(arguments);
    }
    if (dir != nullptr) closedir(dir);
    return out;
}

}  // namespace shelltest
