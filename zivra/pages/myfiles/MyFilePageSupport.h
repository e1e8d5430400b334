#pragma once
// Small helpers the My Files page's sources share: the busy flag held for a modal window, the
// notice strip and a modal confirmation.
#include <string>

#include "platform/dui/Dui.h"
#include "zivra/controls/NoticeFrame.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/controls/SimpleNoticeFrame.h"

namespace Vessa {
namespace myfiles {

// Sets the busy flag for the life of a modal window.
class BusyScope {
public:
    explicit BusyScope(bool& flag) : flag_(flag), before_(flag) { flag_ = true; }
    ~BusyScope() { flag_ = before_; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& flag_;
    bool before_;
};

inline void showStrip(DuiLib::CPaintManagerUI* manager, int type, const std::wstring& key) {
    if (manager == nullptr) return;
    SimpleNoticeFrame strip(manager);
    strip.showNotice(type, key);
}

// A modal confirmation (OK and Cancel) of the notice type; true when the user accepted it.
inline bool confirmed(NoticeMgr* notices, bool& busy, int type, const wchar_t* titleKey,
                      const wchar_t* textKey) {
    if (notices == nullptr) return false;
    BusyScope hold(busy);
    NoticeFrame::answer_ = false;
    notices->showNotice(1, type, 1, false, false, false, titleKey, textKey);
    return NoticeFrame::answer_;
}

}  // namespace myfiles
}  // namespace Vessa
