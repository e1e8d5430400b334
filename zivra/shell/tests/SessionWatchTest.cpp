// The session watch of the signed-in main window against the test cloud on a fast clock: the
// take-over at sign-in, the status cycle, a second device, an unreachable server and the shutdown.
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <atomic>

#include "common/resources/Path.h"
#include "common/session/UserContext.h"
#include "common/transfer/AsyncTaskMgr.h"
#include "common/transfer_tables/TransRecords.h"
#include "platform/clock/Clock.h"
#include "platform/messages/Window.h"
#include "tools/testkit/TempDir.h"
#include "zivra/shell/LoginStatusWatch.h"
#include "zivra/shell/tests/TrayFixture.h"
#include "zivra/testkit/fakes/ShellFakes.h"
#include "zivra/ui_kit/LanguageHelper.h"

namespace {

using zivratest::TrayTest;

class SessionWatchTest : public TrayTest {
protected:
    // Counts the notifications numbered 1100 that the frame has recorded so far. The checks
    // compare the count with an earlier value or wait for at least one.
    int signOuts() {
        const std::vector<int> numbers = frame()->coreNotifications();
        return static_cast<int>(std::count(numbers.begin(), numbers.end(), 1100));
    }
    // Changes alice's account through the test cloud's control request. A failed ASSERT here ends
    // this helper but not the calling test.
    void setMobile(const std::string& mobile) {
        Json::Value account(Json::objectValue);
        account["loginName"] = "alice";
        account["mobile"] = mobile;
        ASSERT_EQ(200, cloud()
                           .request("POST", "/__control/account",
                                    Json::writeString(Json::StreamWriterBuilder(), account))
                           .status);
    }
    // Another device of alice takes the sign-in over.
    void switchFromAnotherDevice() {
        // The account must hold the same number as the request body below: the case table further
        // down shows a take-over failing when the two differ.
        setMobile("13800000001");
        const std::string token = cloud().signIn("alice", "alice-pass");
        ASSERT_FALSE(token.empty());
        const testcloud::HttpResult reply = cloud().request(
            "POST", "/uam/api/v2/users/switchDevices", R"({"mobile":"13800000001","language":"en"})", token,
            {{"x-device-sn", "another-device"}, {"x-device-type", "pc"}});
        ASSERT_EQ(200, reply.status) << reply.body;
    }
    // Answers that many notices, recording their texts and the thread they run on; each brings the
    // clock back to real speed, so the watch's next round waits its real minute.
    void answerNotices(int count, std::vector<std::wstring>* texts, std::vector<DWORD>* threads) {
        for (int i = 0; i < count; ++i) {
            onModal(L"VessaNoticeMsgFrame", [this, texts, threads](DuiLib::CWindowWnd& notice) {
                zplat::setClockSpeed(1);
                threads->push_back(GetCurrentThreadId());
                // A box without the text control still adds an empty string, so both vectors stay
                // the same length and one index names the same notice in both.
                DuiLib::CControlUI* text = ctl(L"text_noticemsg");
                texts->push_back(text != nullptr ? std::wstring(text->GetText().GetData()) : std::wstring());
                notice.Close(IDOK);
            });
        }
    }
};

TEST_F(SessionWatchTest, HoldingTheSignInChangesNothingAndASecondDeviceSignsOut) {
    createFrame();
    std::vector<std::wstring> texts;
    std::vector<DWORD> threads;
    answerNotices(1, &texts, &threads);
    zplat::setClockSpeed(1000);
    // At a speed of 1000 the watch's minute takes about 60 ms, so three status requests show
    // several quiet rounds: the state stays "login", with no notice and no sign-out.
    ASSERT_TRUE(waitFor([&] { return cloud().countRequests("/loginStatus") >= 3; }, 60000));
    EXPECT_EQ("login", LoginStatusWatch::getInstance()->loginStatus);
    EXPECT_EQ(0, signOuts());
    EXPECT_TRUE(threads.empty());

    // An upload held at the server's door is running when the other device takes over.
    Json::Value held(Json::objectValue);
    // The hold is scripted before the upload starts, so the upload's requests meet it and the task
    // is still running when the sign-in is taken away.
    held["path"] = "/ufm/api/v2/files/*";
    held["delayMs"] = 20000;
    held["count"] = 10;
    ASSERT_TRUE(cloud().script(held));
    ASSERT_TRUE(testkit::writeFile(drivePath("up.txt"), std::string(4096, 'u')));
    Path local;
    local.localPath = L"C:\\up.txt";
    local.type = 1;
    local.ownerId = 1001;
    Path parent;
    parent.id = 0;
    parent.type = 0;
    parent.ownerId = 1001;
    AsyncTaskMgr* transfers = frame()->userContext->getAsyncTaskMgr();
    ASSERT_EQ(0, transfers->upload(L"held-upload", local, parent, TTT_UPLOAD));
    std::shared_ptr<st_AsyncTransRootNode> group;
    // Seen running first, the task can later show that the take-over paused it. getTask fills the
    // group, hence the null check before its status is read.
    ASSERT_TRUE(waitFor(
        [&] {
            return transfers->getTask(L"held-upload", group) == 0 && group && group->status == TTS_RUNNING;
        },
        30000));

    switchFromAnotherDevice();
    ASSERT_TRUE(waitFor([&] { return signOuts() >= 1; }, 60000));
    EXPECT_EQ("kickedOut", LoginStatusWatch::getInstance()->loginStatus);
    ASSERT_EQ(0, transfers->getTask(L"held-upload", group));
    EXPECT_EQ(TTS_PAUSED, group->status.load()) << "paused before the notice";
    ASSERT_FALSE(threads.empty()) << "the notice came before the sign-out";
    // The test pumps the window from its own thread, so equality here means that the notice was
    // not shown from the watch's background thread.
    EXPECT_EQ(GetCurrentThreadId(), threads[0]) << "shown on the UI thread";
    EXPECT_EQ(Vessa::processLanguage().getMsgDesc(L"msg_login_status_other_device_login"), texts[0]);
}

TEST_F(SessionWatchTest, AnUnreachableServerTellsTheFailureAndSignsOut) {
    createFrame();
    std::vector<std::wstring> texts;
    std::vector<DWORD> threads;
    answerNotices(1, &texts, &threads);
    // The failure is in place before the clock speeds up. Until then the watch is in its first
    // real minute, so no status request gets a normal reply.
    Json::Value down(Json::objectValue);
    down["path"] = "/uam/api/v2/loginStatus";
    down["status"] = 503;
    down["body"] = "{}";
    down["count"] = 100;
    ASSERT_TRUE(cloud().script(down));
    zplat::setClockSpeed(1000);
    ASSERT_TRUE(waitFor([&] { return signOuts() >= 1; }, 60000));
    ASSERT_FALSE(threads.empty());
    EXPECT_EQ(GetCurrentThreadId(), threads[0]);
    EXPECT_EQ(Vessa::processLanguage().getMsgDesc(L"msg_login_status_cannot_post_for_login_status"),
              texts[0]);
}

// Each case writes the status by hand and calls switchDevices itself, so the result does not wait
// for the watch's rounds. Of the states tried, "loggedIn" alone sends a request, and the reply
// then decides whether the user stays signed in.
TEST_F(SessionWatchTest, OnlyALoggedInReplyTakesTheSignInOver) {
    createFrame();
    std::vector<std::wstring> texts;
    std::vector<DWORD> threads;
    answerNotices(1, &texts, &threads);
    const struct {
        const char* status;
        const char* mobile;  // alice's mobile number on the server for the case
        int requests;
        bool signsOut;
    } cases[] = {
        {"", "13800000001", 0, false},
        {"login", "13800000001", 0, false},
        {"loggedIn", "alice", 1, false},  // the login name goes as the mobile number
        {"loggedIn", "13800000001", 1, true},
    };
    LoginStatusWatch* watch = LoginStatusWatch::getInstance();
    for (const auto& c : cases) {
        setMobile(c.mobile);
        // Clears the journal so that the request count belongs to this case. Sign-outs and notices
        // add up over the cases and are compared with the values taken here.
        cloud().clearJournal();
        const int before = signOuts();
        const size_t noticesBefore = threads.size();
        watch->loginStatus = c.status;
        const int result = frame()->switchDevices();
        EXPECT_EQ(c.requests, cloud().countRequests("/users/switchDevices")) << c.status << " " << c.mobile;
        EXPECT_EQ(c.signsOut, result != 0);
        if (c.signsOut) {
            EXPECT_TRUE(waitFor([&] { return signOuts() == before + 1; }));
            ASSERT_EQ(noticesBefore + 1, threads.size());
            EXPECT_EQ(Vessa::processLanguage().getMsgDesc(L"msg_login_status_cannot_post_for_switch_devices"),
                      texts.back());
        } else {
            EXPECT_EQ(before, signOuts());
        }
    }
}

// Zero status requests show that closing cut the first sleep short. The joinable check makes sure
// that there was a thread to end.
TEST_F(SessionWatchTest, TheShutdownEndsTheWatchInItsSleep) {
    createFrame();
    ASSERT_TRUE(frame()->loginStatusThread.joinable());
    // Real time: the watch sleeps its minute and the window does not wait it out.
    closeFrame();
    EXPECT_EQ(0, cloud().countRequests("/loginStatus"));
}

}  // namespace
