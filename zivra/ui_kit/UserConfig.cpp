#include "zivra/ui_kit/UserConfig.h"

#include <atomic>
#include <vector>

#include "common/foundation/Utility.h"
#include "platform/text/Text.h"
#include "zivra/ui_kit/RegistryAccess.h"

namespace Vessa {

namespace {

// Bumped by every write of a setting, so that a fill on any thread sees it at its next read.
std::atomic<uint64_t> g_writes{0};

// The fill running on this thread: its depth, the file once a row asked for it, and the texts its
// keys gave (few: the keys a row's filling reads), as of the writes counted in `writes`.
struct FillState {
    struct Read {
        std::wstring section, key, defaultText, text;
    };
    int depth = 0;
    bool known = false;
    std::wstring path;
    std::vector<Read> reads;
    uint64_t writes = 0;
};
thread_local FillState t_fill;

}  // namespace

UserSettingsFill::UserSettingsFill() { ++t_fill.depth; }

UserSettingsFill::~UserSettingsFill() {
    if (--t_fill.depth > 0) return;
    t_fill.known = false;
    t_fill.path.clear();
    t_fill.reads.clear();
}

std::wstring getUserConfigPath() {
    if (t_fill.depth == 0) return userConfigPathOf(getUserId());
    if (!t_fill.known) {
        t_fill.path = userConfigPathOf(getUserId());
        t_fill.known = true;
    }
    return t_fill.path;
}

namespace user_config_detail {

std::wstring readText(const std::wstring& path, const std::wstring& section, const std::wstring& key,
                      const std::wstring& defaultText) {
    // Only the fill's own file is kept (the path of a fill cannot change while it runs).
    const bool kept = t_fill.depth > 0 && t_fill.known && path == t_fill.path;
    if (kept) {
        const uint64_t writes = g_writes.load(std::memory_order_acquire);
        if (writes != t_fill.writes) {
            t_fill.reads.clear();
            t_fill.writes = writes;
        }
        for (const FillState::Read& read : t_fill.reads)
            if (read.section == section && read.key == key && read.defaultText == defaultText)
                return read.text;
    }
    // Counted before the read: a write racing with it makes the next read read again.
    const uint64_t before = g_writes.load(std::memory_order_acquire);
    CInIHelper ini(path);
    std::wstring text = ini.readValue(section, key, defaultText);
    if (kept && before == t_fill.writes)
        t_fill.reads.push_back(FillState::Read{section, key, defaultText, text});
    return text;
}

void written() { g_writes.fetch_add(1, std::memory_order_acq_rel); }

}  // namespace user_config_detail

std::wstring userConfigPathOf(int64_t userId) {
    if (userId == 0) return std::wstring();
    const std::wstring localAppData = getLocalAppDataPath();
    if (localAppData.empty()) return std::wstring();
    const std::wstring id = zplat::formatInt64W(userId);
    return toWindowsPath(localAppData + L"\\Zivra\\UserData\\" + id + L"\\" + id + L"\\Config.ini");
}

}  // namespace Vessa
