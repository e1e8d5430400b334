#pragma once
// What the file pages do around their notices: the busy flag held up while a modal window is
// open, the notice strip over a page, and a modal question answered with OK or Cancel.
#include <string>

#include "platform/dui/Dui.h"
#include "zivra/controls/NoticeFrame.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/controls/SimpleNoticeFrame.h"

namespace Vessa {

// Sets the busy flag for the life of a modal window; puts back what it was before.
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

// The key's text, formatted with the arguments, on the strip of the manager's window (none
// without a manager).
template <class... Args>
void showStrip(DuiLib::CPaintManagerUI* manager, int type, const std::wstring& key,
               const Args&... arguments) {
    if (manager == nullptr) return;
    SimpleNoticeFrame strip(manager);
    strip.showNotice(type, key, arguments...);
}

// A modal notice of the button mode (1: OK and Cancel) and notice type, with the busy flag up
// while it is open; true when the user answered it with OK (or Return).
inline bool askModal(NoticeMgr* notices, bool& busy, int buttonMode, int type, const wchar_t* titleKey,
                     const wchar_t* textKey) {
    if (notices == nullptr) return false;
    BusyScope hold(busy);
    NoticeFrame::answer_ = false;
    notices->showNotice(buttonMode, type, 1, false, false, false, titleKey, textKey);
    return NoticeFrame::answer_;
}

}  // namespace Vessa
