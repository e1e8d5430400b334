#include "zivra/controls/NoticeMgr.h"

#include <algorithm>

namespace Vessa {

namespace {

NoticeInfo noticeInfo(int type, const std::wstring& titleKey, const std::wstring& textKey) {
    NoticeInfo info;
    info.type = type;
    info.titleKey = titleKey;
    info.textKey = textKey;
    return info;
}

}  // namespace

NoticeMgr::NoticeMgr(HWND parent, UserContext* userContext) : parent_(parent), userContext_(userContext) {}

NoticeMgr::~NoticeMgr() {
    // A box still open (or still in its own modal loop) is deleted when its window has gone.
    std::vector<NoticeFrame*> boxes;
    boxes.swap(boxes_);
    for (NoticeFrame* box : boxes) box->releaseWithWindow();
}

int NoticeMgr::showNotice(int buttonMode, int type, int showMode, bool changePasswordButton,
                          bool restartButton, bool exitGroupButton, const std::wstring& titleKey,
                          const std::wstring& textKey) {
    const NoticeInfo info = noticeInfo(type, titleKey, textKey);
    NoticeFrame* box = openBox(buttonMode, info, showMode, restartButton);
    // A modal box runs a loop in which this manager may end: nothing of it is touched afterwards.
    box->show(buttonMode, info, showMode, changePasswordButton, exitGroupButton);
    return 0;
}

void NoticeMgr::showModalNotice(int, int, bool exitGroupButton, const std::wstring& titleKey,
                                const std::wstring& text) {
    const NoticeInfo info = noticeInfo(kNoticeConfirm, titleKey, text);
    NoticeFrame* box = openBox(kButtonsOkCancel, info, kShowModal, false);
    box->showModal(info, exitGroupButton);
}

NoticeFrame* NoticeMgr::findSameNotice(int buttonMode, const NoticeInfo& info, int showMode) {
    auto same = std::find_if(boxes_.begin(), boxes_.end(), [&](NoticeFrame* box) {
        return box->buttonMode() == buttonMode && box->info().type == info.type &&
               box->info().titleKey == info.titleKey && box->info().textKey == info.textKey &&
               box->showMode() == showMode;
    });
    if (same == boxes_.end()) return nullptr;
    NoticeFrame* box = *same;
    boxes_.erase(same);
    return box;
}

void NoticeMgr::closeSameNotice(int buttonMode, const NoticeInfo& info, int showMode) {
    NoticeFrame* old = findSameNotice(buttonMode, info, showMode);
    if (old == nullptr) return;
    // The answer stays as it is: the new box sets it when it is shown.
    if (IsWindow(old->GetHWND())) old->Close(1);
    old->releaseWithWindow();
}

NoticeFrame* NoticeMgr::openBox(int buttonMode, const NoticeInfo& info, int showMode, bool restartButton) {
    closeSameNotice(buttonMode, info, showMode);
    auto* box = new NoticeFrame(parent_, userContext_, restartButton);
    boxes_.push_back(box);
    return box;
}

}  // namespace Vessa
