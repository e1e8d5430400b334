#pragma once
// The library's numbers and records: control events, control states, search flags, the event and
// notification records, the notifier and message-filter interfaces and the notification maps.
#include "platform/Export.h"
#include "platform/dui/DuiString.h"
#include "platform/messages/WindowTypes.h"

namespace DuiLib {

class CControlUI;

// Control events (TEventUI::Type).
enum {
    UIEVENT__FIRST = 1,
    UIEVENT__KEYBEGIN = 2,
    UIEVENT_KEYDOWN = 3,
    UIEVENT_KEYUP = 4,
    UIEVENT_CHAR = 5,
    UIEVENT_SYSKEY = 6,
    UIEVENT__KEYEND = 7,
    UIEVENT__MOUSEBEGIN = 8,
    UIEVENT_MOUSEMOVE = 9,
    UIEVENT_MOUSELEAVE = 10,
    UIEVENT_MOUSEENTER = 11,
    UIEVENT_MOUSEHOVER = 12,
    UIEVENT_BUTTONDOWN = 13,
    UIEVENT_BUTTONUP = 14,
    UIEVENT_RBUTTONDOWN = 15,
    UIEVENT_RBUTTONUP = 16,
    UIEVENT_DBLCLICK = 17,
    UIEVENT_CONTEXTMENU = 18,
    UIEVENT_SCROLLWHEEL = 19,
    UIEVENT__MOUSEEND = 20,
    UIEVENT_KILLFOCUS = 21,
    UIEVENT_SETFOCUS = 22,
    UIEVENT_WINDOWSIZE = 23,
    UIEVENT_SETCURSOR = 24,
    UIEVENT_TIMER = 25,
    UIEVENT__LAST = 26,
};

// Control states.
#define UISTATE_FOCUSED 0x00000001u
#define UISTATE_SELECTED 0x00000002u
#define UISTATE_DISABLED 0x00000004u
#define UISTATE_HOT 0x00000008u
#define UISTATE_PUSHED 0x00000010u
#define UISTATE_READONLY 0x00000020u
#define UISTATE_CAPTURED 0x00000040u

// CControlUI::FindControl flags.
#define UIFIND_ALL 0x00000000u
#define UIFIND_VISIBLE 0x00000001u
#define UIFIND_ENABLED 0x00000002u
#define UIFIND_HITTEST 0x00000004u
#define UIFIND_UPDATETEST 0x00000008u
#define UIFIND_TOP_FIRST 0x00000010u
#define UIFIND_ME_FIRST 0x80000000u

// Key states in TEventUI::wKeyState.
#define MK_LBUTTON 0x0001u
#define MK_RBUTTON 0x0002u
#define MK_SHIFT 0x0004u
#define MK_CONTROL 0x0008u
#define MK_ALT 0x0020u

// Notification types the library sends.
#define DUI_MSGTYPE_CLICK (_T("click"))
#define DUI_MSGTYPE_HEADERCLICK (_T("headerclick"))
#define DUI_MSGTYPE_SELECTCHANGED (_T("selectchanged"))
#define DUI_MSGTYPE_ITEMSELECT (_T("itemselect"))
#define DUI_MSGTYPE_ITEMCLICK (_T("itemclick"))
#define DUI_MSGTYPE_ITEMDBCLICK (_T("itemdbclick"))
#define DUI_MSGTYPE_MOUSEENTER (_T("mouseenter"))
#define DUI_MSGTYPE_MOUSELEAVE (_T("mouseleave"))
#define DUI_MSGTYPE_TEXTCHANGED (_T("textchanged"))
#define DUI_MSGTYPE_RETURN (_T("return"))
#define DUI_MSGTYPE_KILLFOCUS (_T("killfocus"))
#define DUI_MSGTYPE_SETFOCUS (_T("setfocus"))
#define DUI_MSGTYPE_LINK (_T("link"))
#define DUI_MSGTYPE_MENU (_T("menu"))
#define DUI_MSGTYPE_MENUADDED (_T("menuadded"))
#define DUI_MSGTYPE_MENUITEMCLICK (_T("menuitemclick"))
#define DUI_MSGTYPE_NOTIFYICONEVENT (_T("notifyiconevent"))

struct TEventUI {
    int Type;
    CControlUI* pSender;
    DWORD dwTimestamp;
    POINT ptMouse;
    TCHAR chKey;
    WORD wKeyState;
    WPARAM wParam;
    LPARAM lParam;
};

struct TNotifyUI {
    CDuiString sType;
    CDuiString sVirtualWnd;
    CControlUI* pSender;
    DWORD dwTimestamp;
    POINT ptMouse;
    WPARAM wParam;
    LPARAM lParam;
};

// Receives the notifications of a window's controls.
class ZPLAT_API INotifyUI {
public:
    virtual ~INotifyUI() = default;
    virtual void Notify(TNotifyUI& msg) = 0;
};

// Sees a window's messages before its controls do; bHandled true keeps them from them.
class ZPLAT_API IMessageFilterUI {
public:
    virtual ~IMessageFilterUI() = default;
    virtual LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) = 0;
};

// ---- notification maps ----
class CNotifyPump;
// A handler of a map: calls the member function of the window class the entry names.
typedef void (*DUI_PMSG)(CNotifyPump* pump, TNotifyUI& msg);

enum DuiSig {
    DuiSig_end = 0,  // the end of a map
    DuiSig_lwl = 1,
    DuiSig_vn = 2,  // a handler taking the notification
};

// One entry: the type (compared exactly), the control name (empty: any sender), the kind, the handler.
struct DUI_MSGMAP_ENTRY {
    LPCTSTR sMsgType;
    LPCTSTR sCtrlName;
    UINT nSig;
    DUI_PMSG pfn;
};

struct DUI_MSGMAP {
    const DUI_MSGMAP* (*pfnGetBaseMap)();
    const DUI_MSGMAP_ENTRY* lpEntries;
};

}  // namespace DuiLib

namespace dui {
namespace detail {
template <class Member>
struct HandlerClass;
template <class C, class A>
struct HandlerClass<void (C::*)(A)> {
    using type = C;
};
// Calls the member function on the window: the pump is a base of the class that declares it.
template <auto Handler>
void callHandler(DuiLib::CNotifyPump* pump, DuiLib::TNotifyUI& msg) {
    using Window = typename HandlerClass<decltype(Handler)>::type;
    (static_cast<Window*>(pump)->*Handler)(msg);
}
}  // namespace detail
}  // namespace dui

#define DUI_DECLARE_MESSAGE_MAP()                             \
private:                                                      \
    static const DuiLib::DUI_MSGMAP_ENTRY _messageEntries[];  \
                                                              \
protected:                                                    \
    static const DuiLib::DUI_MSGMAP messageMap;               \
    static const DuiLib::DUI_MSGMAP* _GetBaseMessageMap();    \
    const DuiLib::DUI_MSGMAP* GetMessageMap() const override; \
                                                              \
private:

#define DUI_BEGIN_MESSAGE_MAP(theClass, baseClass)                                              \
    const DuiLib::DUI_MSGMAP* theClass::_GetBaseMessageMap() { return &baseClass::messageMap; } \
    const DuiLib::DUI_MSGMAP* theClass::GetMessageMap() const { return &theClass::messageMap; } \
    const DuiLib::DUI_MSGMAP theClass::messageMap = {&theClass::_GetBaseMessageMap,             \
                                                     &theClass::_messageEntries[0]};            \
    const DuiLib::DUI_MSGMAP_ENTRY theClass::_messageEntries[] = {
#define DUI_END_MESSAGE_MAP()                                          \
    { _T(""), _T(""), DuiLib::DuiSig_end, (DuiLib::DUI_PMSG) nullptr } \
    }                                                                  \
    ;

#define DUI_ON_MSGTYPE(msgtype, memberFxn) \
    {msgtype, _T(""), DuiLib::DuiSig_vn, &dui::detail::callHandler<&memberFxn>},
#define DUI_ON_MSGTYPE_CTRNAME(msgtype, ctrname, memberFxn) \
    {msgtype, ctrname, DuiLib::DuiSig_vn, &dui::detail::callHandler<&memberFxn>},
#define DUI_ON_CLICK_CTRNAME(ctrname, memberFxn) \
    {DUI_MSGTYPE_CLICK, ctrname, DuiLib::DuiSig_vn, &dui::detail::callHandler<&memberFxn>},
#define DUI_ON_SELECTCHANGED_CTRNAME(ctrname, memberFxn) \
    {DUI_MSGTYPE_SELECTCHANGED, ctrname, DuiLib::DuiSig_vn, &dui::detail::callHandler<&memberFxn>},
