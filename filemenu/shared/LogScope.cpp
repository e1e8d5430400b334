#include "filemenu/shared/LogScope.h"

#include <mutex>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/Utility.h"

namespace plugin {

namespace {

struct ScopeCount {
    std::mutex lock;
    int open = 0;
};

// Made on first use, so that a scope opened while the module's statics are still being made finds
// it; never destroyed, so that one ended while they are being destroyed finds it too.
ScopeCount& scopes() {
    static ScopeCount* const count = new ScopeCount();
    return *count;
}

std::wstring inLogFolder(const wchar_t* name) {
    const std::wstring localAppData = getLocalAppDataPath();
    if (localAppData.empty()) return std::wstring();
    return localAppData + L"\\Zivra\\" + name;
}

}  // namespace

std::wstring logConfigPath() { return inLogFolder(L"log4cpp.conf"); }

std::wstring logFilePath() { return inLogFolder(L"Filemenu.log"); }

LogScope::LogScope(bool start) : counted_(start) {
    if (!counted_) return;
    ScopeCount& count = scopes();
    std::lock_guard<std::mutex> guard(count.lock);
    // The logger starts with the first scope; a start that fails (no properties file) only means
    // that nothing is logged until the scopes have all ended and the next one tries again.
    if (count.open++ == 0) {
        const std::wstring config = logConfigPath();
        if (!config.empty())
            initLogService(wstringToAnsi(config), CLogAssist::OUTPUT_FILE, wstringToAnsi(logFilePath()));
    }
}

LogScope::~LogScope() {
    if (!counted_) return;
    ScopeCount& count = scopes();
    std::lock_guard<std::mutex> guard(count.lock);
    if (--count.open == 0) uninitLogService();
}

int LogScope::openScopes() {
    ScopeCount& count = scopes();
    std::lock_guard<std::mutex> guard(count.lock);
    return count.open;
}

}  // namespace plugin
