// The send-link dialog: its window, the routing of its notifications, the link's description and
// the message box. Recipients and sending are in SendShareLinkRecipients.cpp.
#include "zivra/pages/sharelinks/SendShareLinkDialog.h"

#include "cloudwire/model/LoginInfo.h"
#include "platform/text/Text.h"
#include "common/resources/ShareResMgr.h"
#include "common/session/UserContext.h"
#include "platform/dui/HtmlEscape.h"
#include "zivra/controls/DialogBuilderCallbackImpl.h"
#include "zivra/controls/InputControls.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/TimeValue.h"

namespace Vessa {

using namespace DuiLib;

namespace {

constexpr DWORD kPlaceholderColour = 0x99999999;
constexpr wchar_t kUserDeletePrefix[] = L"userDelete_";
// The names of a row's inner controls start the same way (_user, _dept and _user_icon follow it),
// so a match does not prove that the sender is the row; onResultItemClick checks the class.
constexpr wchar_t kResultRowPrefix[] = L"sendShareLink_listItem";

// Font 16, black: the look of the link's own values inside the description.
const std::wstring kValueOpen = L"{f 16}{c #000000}";
const std::wstring kValueClose = L"{/c}{/f}";

// Searching backwards from position 0 tests the start of the name alone, so the prefix further
// inside it does not count.
bool startsWith(const CDuiString& name, const wchar_t* prefix) {
    return std::wstring(name.GetData()).rfind(prefix, 0) == 0;
}

// A time of the link as the description shows it: to the minute (the seconds cut off).
std::wstring linkTime(int64_t value) {
    // A text ending in ":45" loses these three characters. The size test is needed because size()
    // - 3 would wrap around for a shorter text and substr would then return it whole.
    std::wstring text = formatTimeText(1, value, processLanguage().languageId);
    return text.size() >= 3 ? text.substr(0, text.size() - 3) : std::wstring();
}

}  // namespace

// The map sorts by notification type; each route then compares the sender. A click and a double
// click on a result row share one route, so either of them chooses the row.
DUI_BEGIN_MESSAGE_MAP(SendShareLinkDialog, WindowImplBase)
DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, SendShareLinkDialog::onClickRoute)
DUI_ON_MSGTYPE(DUI_MSGTYPE_SETFOCUS, SendShareLinkDialog::onSetFocusRoute)
DUI_ON_MSGTYPE(DUI_MSGTYPE_KILLFOCUS, SendShareLinkDialog::onKillFocusRoute)
DUI_ON_MSGTYPE(DUI_MSGTYPE_RETURN, SendShareLinkDialog::onReturnRoute)
DUI_ON_MSGTYPE(DUI_MSGTYPE_TEXTCHANGED, SendShareLinkDialog::onTextChangedRoute)
DUI_ON_MSGTYPE(DUI_MSGTYPE_ITEMCLICK, SendShareLinkDialog::onItemClickRoute)
DUI_ON_MSGTYPE(DUI_MSGTYPE_ITEMDBCLICK, SendShareLinkDialog::onItemClickRoute)
DUI_END_MESSAGE_MAP()

SendShareLinkDialog::SendShareLinkDialog(UserContext* context, const ShareLinkNode* linkToSend,
                                         const UIFileNode* linkedItem)
    : closeButton(nullptr),
      sendButton(nullptr),
      cancelButton(nullptr),
      userContext(context),
      notices(nullptr),
      skipTextChange(false),
      usersEdit(nullptr),
      resultList(nullptr),
      messageEdit(nullptr) {
    // A null argument leaves the member as default-constructed. Both are held by value, so the
    // caller's objects need not outlive the constructor.
    if (linkToSend != nullptr) link = *linkToSend;
    if (linkedItem != nullptr) item = *linkedItem;
}

SendShareLinkDialog::~SendShareLinkDialog() {
    // Still null when InitWindow stopped early or never ran, which delete accepts.
    delete notices;
    notices = nullptr;
}

LPCTSTR SendShareLinkDialog::GetWindowClassName() const { return L"SendShareLinkDialog"; }
CDuiString SendShareLinkDialog::GetSkinFolder() { return processLanguage().getSkinFolder().c_str(); }
CDuiString SendShareLinkDialog::GetSkinFile() { return L"SendShareLinkDialog.xml"; }
CControlUI* SendShareLinkDialog::CreateControl(LPCTSTR pstrClass) {
    return DialogBuilderCallbackImpl::getInstance()->CreateControl(pstrClass);
}

LRESULT SendShareLinkDialog::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void SendShareLinkDialog::Notify(TNotifyUI& msg) { WindowImplBase::Notify(msg); }

LRESULT SendShareLinkDialog::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
    bHandled = TRUE;
    RECT window{};
    GetWindowRect(GetHWND(), &window);
    // Makes the point relative to the window's upper left corner. It is compared with the client
    // rectangle below, which rests on the client area starting at that same corner. The casts to
    // short keep negative coordinates of monitors left of or above the primary one.
    POINT pt{static_cast<short>(LOWORD(lParam)) - window.left, static_cast<short>(HIWORD(lParam)) - window.top};
    RECT client{};
    GetClientRect(GetHWND(), &client);
    const RECT& caption = m_PaintManager.GetCaptionRect();
    // A negative caption bottom counts from the lower edge: with a client height of 400 and a
    // bottom of -50 the caption reaches down to 350, so nearly the whole window can be dragged.
    const LONG bottom = caption.bottom < 0 ? client.bottom + caption.bottom : caption.bottom;
    const bool inCaption = pt.x >= client.left + caption.left && pt.x < client.right - caption.right &&
                           pt.y >= caption.top && pt.y < bottom;
    if (!inCaption) return HTCLIENT;
    CControlUI* control = m_PaintManager.FindControl(pt);
    if (control == nullptr) return HTCLIENT;
    // Asks for the interface and not for the class name, so a derived control that passes the
    // question on to its base counts as a button, option or text too.
    if (control->GetInterface(L"Button") || control->GetInterface(L"Option") || control->GetInterface(L"Text"))
        return HTCLIENT;
    return HTCAPTION;
}

// ---- window ----

void SendShareLinkDialog::InitWindow() {
    closeButton = static_cast<CButtonUI*>(m_PaintManager.FindControl(L"SendShareLink_close_btn"));
    sendButton = static_cast<CButtonUI*>(m_PaintManager.FindControl(L"SendShareLink_send"));
    cancelButton = static_cast<CButtonUI*>(m_PaintManager.FindControl(L"SendShareLink_cancel"));
    usersEdit = static_cast<CSearchTxtUI*>(m_PaintManager.FindControl(L"SendShareLink_users"));
    resultList = static_cast<CListUI*>(m_PaintManager.FindControl(L"SendShareLink_listUserView"));
    messageEdit = static_cast<CRichEditUI*>(m_PaintManager.FindControl(L"SendShareLink_messsage"));
    CControlUI* url = m_PaintManager.FindControl(L"SendShareLink_url");
    CControlUI* detail = m_PaintManager.FindControl(L"SendShareLink_urlDetail");
    // Controls of the wrong class count as missing: the dialog stays inert then.
    if (usersEdit != nullptr && usersEdit->GetInterface(L"Edit") == nullptr) usersEdit = nullptr;
    if (resultList != nullptr && resultList->GetInterface(L"List") == nullptr) resultList = nullptr;
    if (messageEdit != nullptr && messageEdit->GetInterface(L"RichEdit") == nullptr) messageEdit = nullptr;
    // The close and cancel buttons are not demanded here and stay set, so closing works in the
    // inert state as well. The members cleared below are the ones that the routes and handlers
    // test against null, and returning here also leaves notices null.
    if (url == nullptr || detail == nullptr || usersEdit == nullptr || resultList == nullptr ||
        messageEdit == nullptr || sendButton == nullptr) {
        // Inert: nothing but closing reacts.
        usersEdit = nullptr;
        resultList = nullptr;
        messageEdit = nullptr;
        sendButton = nullptr;
        return;
    }

    url->SetText(zplat::utf8ToWide(link.url).c_str());
    std::wstring rich, plain;
    composeLinkText(rich, plain);
    // The markup and its tooltip are set together or not at all, so they cannot describe different
    // things.
    if (!rich.empty() && !plain.empty()) {
        detail->SetText(rich.c_str());
        detail->SetToolTip(plain.c_str());
    }

    // Created after the early return above; while it is null, showNotice does nothing.
    notices = new NoticeMgr(GetHWND(), userContext);

    usersEdit->placeholder = processLanguage().getCommonText(L"comment_inputuserid_teamspace");
    usersEdit->resetSearchText();

    EmailInfoNode mailInfo;
    ShareResMgr* shares = userContext != nullptr ? userContext->getShareResMgr() : nullptr;
    // Reads back what sendTo stored for this item after an earlier mail, so the last message sent
    // is offered again. A failed read, an empty message or a missing manager leads to the
    // placeholder instead.
    const bool read = shares != nullptr && shares->getMailInfo(item.fileInfo.id, "link", mailInfo) == 0;
    if (read && !mailInfo.message.empty()) {
        messageEdit->SetText(zplat::utf8ToWide(mailInfo.message).c_str());
    } else {
        // The placeholder is ordinary text of the edit with no flag beside it. Focus handling and
        // sendMail recognise it by comparing the text with messagePlaceholder(), so all of them
        // must go through that method.
        messageEdit->SetText(messagePlaceholder().c_str());
        messageEdit->SetTextColor(kPlaceholderColour);
    }

    // The focus notification leads to onUsersSetFocus, which empties the edit of its placeholder
    // and disables the send button while no recipient is chosen.
    m_PaintManager.SetFocus(usersEdit);
}

// ---- notification routes ----

void SendShareLinkDialog::onClickRoute(TNotifyUI& msg) {
    // The null test has to come first: a button that the skin lacks is a null member, and a null
    // sender would compare equal to it and close the dialog.
    if (msg.pSender == nullptr) return;
    const CDuiString name = msg.pSender->GetName();
    if (msg.pSender == closeButton || msg.pSender == cancelButton) {
        Close(1);
    } else if (msg.pSender == sendButton) {
        sendMail();
    } else if (startsWith(name, kUserDeletePrefix)) {
        const std::wstring digits = std::wstring(name.GetData()).substr(std::wcslen(kUserDeletePrefix));
        int position = 0;
        for (wchar_t c : digits) {
            // The bound is tested before the next digit is added, so position cannot exceed 100000
            // * 10 + 9 and int does not overflow. "userDelete_12" gives 1, then 12. One character
            // that is no digit drops the whole click.
            if (c < L'0' || c > L'9' || position > 100000) return;
            position = position * 10 + (c - L'0');
        }
        if (!digits.empty()) removeRecipientAt(position);
    }
}

void SendShareLinkDialog::onSetFocusRoute(TNotifyUI& msg) {
    if (msg.pSender == nullptr) return;
    // In the inert state both edits are null, and with null senders already turned away no branch
    // matches.
    if (msg.pSender == usersEdit) {
        onUsersSetFocus();
    } else if (msg.pSender == messageEdit) {
        onMessageSetFocus();
    }
}

void SendShareLinkDialog::onKillFocusRoute(TNotifyUI& msg) {
    if (msg.pSender == nullptr) return;
    if (msg.pSender == usersEdit) {
        onUsersKillFocus();
    } else if (msg.pSender == messageEdit) {
        onMessageKillFocus();
    }
}

void SendShareLinkDialog::onReturnRoute(TNotifyUI& msg) {
    if (msg.pSender == nullptr) return;
    if (msg.pSender == usersEdit) {
        onUsersReturn();
    } else if (msg.pSender == messageEdit) {
        onMessageReturn();
    }
}

void SendShareLinkDialog::onTextChangedRoute(TNotifyUI& msg) {
    if (msg.pSender != nullptr && msg.pSender == usersEdit) onUsersTextChanged();
}

void SendShareLinkDialog::onItemClickRoute(TNotifyUI& msg) {
    // A null recipient edit marks the inert state, in which row clicks are ignored.
    if (msg.pSender == nullptr || usersEdit == nullptr) return;
    if (startsWith(msg.pSender->GetName(), kResultRowPrefix)) onResultItemClick(msg.pSender);
}

// ---- the link's description ----

void SendShareLinkDialog::composeLinkText(std::wstring& rich, std::wstring& plain) const {
    // The markup and the plain text are built side by side from the same pieces; a part added to
    // one belongs in the other too, as the second is the tooltip of the first.
    const LanguageHelper& texts = processLanguage();
    const std::wstring one = texts.getCommonText(L"shareFrame_shareLinkTextOne_text");
    const std::wstring preview = texts.getCommonText(L"shareFrame_shareLinkTextAccessPreview_text");
    const std::wstring download = texts.getCommonText(L"shareFrame_shareLinkTextAccessDownload_text");
    const std::wstring upload = texts.getCommonText(L"shareFrame_shareLinkTextAccessUpload_text");
    const std::wstring two = texts.getCommonText(L"shareFrame_shareLinkTextTwo_text");
    const std::wstring dynamic = texts.getCommonText(L"shareFrame_shareLinkTextDymaticCode_text");
    const std::wstring three = texts.getCommonText(L"shareFrame_shareLinkTextThree_text");
    const std::wstring dateTip = texts.getCommonText(L"shareFrame_shareLinkTextDateTip_text");
    const std::wstring dateTip2 = texts.getCommonText(L"shareFrame_shareLinkTextDateTip2_text");

    std::wstring access;
    // A role other than the three named ones, an empty one included, is described with all three
    // kinds of access.
    if (link.role == "viewer") {
        access = download + L" " + preview;
    } else if (link.role == "previewer") {
        access = preview;
    } else if (link.role == "uploader") {
        access = upload;
    } else {
        access = upload + L" " + download + L" " + preview;
    }
    rich = one + L" " + kValueOpen + L" " + access + kValueClose;
    plain = one + L" " + access;

    // A code that is known is shown itself and takes precedence; the text for a code sent by mail
    // appears only if there is none. With neither, the description has no part about a code.
    if (!link.plainAccessCode.empty()) {
        const std::wstring code = zplat::utf8ToWide(link.plainAccessCode);
        // The code is the server's: markup in it is shown as text.
        rich += L"   " + two + L" " + kValueOpen + dui::escapeHtmlText(code) + kValueClose;
        plain += L"   " + two + code;
    } else if (link.accessCodeMode == "mail") {
        rich += L"   " + two + L" " + kValueOpen + dynamic + kValueClose;
        plain += L"   " + two + L" " + dynamic;
    }

    // Without a start and an end the link is not limited in time, and the description ends after
    // the access and code parts.
    if (link.effectiveAt == 0 && link.expireAt == 0) return;
    const std::wstring start = linkTime(link.effectiveAt);
    if (link.expireAt != 0) {
        const std::wstring end = linkTime(link.expireAt);
        rich += L"      " + three + L" " + kValueOpen + start + kValueClose + L" " + dateTip + L" " + kValueOpen + end +
                kValueClose;
        plain += L"      " + three + L" " + start + L" " + dateTip + L" " + end;
    } else {
        rich += L"      " + three + L" " + kValueOpen + start + kValueClose + L" " + dateTip + L" " + dateTip2;
        plain += L"      " + three + L" " + start + dateTip + L" " + dateTip2;
    }
}

// ---- message edit ----

std::wstring SendShareLinkDialog::messagePlaceholder() const {
    return processLanguage().getCommonText(L"sendlink_add_message");
}

void SendShareLinkDialog::onMessageSetFocus() {
    if (messageEdit == nullptr) return;
    // Only the placeholder is cleared. Text that the user typed or that came from an earlier mail
    // stays when the edit gets the focus again.
    if (std::wstring(messageEdit->GetText().GetData()) != messagePlaceholder()) return;
    messageEdit->SetText(L"");
    messageEdit->SetTextColor(0);
    messageEdit->SetAttribute(L"maxchar", L"2000");
}

void SendShareLinkDialog::onMessageKillFocus() {
    // The counterpart of onMessageSetFocus: the placeholder returns only to an edit left empty, so
    // a typed message survives the loss of focus.
    if (messageEdit == nullptr || !messageEdit->GetText().IsEmpty()) return;
    messageEdit->SetText(messagePlaceholder().c_str());
    messageEdit->SetTextColor(kPlaceholderColour);
}

void SendShareLinkDialog::onMessageReturn() {
    if (messageEdit == nullptr) return;
    long start = 0, end = 0;
    messageEdit->GetSel(start, end);
    std::wstring text = messageEdit->GetText().GetData();
    // Clamped to 0 and the text's length, because insert throws for a position beyond the end.
    // With the caret at 2 in "abcd" the text becomes "ab\r\ncd" and the caret goes to 4. A
    // selection is not replaced: only its start is used.
    const size_t caret = std::min(static_cast<size_t>(std::max(start, 0L)), text.size());
    text.insert(caret, L"\r\n");
    messageEdit->SetText(text.c_str());
    // The caret goes behind the line break (one character where the control keeps a break as one,
    // both here where it keeps what it was given), so that typing goes on on the new line.
    const long next = static_cast<long>(caret) + 2;
    messageEdit->SetSel(next, next);
}

}  // namespace Vessa
