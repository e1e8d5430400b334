#pragma once
// The notice boxes of one parent window: it makes and shows them, keeps at most one copy of an
// identical notice open (an older identical box is closed when the same notice is shown again),
// and owns every box it made. A box whose window still lives when the manager lets it go (taken
// out for a newer one, or left open when the manager ends) goes with its window.
#include <string>
#include <vector>

#include "platform/dui/Dui.h"
#include "zivra/controls/NoticeFrame.h"
#include "zivra/controls/NoticeInfo.h"

class UserContext;

namespace Vessa {

class NoticeMgr {
public:
    NoticeMgr(HWND parent, UserContext* userContext);
    ~NoticeMgr();
    NoticeMgr(const NoticeMgr&) = delete;
    NoticeMgr& operator=(const NoticeMgr&) = delete;

    // Shows a notice of the type with the MSGTITLE and MSGDESC keys; a modal one (show mode 1)
    // returns when the user has closed it, and NoticeFrame::answer_ then holds the answer.
    // Always 0.
    int showNotice(int buttonMode, int type, int showMode, bool changePasswordButton, bool restartButton,
                   bool exitGroupButton, const std::wstring& titleKey, const std::wstring& textKey);
    // A modal confirm box (OK and Cancel) with the title key and a text given whole; the first two
    // arguments are not used.
    void showModalNotice(int, int, bool exitGroupButton, const std::wstring& titleKey,
                         const std::wstring& text);
    // The first box of the list that shows the same notice (button mode, type, both keys, show
    // mode), taken out of the list: the caller owns it then. Null when there is none.
    NoticeFrame* findSameNotice(int buttonMode, const NoticeInfo& info, int showMode);

    // The boxes the manager holds, oldest first.
    const std::vector<NoticeFrame*>& boxes() const { return boxes_; }

private:
    // Closes an older identical box and lets it go with its window.
    void closeSameNotice(int buttonMode, const NoticeInfo& info, int showMode);
    // Closes an identical box and keeps a new one in the list, not yet shown.
    NoticeFrame* openBox(int buttonMode, const NoticeInfo& info, int showMode, bool restartButton);

    HWND parent_;
    UserContext* userContext_;
    std::vector<NoticeFrame*> boxes_;
};

}  // namespace Vessa
