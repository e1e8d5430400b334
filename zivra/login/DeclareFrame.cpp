/*
 * Shows the declaration in a modal window and turns the user's answer into a bool, plus a quit
 * request whenever the answer is not an accepted signature. show() creates the window, fills in
 * the text and blocks in the modal loop. OnClick and OnSysCommand run inside that loop, and
 * OnClick passes the result of signing back through signedResult_. The object lives on the heap
 * and OnFinalMessage deletes it, so results have to leave it before the window closes.
 */
#include "zivra/login/DeclareFrame.h"

#include "cloudwire/client/RestClient.h"
#include "common/foundation/Utility.h"
#include "common/session/ConnectionGuarder.h"
#include "common/session/NetworkMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "zivra/controls/DialogBuilderCallbackImpl.h"
#include "zivra/login/LoginMgr.h"
#include "zivra/ui_kit/LanguageHelper.h"

namespace Vessa {

using namespace DuiLib;

namespace {

constexpr DWORD kWindowStyle = 0x10CF0000;
constexpr DWORD kWindowExStyle = 0x80;
constexpr WPARAM kCaptionMaximize = 0xF032;

}  // namespace

Declare* createDeclare(HWND parent, UserContext* userContext) {
    return new DeclareFrame(parent, userContext);
}

DUI_BEGIN_MESSAGE_MAP(DeclareFrame, WindowImplBase)
DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, DeclareFrame::OnClick)
DUI_END_MESSAGE_MAP()

DeclareFrame::DeclareFrame(HWND parent, UserContext* context) : parentWnd(parent), userContext(context) {}

DeclareFrame::~DeclareFrame() = default;

LPCTSTR DeclareFrame::GetWindowClassName() const { return L"DeclareFrame"; }
CDuiString DeclareFrame::GetSkinFolder() { return processLanguage().getSkinFolder().c_str(); }
CDuiString DeclareFrame::GetSkinFile() { return L"declareFrame.xml"; }

CControlUI* DeclareFrame::CreateControl(LPCTSTR pstrClass) {
    return DialogBuilderCallbackImpl::getInstance()->CreateControl(pstrClass);
}

bool DeclareFrame::show() {
    bool signedByUser = false;
    if (Create(parentWnd, L"VessaDeclareFrame", kWindowStyle, kWindowExStyle, 0, 0, 0, 0) == nullptr) {
        // No window, so nothing the user could accept: declined, and the object goes now.
        const HWND parent = parentWnd;
        // parentWnd is copied first because no member can be read after the delete, and
        // exitForRelogin still has to be reached.
        delete this;
        LoginMgr::getInstance(parent)->exitForRelogin();
        return false;
    }
    UserInfoMgr* account = userContext != nullptr ? userContext->getUserInfoMgr() : nullptr;
    const DeclarationInfo declaration =
        account != nullptr ? account->getDeclarationInfo() : DeclarationInfo();
    declarationId = declaration.id;
    CControlUI* text = m_PaintManager.FindControl(L"text_declareinfo");
    if (text == nullptr) {
        // A declaration the user cannot read is not accepted.
        decline();
        // decline() reads parentWnd, so it runs before Close, which leads to the deletion of this
        // object.
        Close(0);
        return false;
    }
    text->SetText(utf8ToWString(declaration.declaration).c_str());
    CenterWindow();
    // Points at a local of show(), which stays valid while ShowModal blocks. It is set only now,
    // so the earlier exits leave it null.
    signedResult_ = &signedByUser;
    ShowModal();
    // The window may be gone with this object by now: only the local outcome is read.
    return signedByUser;
}

void DeclareFrame::decline() { LoginMgr::getInstance(parentWnd)->exitForRelogin(); }

void DeclareFrame::OnClick(TNotifyUI& msg) {
    if (msg.pSender == nullptr) return;
    const CDuiString name = msg.pSender->GetName();
    if (name == L"btn_close" || name == L"btn_cancel") {
        // The window stays until the quit request ends its loop.
        decline();
    } else if (name == L"btn_ok") {
        NetworkMgr* network = userContext != nullptr ? userContext->getNetworkMgr() : nullptr;
        RestClient* client = network != nullptr ? network->getRestClient(0) : nullptr;
        bool isSigned = false;
        int result = -1;
        {
            // The inner block ends the guard's life as soon as the request is over, before the
            // quit request and the closing of the window.
            ConnectionGuarder guard(userContext, client);
            if (client != nullptr) result = client->signDeclaration(declarationId, isSigned);
        }
        // Both are needed: the call has to return 0 and the server has to report the declaration
        // as signed. Without a client, result stays -1 and counts as refused.
        const bool accepted = result == 0 && isSigned;
        if (!accepted) decline();
        if (signedResult_ != nullptr) *signedResult_ = accepted;
        Close(1);
    }
}

LRESULT DeclareFrame::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // Windows uses the low four bits of a system command internally, so they are masked off before
    // the comparison.
    if ((wParam & 0xFFF0) == SC_CLOSE) {
        decline();
        bHandled = TRUE;
        return 0;
    }
    if (wParam == kCaptionMaximize) {
        bHandled = TRUE;
        return 0;
    }
    return WindowImplBase::OnSysCommand(uMsg, wParam, lParam, bHandled);
}

void DeclareFrame::OnFinalMessage(HWND hWnd) {
    // The base class still works on the object, so it goes first, and nothing may touch a member
    // after the delete.
    WindowImplBase::OnFinalMessage(hWnd);
    delete this;
}

}  // namespace Vessa
