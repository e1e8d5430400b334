// The service declaration during a window sign-in against the test cloud: accepted and signed,
// declined, closed, or signed on a server that fails.
#include <gtest/gtest.h>

#include "zivra/login/DeclareFrame.h"
#include "zivra/login/tests/LoginFlowSupport.h"
#include "zivra/testkit/NotifyMapTable.h"

namespace {

using logintest::SigningInTest;
using namespace DuiLib;

// Signs in on an account that still has to accept the declaration, so that handling the sign-in
// result opens the declaration window.
class DeclarationTest : public SigningInTest {
protected:
    void SetUp() override {
        SigningInTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked before the account is changed.
        if (HasFatalFailure()) return;
        Json::Value flags(Json::objectValue);
        flags["needDeclaration"] = true;
        setAccount(flags);
    }
    // A sign-in whose declaration window gets the actions; what login answered.
    bool signInThroughDeclaration(const std::function<void(CWindowWnd&)>& actions) {
        // Registered before the login runs, because the declaration window opens modally in the
        // middle of it. Text and title are copied while the window exists; the tests compare them
        // after it is gone.
        onModal(L"DeclareFrame", [&](CWindowWnd& window) {
            shownText_ = std::wstring(ctl(L"text_declareinfo")->GetText().GetData());
            wchar_t title[64] = {};
            GetWindowTextW(window.GetHWND(), title, 64);
            title_ = title;
            actions(window);
        });
        return runLogin([&] {
            signInWith(L"alice", L"alice-pass");
            waitForResult();
        });
    }
    std::wstring shownText_;
    std::wstring title_;
};

TEST_F(DeclarationTest, AcceptedAndSignedTheSignInCompletes) {
    EXPECT_TRUE(signInThroughDeclaration([&](CWindowWnd&) { ASSERT_TRUE(click(L"btn_ok")); }));
    EXPECT_EQ(L"Files stored here belong to the enterprise.", shownText_);
    EXPECT_EQ(L"VessaDeclareFrame", title_);
    EXPECT_EQ(1, cloud().countRequests("/declaration/sign"));
    EXPECT_EQ("declaration-2026-01", lastBody("/declaration/sign")["id"].asString());
    EXPECT_EQ(0, isLogOut());
    EXPECT_TRUE(Vessa::LoginFrame::loginSucceeded_);
    EXPECT_FALSE(quitPending());
}

// The user accepts, but the server answers the signature with 500. That has to end like a refusal:
// no sign-in, and a quit request for a new one.
TEST_F(DeclarationTest, ASignatureTheServerCannotTakeEndsTheRunForANewSignIn) {
    Json::Value script(Json::objectValue);
    script["method"] = "PUT";
    script["path"] = "*/declaration/sign";
    script["status"] = 500;
    script["body"] = "{\"code\":\"InternalError\",\"message\":\"scripted\"}";
    ASSERT_TRUE(cloud().script(script));
    EXPECT_FALSE(signInThroughDeclaration([&](CWindowWnd&) { ASSERT_TRUE(click(L"btn_ok")); }));
    EXPECT_EQ(1, isLogOut()) << "declined: not the normal end";
    EXPECT_FALSE(Vessa::LoginFrame::loginSucceeded_);
    MSG quit{};
    // Taking the message off the queue also keeps it from ending the loop of a later test. Code 0
    // is that of exitForRelogin; a logout with 0 would quit with 1.
    ASSERT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(0u, quit.wParam);
}

TEST_F(DeclarationTest, CloseAndCancelDeclineWithoutAskingTheServer) {
    struct Case {
        const char* what;
        std::function<void(CWindowWnd&)> action;
    } cases[] = {
        {"cancel", [&](CWindowWnd&) { ASSERT_TRUE(click(L"btn_cancel")); }},
        {"close button", [&](CWindowWnd&) { ASSERT_TRUE(click(L"btn_close")); }},
        {"system close", [&](CWindowWnd& w) { ::SendMessage(w.GetHWND(), WM_SYSCOMMAND, SC_CLOSE, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before left IsLogOut at 1. Without this reset the check below would pass on
        // that old value.
        remember(L"", L"", 0, 0, Vessa::kLogOutNormal);
        HWND declaration = nullptr;
        EXPECT_FALSE(signInThroughDeclaration([&](CWindowWnd& window) {
            declaration = window.GetHWND();
            c.action(window);
            EXPECT_TRUE(IsWindow(declaration)) << "left to the quit request";
        }));
        EXPECT_EQ(1, isLogOut());
        EXPECT_FALSE(Vessa::LoginFrame::loginSucceeded_);
        // The count runs over all three cases, so a request from any of them would show here.
        EXPECT_EQ(0, cloud().countRequests("/declaration/sign"));
        MSG quit{};
        ASSERT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
        // Both windows can outlive the login because only a quit was requested. They are destroyed
        // and their last messages pumped, so the next case starts with none left over.
        if (IsWindow(declaration)) DestroyWindow(declaration);
        if (IsWindow(window_)) DestroyWindow(window_);
        pump();
    }
}

// With its text control renamed in the skin, the declaration cannot be shown to the user. That
// must count as declined, without a modal window and without a signature sent.
TEST_F(DeclarationTest, ADeclarationSkinWithoutItsTextCountsAsDeclined) {
    editSkin("declareFrame.xml", "name=\"text_declareinfo\"", "name=\"text_other\"");
    // The window is not run modally: no scripted loop is needed, and none may come.
    EXPECT_FALSE(runLogin([&] {
        signInWith(L"alice", L"alice-pass");
        waitForResult();
    }));
    EXPECT_TRUE(unscriptedModals().empty());
    EXPECT_EQ(1, isLogOut());
    EXPECT_FALSE(Vessa::LoginFrame::loginSucceeded_);
    EXPECT_EQ(0, cloud().countRequests("/declaration/sign"));
}

// ---- the notification map ----

struct DeclareFrameMap : zivratest::NotifyMapOf<Vessa::DeclareFrame> {
    static DUI_PMSG onClick() { return &dui::detail::callHandler<&DeclareFrameMap::OnClick>; }
};

// A click has to arrive at the one handler whatever the control is called, even with an empty
// name; telling the buttons apart is the handler's work.
TEST(DeclareFrameMapTest, OnlyClicksReachTheDeclarationWindow) {
    const zivratest::NotifyMapRow row{
        "declaration window", DeclareFrameMap::get(), {{L"click", DeclareFrameMap::onClick()}}};
    zivratest::expectNotifyRoutes(row, {L"", L"btn_ok", L"btn_cancel", L"anything"});
}

}  // namespace
