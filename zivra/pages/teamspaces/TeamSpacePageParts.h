#pragma once
// Small pieces the team-space page's commands share: the notice strip, modal questions with the
// page's busy flag up, and what an item record tells of itself.
#include <string>

#include "cloudwire/model/FileItem.h"
#include "common/session/UserContext.h"
#include "platform/dui/Dui.h"
#include "zivra/controls/NoticeFrame.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/controls/SimpleNoticeFrame.h"
#include "zivra/ui_kit/UIRecords.h"

namespace Vessa {

inline bool isInfected(const FILE_DIR_INFO& item) { return item.status == 5 || item.status == 6; }

// The owner of an item: its record's, else the team space of its context.
inline int64_t ownerOfItem(const UIFileNode& node) {
    if (node.fileInfo.ownedBy > 0) return node.fileInfo.ownedBy;
    return node.userContext != nullptr ? node.userContext->id.id : 0;
}

// Sets the busy flag for the life of a modal window.
class PageBusy {
public:
    explicit PageBusy(bool& flag) : flag_(flag), before_(flag) { flag_ = true; }
    ~PageBusy() { flag_ = before_; }
    PageBusy(const PageBusy&) = delete;
    PageBusy& operator=(const PageBusy&) = delete;

private:
    bool& flag_;
    bool before_;
};

template <class... Args>
void showStrip(DuiLib::CPaintManagerUI* manager, int type, const std::wstring& key,
               const Args&... arguments) {
    if (manager == nullptr) return;
    SimpleNoticeFrame strip(manager);
    strip.showNotice(type, key, arguments...);
}

// A modal notice; true when the user answered it with OK (or Return).
inline bool askModal(NoticeMgr* notices, bool& busy, int buttonMode, int type, const wchar_t* titleKey,
                     const wchar_t* textKey) {
    if (notices == nullptr) return false;
    PageBusy hold(busy);
    NoticeFrame::answer_ = false;
    notices->showNotice(buttonMode, type, 1, false, false, false, titleKey, textKey);
    return NoticeFrame::answer_;
}

}  // namespace Vessa
