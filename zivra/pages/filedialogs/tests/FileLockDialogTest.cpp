// The lock dialogs against the test cloud's journal: OK without touching the period locks for
// period 1, the third item for 3, a close of either kind sends nothing; the release request sends
// its one request and leaves the server's answer for the opener.
#include <gtest/gtest.h>

#include <functional>

#include "zivra/pages/filedialogs/FileLockDialog.h"
#include "zivra/testkit/PageWindowTest.h"

namespace {

using namespace DuiLib;

class FileLockTest : public zivratest::PageWindowTest {
protected:
    // The helper numbers the children from 0, so the prefix "lockme" yields "lockme0". When
    // nothing could be made the id stays 0, which a test can check before going on.
    FILE_DIR_INFO file() {
        const std::vector<int64_t> ids = makeChildren(ownId(), 0, 1, "lockme", 1);
        FILE_DIR_INFO info;
        info.id = ids.empty() ? 0 : ids[0];
        info.parent = 0;
        info.name = L"lockme0";
        info.type = 1;
        info.ownedBy = ownId();
        return info;
    }
    // Runs the dialog as its opener does, with the actions inside its modal loop; its lockResult.
    template <typename Dialog>
    int run(const FILE_DIR_INFO& info, const wchar_t* windowClass,
            const std::function<void(Dialog&)>& actions) {
        Dialog dialog(userContext(), info);
        // Both dialog types are created with the same window name; the callback is matched by
        // windowClass, which therefore has to be right for the type.
        EXPECT_NE(nullptr, dialog.Create(nullptr, L"FileLockDialog", 0x96C80000, WS_EX_WINDOWEDGE));
        dialog.CenterWindow();
        // The dialog is captured by reference, which holds because ShowModal runs the callback
        // before this method returns.
        onModal(windowClass, [this, &dialog, actions](CWindowWnd&) {
            pump();
            actions(dialog);
        });
        dialog.ShowModal();
        // The result is copied out after the loop has ended and before the dialog is destroyed.
        return dialog.lockResult;
    }
    std::vector<Json::Value> lockRequests() { return requests("POST", "/fileLocked/"); }
};

TEST_F(FileLockTest, ThePeriodSentIsTheOneBasedPositionAndAClosingSendsNothing) {
    const FILE_DIR_INFO info = file();
    ASSERT_NE(0, info.id);
    struct Case {
        const char* what;
        // The position counts from 0 and the period sent from 1, so position 2 is expected as 3.
        // With -1 the combo is left alone and the initial choice goes out as 1.
        int select;  // the combo position chosen before OK, -1 none
        const wchar_t* press;
        int expireType;  // 0: no request
    } cases[] = {
        {"OK untouched", -1, L"filelock_ok_btn", 1},       {"the third item", 2, L"filelock_ok_btn", 3},
        {"the second item", 1, L"filelock_ok_btn", 2},     {"close button", 2, L"filelock_close_btn", 0},
        {"close icon", -1, L"filelock_close_icon_btn", 0},
    };
    for (const Case& c : cases) {
        // The journal is emptied for each case, so the requests counted afterwards belong to this
        // dialog alone and not to creating the file or to an earlier case.
        cloud().clearJournal();
        // The dialog type has to be named, because it cannot be deduced from a lambda passed as
        // std::function.
        const int result = run<Vessa::FileLockDialog>(info, L"FileLockDialog", [&](Vessa::FileLockDialog& d) {
            EXPECT_EQ(L"\u201Clockme0\u201D", std::wstring(ctl(L"filelock_name")->GetText().GetData()))
                << c.what;
            EXPECT_EQ(1, d.expireType()) << c.what << ": the first period is chosen at the start";
            auto* combo = static_cast<CComboUI*>(ctl(L"filelockDialog_ComboTime"));
            EXPECT_EQ(3, combo->GetCount()) << c.what;
            if (c.select >= 0) {
                combo->SelectItem(c.select);
            }
            pump();
            EXPECT_TRUE(click(c.press)) << c.what;
        });
        const std::vector<Json::Value> sent = lockRequests();
        // After a close there is no request whose body could be read, so the case ends here.
        if (c.expireType == 0) {
            EXPECT_TRUE(sent.empty()) << c.what;
            EXPECT_EQ(0, result) << c.what;
            continue;
        }
        ASSERT_EQ(1u, sent.size()) << c.what;
        Json::Value body;
        // The journal keeps the body as text inside its own JSON entry, so it has to be parsed a
        // second time.
        ASSERT_TRUE(Json::Reader().parse(sent[0]["body"].asString(), body)) << c.what;
        EXPECT_EQ(c.expireType, body["expireType"].asInt()) << c.what;
        EXPECT_EQ(info.id, body["fileId"].asInt64()) << c.what;
        EXPECT_EQ("lockme0", body["fileName"].asString()) << c.what;
        EXPECT_EQ(1, result) << c.what << ": the server locked it";
    }
}

TEST_F(FileLockTest, TheReleaseRequestLeavesTheServersAnswer) {
    const FILE_DIR_INFO info = file();
    // The scripted reply is tied to this exact path, made of the owner and the file's id.
    const std::string applyPath =
        "/ufm/api/v2/fileLocked/applyUnlock/" + std::to_string(ownId()) + "/0/" + std::to_string(info.id);
    struct Case {
        const char* what;
        const char* scripted;  // the server's reply (null: the real one)
        const wchar_t* press;
        int result;
        int requests;
    } cases[] = {
        {"sent", "{\"code\":1,\"data\":true}", L"fileapplylock_ok_btn", 1, 1},
        {"one is already waiting", "{\"code\":-1,\"message\":\"waiting\"}", L"fileapplylock_ok_btn", -1, 1},
        {"close button", nullptr, L"fileapplylock_close_btn", 0, 0},
        {"close icon", nullptr, L"fileapplylock_close_icon_btn", 0, 0},
    };
    for (const Case& c : cases) {
        cloud().clearJournal();
        if (c.scripted != nullptr) {
            Json::Value script(Json::objectValue);
            script["method"] = "PUT";
            script["path"] = applyPath;
            script["status"] = 200;
            script["body"] = c.scripted;
            // One reply is scripted for the one request expected, so it is not left over for a
            // later case.
            script["count"] = 1;
            ASSERT_TRUE(cloud().script(script));
        }
        const int result =
            run<Vessa::FileApplyLockDialog>(info, L"FileApplyLockDialog", [&](Vessa::FileApplyLockDialog&) {
                EXPECT_EQ(L"\u201Clockme0\u201D",
                          std::wstring(ctl(L"fileapplylock_name")->GetToolTip().GetData()));
                EXPECT_TRUE(click(c.press)) << c.what;
            });
        // The dialog's result follows the reply's code: 1 when the request was accepted, -1 when
        // one is already waiting, and 0 when the dialog was closed without asking.
        EXPECT_EQ(c.result, result) << c.what;
        // The refused request still counts as sent, so the waiting case expects one entry as well.
        EXPECT_EQ(static_cast<size_t>(c.requests), requests("PUT", "/fileLocked/applyUnlock/").size())
            << c.what;
    }
}

}  // namespace
