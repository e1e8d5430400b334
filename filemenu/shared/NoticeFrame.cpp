#include "filemenu/shared/NoticeFrame.h"

#include <cwctype>

#include "common/foundation/CInIHelper.h"
#include "common/foundation/Utility.h"
#include "filemenu/shared/PluginUtility.h"
#include "filemenu/shared/SyncServiceClientWrapper.h"
#include "platform/dui/Container.h"

namespace Vessa {

using namespace DuiLib;

namespace {

// WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU
constexpr DWORD kModelessStyle = 0x96C80000;
constexpr DWORD kModelessExStyle = 0x100;  // WS_EX_WINDOWEDGE
// WS_VISIBLE | WS_OVERLAPPEDWINDOW
constexpr DWORD kModalStyle = 0x10CF0000;
constexpr DWORD kModalExStyle = 0x8;  // WS_EX_TOPMOST
constexpr int kOkOnlySpacerWidth = 296;
constexpr int kMessageFont = 14;
constexpr int kMessageAreaHeight = 100;
constexpr int kLineHeight = 10;
// A window lower than this keeps its height when the message grows.
constexpr int kGrowableWindowHeight = 200;

struct TypeLook {
    int type;
    const wchar_t* icon;
    const wchar_t* captionKey;  // null: the caller's title key
};
const TypeLook kTypeLooks[] = {
    {0, L"..\\Image\\ic_diago_info_success.png", L"msg_success_title"},
    {1, L"..\\Image\\ic_diago_info_inform.png", nullptr},
    {2, L"..\\Image\\ic_diago_info_quoto.png", L"msg_setting_confirm"},
    {3, L"..\\Image\\ic_diago_info_wranning.png", L"msg_warning_title"},
    {4, L"..\\Image\\ic_diago_info_wrong.png", L"msg_failure_title"},
};

// Where a long message starts in the message area of height H, and how many lines the area and
// the window grow by, by the message's width in pixels.
struct TextFit {
    int widthAtMost;  // -1: any wider one
    int taken;        // top inset = (H - taken) / 2
    int extraLines;
};
const TextFit kTextFits[] = {{800, 90, 0}, {1100, 90, 2}, {1300, 95, 3}, {-1, 100, 4}};

// The classes over which the box can be dragged by its caption: plain layouts and texts, never a
// button or an edit.
const wchar_t* const kDragClasses[] = {
    L"controlui",        L"textui",      L"labelui",       L"containerui",   L"horizontallayoutui",
    L"verticallayoutui", L"tablayoutui", L"childlayoutui", L"dialoglayoutui"};

bool isDragClass(CControlUI* control) {
    const std::wstring name = toLowerW(control->GetClass() != nullptr ? control->GetClass() : L"");
    for (const wchar_t* drag : kDragClasses)
        if (name == drag) return true;
    return false;
}

}  // namespace

NoticeImpl* NoticeFrame::getInstance(HWND parent) {
    static NoticeFrame* const instance = new NoticeFrame(parent);
    // The host window the box was first made for can close long before the process ends (a file
    // manager window, say): a box under a window that is gone could never be made again, so the
    // next caller's window takes its place.
    if (parent != nullptr && instance->parent_ != nullptr && !IsWindow(instance->parent_))
        instance->parent_ = parent;
    return instance;
}

NoticeFrame::NoticeFrame(HWND parent) : parent_(parent), language_(0) {}

NoticeFrame::~NoticeFrame() = default;

// ---- showing ----

void NoticeFrame::show(int buttonMode, int type, const std::wstring& titleKey, const std::wstring& msgKey,
                       const std::vector<MsgArgument>& arguments) {
    if (!createWindow(titleKey, kModelessStyle, kModelessExStyle, false)) return;
    if (control(L"label_caption") == nullptr) return;
    layoutNotice(buttonMode, type, titleKey, msgKey);
    if (!titleKey.empty()) control(L"label_caption")->SetText(getTitleText(titleKey).c_str());
    if (CControlUI* text = control(L"text_noticemsg")) text->SetText(messageText(msgKey, arguments).c_str());
    if (buttonMode == 0) showOkOnly();
    if (control(L"btn_noticetype") == nullptr) return;
    showType(type, titleKey, false);
    ShowWindow(true);
}

void NoticeFrame::showModal(int buttonMode, int type, const std::wstring& titleKey,
                            const std::wstring& msgKey, const std::vector<MsgArgument>& arguments) {
    if (!createWindow(titleKey, kModalStyle, kModalExStyle, true)) return;
    if (control(L"label_caption") == nullptr) return;
    layoutNotice(buttonMode, type, titleKey, msgKey);
    if (!titleKey.empty()) control(L"label_caption")->SetText(getTitleText(titleKey).c_str());
    CControlUI* text = control(L"text_noticemsg");
    CControlUI* layout = control(L"layout_msg");
    if (text == nullptr || layout == nullptr) return;
    const std::wstring message = messageText(msgKey, arguments);
    fitText(text->GetTextWidth(message.c_str(), kMessageFont), layout, text);
    text->SetText(message.c_str());
    if (buttonMode == 0) showOkOnly();
    if (control(L"btn_noticetype") == nullptr) return;
    showType(type, titleKey, false);
    ShowModal();
}

bool NoticeFrame::createWindow(const std::wstring& titleKey, DWORD style, DWORD exStyle,
                               bool centreOnlyWithCaption) {
    const int64_t userId = SyncServiceClientWrapper::getInstance()->getCurrentUserId();
    language_ = LanguageHelper(plugin::getUserConfigValue(userId, L"SETTINGS", L"Language", -1));
    // One object shows every box: a box still open when the next is asked for gives way to it.
    if (GetHWND() != nullptr && IsWindow(GetHWND())) DestroyWindow(GetHWND());
    std::wstring title = getTitleText(titleKey);
    if (title.empty()) title = language_.getWindowName(L"windowname_noticemsg_key");
    const HWND parent = parent_ != nullptr && IsWindow(parent_) ? parent_ : nullptr;
    if (Create(parent, title.c_str(), style, exStyle, 0, 0, 0, 0) == nullptr) return false;
    if (!centreOnlyWithCaption || control(L"label_caption") != nullptr) CenterWindow();
    return true;
}

// ---- layout ----

CControlUI* NoticeFrame::control(const wchar_t* name) { return m_PaintManager.FindControl(name); }

void NoticeFrame::layoutNotice(int buttonMode, int type, const std::wstring& titleKey,
                               const std::wstring& msgKey) {
    buttonMode_ = buttonMode;
    type_ = type;
    titleKey_ = titleKey;
    msgKey_ = msgKey;
    if (!titleKey.empty()) control(L"label_caption")->SetText(getTitleText(titleKey).c_str());
    if (buttonMode == 0) showOkOnly();
    showType(type, titleKey, true);
}

// A skin without the spacer still shows OK alone.
void NoticeFrame::showOkOnly() {
    if (CControlUI* cancel = control(L"btn_cancel")) cancel->SetVisible(false);
    if (CControlUI* spacer = control(L"ctrl_blankspace")) spacer->SetFixedWidth(kOkOnlySpacerWidth);
}

void NoticeFrame::showType(int type, const std::wstring& titleKey, bool titlesOrKeys) {
    CControlUI* icon = control(L"btn_noticetype");
    CControlUI* caption = control(L"label_caption");
    if (icon == nullptr || caption == nullptr) return;
    for (const TypeLook& look : kTypeLooks) {
        if (look.type != type) continue;
        // A message box without a title of its own is captioned as a message.
        const std::wstring key = look.captionKey != nullptr ? look.captionKey
                                 : titleKey.empty()         ? L"msg_message_title"
                                                            : titleKey;
        icon->SetBkImage(look.icon);
        caption->SetText((titlesOrKeys ? getTitleText(key) : language_.getMsgTitle(key)).c_str());
        return;
    }
}

void NoticeFrame::fitText(int textWidth, CControlUI* layout, CControlUI* text) {
    const int height = layout->GetFixedHeight();
    const TextFit* fit = &kTextFits[0];
    for (const TextFit& row : kTextFits) {
        fit = &row;
        if (row.widthAtMost < 0 || textWidth <= row.widthAtMost) break;
    }
    // The message is a container (a layout or a rich edit): its inset is where its text starts.
    if (auto* container = static_cast<CContainerUI*>(text->GetInterface(L"Container")))
        container->SetInset(RECT{0, (height - fit->taken) / 2, 0, 0});
    adjustHeight(fit->extraLines);
}

void NoticeFrame::adjustHeight(int extraLines) {
    CControlUI* layout = control(L"layout_msg");
    if (layout == nullptr) return;
    layout->SetFixedHeight(kMessageAreaHeight + kLineHeight * extraLines);
    RECT window{};
    GetWindowRect(GetHWND(), &window);
    const int height = window.bottom - window.top;
    if (height >= kGrowableWindowHeight) {
        MoveWindow(GetHWND(), window.left, window.top, window.right - window.left,
                   height + kLineHeight * extraLines, TRUE);
    }
    m_PaintManager.Invalidate();
}

// ---- texts ----

std::wstring NoticeFrame::getTitleText(const std::wstring& key) const {
    const std::wstring text = language_.getMsgTitle(key);
    return text.empty() ? key : text;
}

std::wstring NoticeFrame::messageText(const std::wstring& msgKey,
                                      const std::vector<MsgArgument>& arguments) const {
    CInIHelper ini(toWindowsPath(language_.getMsgIniPath()));
    const std::wstring format = ini.readString(L"MSGDESC", msgKey, L"");
    // A key without a text shows as itself; a text whose conversions do not fit the arguments
    // shows as it stands (the language files decide nothing about how arguments are read).
    if (format.empty()) return msgKey;
    return formatMessageText(format, arguments);
}

// ---- input ----

void NoticeFrame::OnClick(TNotifyUI& msg) {
    const CDuiString name = msg.pSender != nullptr ? msg.pSender->GetName() : CDuiString();
    if (name == L"btn_close" || name == L"btn_cancel" || name == L"btn_ok" || name == L"btn_return") Close();
}

LRESULT NoticeFrame::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if ((wParam & 0xFFF0) == SC_CLOSE) {
        bHandled = TRUE;
        Close();
        return 0;
    }
    return WindowImplBase::OnSysCommand(uMsg, wParam, lParam, bHandled);
}

LRESULT NoticeFrame::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // A double click on the caption would maximise the box.
    if (uMsg == WM_NCLBUTTONDBLCLK) return 0;
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

LRESULT NoticeFrame::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
    bHandled = TRUE;
    POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    ScreenToClient(GetHWND(), &point);
    RECT client{};
    GetClientRect(GetHWND(), &client);
    const RECT& caption = m_PaintManager.GetCaptionRect();
    const LONG bottom = caption.bottom == -1 ? client.bottom : caption.bottom;
    const bool inCaption = point.x >= client.left + caption.left && point.x < client.right - caption.right &&
                           point.y >= caption.top && point.y < bottom;
    if (!inCaption) return HTCLIENT;
    CControlUI* under = m_PaintManager.FindControl(point);
    if (under == nullptr) return HTCLIENT;
    for (CControlUI* c = under; c != nullptr; c = c->GetParent())
        if (!isDragClass(c)) return HTCLIENT;
    return HTCAPTION;
}

// ---- skin ----

LPCTSTR NoticeFrame::GetWindowClassName() const { return L"VessaNoticeMsgFrame"; }

CDuiString NoticeFrame::GetSkinFolder() {
    return (plugin::getInstallPath() + language_.getSkinFolder()).c_str();
}

CDuiString NoticeFrame::GetSkinFile() { return L"NoticeMsgDailog.xml"; }

}  // namespace Vessa
