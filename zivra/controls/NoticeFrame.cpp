/*
 * Creates the notice window, fits its skin controls to the notice, and runs it modally or leaves
 * it open. Both show methods take the same path: reset the answer, create the window, lay it out,
 * show it, then check whether the object may be deleted. Layout has to follow creation, because
 * the controls are looked up by name in the window's paint manager. Clicks, Escape and the system
 * close command write the shared answer before they close the window. Deletion can be triggered
 * from three places, the end of a show call, the window's final message and the owner's release,
 * and all of them go through one check.
 */
#include "zivra/controls/NoticeFrame.h"

#include <cwchar>

#include "zivra/controls/SimpleNoticeFrame.h"

namespace Vessa {

using namespace DuiLib;

// One value for all boxes, so a caller must read it before another box is shown or closed.
bool NoticeFrame::answer_ = false;

namespace {

// Compared with the language's id; only on a match do the extra buttons get a fixed width in place
// of the skin's.
constexpr int kEnglish = 2057;
constexpr size_t kMaxText = 1023;
// The window style is the dialog class style's number (CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS |
// CS_SAVEBITS), as the box has always been created; the size comes from the skin.
constexpr DWORD kBoxStyle = 0x80B;
constexpr DWORD kBoxExStyle = WS_EX_WINDOWEDGE;
// The font the text is measured in.
constexpr int kTextFont = 14;
// The message layout's height before it grows, and its growth per step.
constexpr int kMessageHeight = 100;
constexpr int kGrowthStep = 10;
// A window lower than this keeps its height when the text grows.
constexpr int kGrowableHeight = 200;

// Counts objects, not windows: a box counts from its constructor to its destructor, even if its
// window was never made.
int liveCount = 0;

struct TypeLook {
    int type;
    const wchar_t* image;
};
const TypeLook kTypeLooks[] = {
    {kNoticeSuccess, L"..\\Image\\ic_diago_info_success.png"},
    {kNoticeMessage, L"..\\Image\\ic_diago_info_inform.png"},
    {kNoticeConfirm, L"..\\Image\\ic_diago_info_quoto.png"},
    {kNoticeWarning, L"..\\Image\\ic_diago_info_wranning.png"},
    {kNoticeFailure, L"..\\Image\\ic_diago_info_wrong.png"},
};

// The top of the text inside the message layout of height H, and the growth steps of the window,
// by the text's width in pixels.
struct TextFit {
    int widthAtMost;  // the last row has no limit
    int taken;        // top inset = (H - taken) / 2
    int step;
};
// The rows must stay in rising order, as the first one that is wide enough wins. A text 900 pixels
// wide takes the third row: in a layout 100 high its top inset is (100 - 80) / 2 = 10, and the
// step is 2.
const TextFit kTextFits[] = {
    {400, 50, 0}, {800, 70, 0}, {1100, 80, 2}, {1300, 95, 3}, {-1, 80, 4},
};

}  // namespace

DUI_BEGIN_MESSAGE_MAP(NoticeFrame, WindowImplBase)
DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, NoticeFrame::OnClick)
DUI_END_MESSAGE_MAP()

NoticeFrame::NoticeFrame(HWND parent, UserContext* userContext, bool restartButton)
    : parent_(parent), userContext_(userContext), restartButton_(restartButton) {
    ++liveCount;
}

NoticeFrame::~NoticeFrame() {
    // The window must not outlive the object that handles its messages.
    if (GetHWND() != nullptr && IsWindow(GetHWND())) {
        // Destroying the window brings its final message while this destructor runs; the flag
        // keeps releaseIfDone from deleting the object a second time.
        destroying_ = true;
        DestroyWindow(GetHWND());
    }
    --liveCount;
}

int NoticeFrame::liveBoxes() { return liveCount; }

// ---- showing ----

int NoticeFrame::show(int buttonMode, const NoticeInfo& info, int showMode, bool changePasswordButton,
                      bool exitGroupButton) {
    answer_ = false;
    // The modal loop can deliver the final message or a release while this call is still on the
    // stack. The count holds the deletion back until the call is over.
    ++running_;
    int result = -1;
    if (createWindow(info)) {
        layoutNotice(buttonMode, info, changePasswordButton, exitGroupButton);
        // Recorded before the modal loop starts, so a search for an identical notice made from
        // within that loop compares the right mode.
        showMode_ = showMode;
        if (showMode == kShowModeless) {
            ShowWindow(true, true);
            result = 0;
        } else {
            result = static_cast<int>(ShowModal());
        }
    }
    --running_;
    // May delete this object, so nothing after it touches a member; the result is a local.
    releaseIfDone();
    return result;
}

void NoticeFrame::showModal(const NoticeInfo& info, bool exitGroupButton) {
    answer_ = false;
    ++running_;
    if (createWindow(info)) {
        layoutModalNotice(info, exitGroupButton);
        showMode_ = kShowModal;
        ShowModal();
    }
    --running_;
    releaseIfDone();
}

bool NoticeFrame::createWindow(const NoticeInfo& info) {
    const std::wstring title = getMsgTitle(info.titleKey);
    if (Create(parent_, title.c_str(), kBoxStyle, kBoxExStyle, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
               CW_USEDEFAULT, nullptr) == nullptr)
        return false;
    CenterWindow();
    return true;
}

// ---- layout ----

CControlUI* NoticeFrame::control(const wchar_t* name) { return m_PaintManager.FindControl(name); }

// The notice is recorded before any control is checked, so a box with an incomplete skin can still
// be found as a duplicate. True guarantees the text and the message layout, which the text methods
// then use without a check of their own.
bool NoticeFrame::beginLayout(int buttonMode, const NoticeInfo& info, bool exitGroupButton) {
    buttonMode_ = buttonMode;
    info_ = info;
    exitGroupButton_ = exitGroupButton;
    if (!info.titleKey.empty()) {
        CControlUI* caption = control(L"label_caption");
        if (caption == nullptr) return false;
        caption->SetText(getMsgTitle(info.titleKey).c_str());
    }
    return control(L"text_noticemsg") != nullptr && control(L"layout_msg") != nullptr;
}

void NoticeFrame::layoutNotice(int buttonMode, const NoticeInfo& info, bool changePasswordButton,
                               bool exitGroupButton) {
    if (!beginLayout(buttonMode, info, exitGroupButton)) return;
    CControlUI* ok = control(L"btn_ok");
    // At most one extra button appears: change password goes before restart, and restart before
    // exit group. If its controls are missing, the layout ends here and no text is set.
    if (changePasswordButton) {
        if (!showExtraButton(L"btn_changepwd", 150)) return;
    } else if (restartButton_) {
        if (!showExtraButton(L"btn_restart", 100)) return;
    } else if (exitGroupButton) {
        if (!showExtraButton(L"btn_exitgroup", 100)) return;
    }
    setNoticeText(getMsgDesc(info.textKey));
    CControlUI* cancel = control(L"btn_cancel");
    // The OK and Cancel mode matches neither branch and keeps the buttons as the skin defines
    // them.
    if (buttonMode == kButtonsOk) {
        if (cancel == nullptr) return;
        cancel->SetVisible(false);
    } else if (buttonMode == kButtonsYesNo) {
        if (ok == nullptr || cancel == nullptr) return;
        ok->SetText(processLanguage().getCommonText(L"btn_yes").c_str());
        cancel->SetText(processLanguage().getCommonText(L"btn_no").c_str());
    }
    showType(info);
}

void NoticeFrame::layoutModalNotice(const NoticeInfo& info, bool exitGroupButton) {
    if (!beginLayout(kButtonsOkCancel, info, exitGroupButton)) return;
    if (exitGroupButton && !showExtraButton(L"btn_exitgroup", 100)) return;
    // The caller hands the text itself: it is shown as given.
    setNoticeText(info.textKey);
    showType(info);
}

bool NoticeFrame::showExtraButton(const wchar_t* name, int englishWidth) {
    CControlUI* extra = control(name);
    CControlUI* ok = control(L"btn_ok");
    if (extra == nullptr || ok == nullptr) return false;
    extra->SetVisible(true);
    if (processLanguage().languageId == kEnglish) extra->SetFixedWidth(englishWidth);
    ok->SetVisible(false);
    return true;
}

// Call only after beginLayout has returned true, since both controls are used unchecked here and
// in fitNoticeText.
void NoticeFrame::setNoticeText(const std::wstring& text) {
    CControlUI* box = control(L"text_noticemsg");
    fitNoticeText(box->GetTextWidth(text.c_str(), kTextFont));
    box->SetText(text.c_str());
}

void NoticeFrame::fitNoticeText(int textWidth) {
    CControlUI* layout = control(L"layout_msg");
    // Read before growNoticeWindow changes it: the inset is worked out from the height the layout
    // had before growing.
    const int height = layout->GetFixedHeight();
    const TextFit* fit = &kTextFits[0];
    for (const TextFit& row : kTextFits) {
        fit = &row;
        if (row.widthAtMost < 0 || textWidth <= row.widthAtMost) break;
    }
    if (auto* text = static_cast<CContainerUI*>(control(L"text_noticemsg")->GetInterface(L"Container")))
        text->SetInset(RECT{0, (height - fit->taken) / 2, 0, 0});
    growNoticeWindow(fit->step);
}

// With step 3 the layout becomes 130 high and a window of 250 becomes 280, while a window of 180
// stays at 180. The layout's height is counted from a constant but the window's from its present
// height, so a second call would enlarge the window again.
void NoticeFrame::growNoticeWindow(int step) {
    RECT window{};
    GetWindowRect(GetHWND(), &window);
    control(L"layout_msg")->SetFixedHeight(kMessageHeight + kGrowthStep * step);
    const int height = window.bottom - window.top;
    MoveWindow(GetHWND(), window.left, window.top, window.right - window.left,
               height >= kGrowableHeight ? height + kGrowthStep * step : height, TRUE);
    m_PaintManager.Invalidate();
}

// Replaces the caption set by beginLayout. Success, confirm and warning boxes get a fixed title
// whatever the title key says; message and failure boxes use the key and fall back to a standard
// title when it is empty. A type without a row in the table changes nothing.
void NoticeFrame::showType(const NoticeInfo& info) {
    CControlUI* icon = control(L"btn_noticetype");
    if (icon == nullptr) return;
    const TypeLook* look = nullptr;
    for (const TypeLook& row : kTypeLooks)
        if (row.type == info.type) look = &row;
    if (look == nullptr) return;
    std::wstring caption;
    switch (info.type) {
        case kNoticeSuccess:
            caption = getMsgTitle(L"msg_success_title");
            break;
        case kNoticeMessage:
            caption =
                processLanguage().getMsgTitle(info.titleKey.empty() ? L"msg_message_title" : info.titleKey);
            break;
        case kNoticeConfirm:
            caption = getMsgTitle(L"msg_setting_confirm");
            break;
        case kNoticeWarning:
            caption = getMsgTitle(L"msg_warning_title");
            break;
        default:
            caption = getMsgTitle(info.titleKey.empty() ? L"msg_failure_title" : info.titleKey);
            break;
    }
    if (CControlUI* label = control(L"label_caption")) label->SetText(caption.c_str());
    icon->SetBkImage(look->image);
}

// ---- texts ----

std::wstring NoticeFrame::messageText(const wchar_t* section, const std::wstring& key,
                                      const std::vector<MsgArgument>& arguments) const {
    std::wstring text =
        std::wcscmp(section, L"MSGTITLE") == 0 ? processLanguage().getMsgTitle(key) : lookupMsgDesc(key);
    if (!arguments.empty()) return formatMessageText(text, arguments);
    // The cut applies to plain texts; one with arguments has already been returned by
    // formatMessageText.
    if (text.size() > kMaxText) text.resize(kMaxText);
    return text;
}

// ---- closing and the answer ----

void NoticeFrame::OnClick(TNotifyUI& msg) {
    const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
    // Any name but these two counts as yes, which covers the extra buttons and also a click
    // without a sender, whose name is empty.
    answer_ = !(name == L"btn_close" || name == L"btn_cancel");
    Close(1);
}

LRESULT NoticeFrame::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
    // Neither key is taken: the window handles the message as usual afterwards.
    bHandled = false;
    if (uMsg != WM_KEYDOWN) return 0;
    if (wParam == VK_RETURN) {
        if (CControlUI* ok = control(L"btn_ok")) {
            // Return goes through the button instead of writing the answer here, which leaves
            // OnClick as the one place in this class that can set a yes.
            ok->Activate();
            ok->SetFocus();
        }
    } else if (wParam == VK_ESCAPE) {
        answer_ = false;
        Close(1);
    }
    return 0;
}

LRESULT NoticeFrame::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // Windows uses the low four bits of the command internally, so they are masked off before
    // comparing: 0xF063 counts as SC_CLOSE, 0xF060.
    const WPARAM command = wParam & 0xFFF0;
    if (command == SC_CLOSE) {
        bHandled = TRUE;
        answer_ = false;
        Close(1);
        return 0;
    }
    if (command == SC_MAXIMIZE) {
        bHandled = TRUE;
        return 0;
    }
    return WindowImplBase::OnSysCommand(uMsg, wParam, lParam, bHandled);
}

LRESULT NoticeFrame::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // A double click on the caption would maximise the box.
    if (uMsg == WM_NCLBUTTONDBLCLK) return 0;
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

// ---- skin ----

LPCTSTR NoticeFrame::GetWindowClassName() const { return L"VessaNoticeMsgFrame"; }
CDuiString NoticeFrame::GetSkinFolder() { return processLanguage().getSkinFolder().c_str(); }
CDuiString NoticeFrame::GetSkinFile() { return L"NoticeMsgDailog.xml"; }

// ---- life ----

void NoticeFrame::releaseWithWindow() {
    // The object may be gone when this method returns, so the caller must not use its pointer
    // afterwards.
    released_ = true;
    releaseIfDone();
}

void NoticeFrame::OnFinalMessage(HWND hWnd) {
    WindowImplBase::OnFinalMessage(hWnd);
    // Kept last, as it may delete the object.
    releaseIfDone();
}

// Each condition guards one case: an owner still holds the object, a show call is on the stack,
// the destructor is already running, or the window still exists. As it ends in delete, a box that
// is given up must have been made with new.
void NoticeFrame::releaseIfDone() {
    if (!released_ || running_ > 0 || destroying_) return;
    if (GetHWND() != nullptr && IsWindow(GetHWND())) return;
    delete this;
}

}  // namespace Vessa
