// Window sign-ins by password, SMS code and QR code in turn while the cloud fails a tenth of its
// requests at random: every one ends in a shown result or a signed-in window, and no login worker
// outlives its window. 200 sign-ins with ZIVRA_STRESS_FULL=1, fewer otherwise.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "tools/testkit/session/SessionTestSupport.h"
#include "zivra/login/tests/LoginFlowSupport.h"

namespace {

using logintest::kAliceMobile;
using logintest::SigningInTest;
using namespace DuiLib;

int signInCount() {
    const char* full = std::getenv("ZIVRA_STRESS_FULL");
    return full != nullptr && std::string(full) == "1" ? 200 : 24;
}

class LoginStressTest : public SigningInTest {
protected:
    enum class Ending { SignedIn, Notice, RefreshPage };

    // Ticks of the platform clock until the condition holds or the code expired (at most 70).
    bool tickUntil(const std::function<bool()>& condition) {
        for (int tick = 0; tick < 70; ++tick) {
            if (condition()) return true;
            advance(1000);
        }
        return condition();
    }
    bool ended(size_t noticesBefore) {
        return !windowOpen() || quitPending() || noticeCount() > noticesBefore;
    }

    void byPassword() {
        signInWith(L"alice", L"alice-pass");
        waitForResult();
    }
    void byCode(size_t before) {
        ASSERT_TRUE(click(L"btn_msg_select"));
        ctl(L"edit_phonenum")->SetText(::ansiToWString(kAliceMobile).c_str());
        // A request that failed has its code word shown already.
        ASSERT_TRUE(click(L"btn_msg_get"));
        if (ended(before)) return;
        ctl(L"edit_msg")->SetText(::ansiToWString(codeSentTo(kAliceMobile)).c_str());
        ASSERT_TRUE(click(L"btn_login"));
        waitForResult();
    }
    void byQr(size_t before) {
        ASSERT_TRUE(click(L"btn_qr_select"));
        if (ctl(L"layout_qr_refresh")->IsVisible()) return;
        const std::wstring image = frame().qrImageFile();
        const std::wstring name = image.substr(image.rfind(L'\\') + 1);
        const std::string session = ::wstringToAnsi(name.substr(0, name.size() - 4));
        cloud().request("POST", "/__control/qr", "{\"uuid\":\"" + session + "\",\"state\":\"scanned\"}");
        cloud().request("POST", "/__control/qr",
                        "{\"uuid\":\"" + session + "\",\"state\":\"confirmed\",\"userId\":1001}");
        // Signed in (the window goes), a notice, or the code expired to the refresh page.
        tickUntil([&] {
            return ended(before) || Vessa::LoginFrame::loginSucceeded_ ||
                   ctl(L"layout_qr_refresh")->IsVisible();
        });
    }
};

TEST_F(LoginStressTest, SignInsUnderRandomFaultsEachEndInAResultAndLeaveNoWorker) {
    holdClock();
    Json::Value faults(Json::objectValue);
    faults["seed"] = 62;
    faults["rate"] = 0.1;
    faults["kinds"] = Json::Value(Json::arrayValue);
    faults["kinds"].append("500");
    faults["kinds"].append("cut");
    ASSERT_TRUE(cloud().faults(faults));

    // Threads the first sign-in starts for the session (the transport's, the context's) stay;
    // what counts is that sign-ins leave none behind after that.
    int threadsAfterFirst = 0;
    int signedIn = 0, notices = 0, refreshPages = 0;
    const auto start = std::chrono::steady_clock::now();
    const int count = signInCount();
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        frame_ = std::make_unique<Vessa::LoginFrame>(nullptr);
        Vessa::LoginFrame::loginSucceeded_ = false;
        Ending ending = Ending::Notice;
        const bool result = runLogin([&] {
            const size_t before = noticeCount();
            switch (i % 3) {
                case 0:
                    byPassword();
                    break;
                case 1:
                    byCode(before);
                    break;
                default:
                    byQr(before);
                    break;
            }
            if (Vessa::LoginFrame::loginSucceeded_) {
                ending = Ending::SignedIn;
            } else if (noticeCount() > before) {
                ending = Ending::Notice;
            } else if (ctl(L"layout_qr_refresh")->IsVisible() && i % 3 == 2) {
                ending = Ending::RefreshPage;
            } else {
                ADD_FAILURE() << "sign-in " << i << " ended in nothing the user can see";
            }
        });
        ASSERT_FALSE(frame().workerRunning()) << "a worker outlived its window";
        EXPECT_EQ(ending == Ending::SignedIn, result);
        signedIn += ending == Ending::SignedIn;
        notices += ending == Ending::Notice;
        refreshPages += ending == Ending::RefreshPage;
        frame_.reset();
        pump();
        if (i == 0) threadsAfterFirst = sessiontest::threadCount();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const Json::Value state = cloud().faultState();
    cloud().clearFaults();
    std::printf(
        "login stress: %d sign-ins in %.1f s: %d signed in, %d notices, %d refresh pages; %d faults "
        "injected of %d requests\n",
        count, seconds, signedIn, notices, refreshPages,
        state["injected"]["500"].asInt() + state["injected"]["cut"].asInt(), state["requests"].asInt());
    EXPECT_GT(signedIn, 0);
    EXPECT_LE(sessiontest::threadCount(), threadsAfterFirst + 1) << "threads left behind";
}

}  // namespace
