// Core notifications reach the signed-in main window through the session's real notify thread
// (or, for malformed and foreign blocks, as the window receives them) and become calls on the
// pages, the navigation, the tray, notice boxes and the notice strip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/session/NotifyMgr.h"
#include "common/session/NotifyMsg.h"
#include "common/session/UserContext.h"
#include "platform/dui/Shell.h"
#include "platform/process/Process.h"
#include "platform/text/Text.h"
#include "zivra/controls/SimpleNoticeFrame.h"
#include "zivra/shell/tests/MainFrameFixture.h"
#include "zivra/ui_kit/UserConfig.h"

namespace {

class MainFrameCoreNotifyTest : public shelltest::MainFrameFixture {
protected:
    // Posts the message through the session's notify thread and pumps until a fence posted after
    // it has arrived: the notify thread delivers in order, so the message has been handled then.
    void deliver(const NotifyMsg& msg) {
        NotifyMgr* notify = frame_->userContext->getNotifyMgr();
        notify->notify(msg);
        const std::string fence = "TransTaskMgr::updateSpeeds " + std::to_string(++fences_) + " 0";
        notify->notify(NotifyMsg(206, std::to_wstring(fences_), L"0"));
        ASSERT_TRUE(waitFor([&] { return zivratest::recordedIndex(fence) != -1; })) << msg.number;
    }
    // The block as the window receives it, from this process.
    LRESULT sendBlock(ULONG_PTR number, std::vector<char16_t> block, DWORD size) {
        COPYDATASTRUCT data{number, size, block.data()};
        return SendMessageW(frame_->GetHWND(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    }
    static std::vector<char16_t> emptyBlock() {
        return std::vector<char16_t>(static_cast<size_t>(kNotifySlotUnits) * kNotifySlotCount, u'\0');
    }
    std::wstring stripText() {
        DuiLib::CControlUI* label = control(L"text_simpleNoticeMsg");
        return label != nullptr ? std::wstring(label->GetText().GetData()) : L"?";
    }
    std::wstring trayPicture() {
        const auto icons = dui::trayIcons();
        return icons.empty() ? L"" : icons.back().iconFile;
    }
    // Runs a program of the test beside it and pumps until it ended; its exit code.
    DWORD runBeside(const std::vector<std::string>& arguments) {
        HANDLE process = zplat::startProcess(ZIVRA_NOTIFY_SENDER, arguments, zplat::StartOptions(), nullptr);
        EXPECT_NE(process, nullptr);
        if (process == nullptr) return 99;
        EXPECT_TRUE(waitFor([&] { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }, 30000));
        DWORD code = 99;
        GetExitCodeProcess(process, &code);
        CloseHandle(process);
        return code;
    }
    std::string windowArgument() const {
        return std::to_string(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(frame_->GetHWND())));
    }

    int fences_ = 0;
};

TEST_F(MainFrameCoreNotifyTest, EachNumberBecomesItsCallsAndOnlyThose) {
    createFrame();
    ASSERT_FALSE(quitPosted());
    struct Case {
        const char* what;
        NotifyMsg msg;
        std::vector<std::string> calls;  // in this order
        std::vector<std::string> absent;
        const wchar_t* stripKey;  // null: the strip keeps its text
    };
    const std::vector<Case> cases = {
        {"progress of a transfer group", NotifyMsg(202, L"g1", L"1", L"10", L"20"),
         {"TransTaskMgr::updateTaskItem g1 10 20"}, {}, nullptr},
        {"progress of a group that is no transfer", NotifyMsg(202, L"g2", L"4", L"10", L"20"), {},
         {"TransTaskMgr::updateTaskItem g2"}, nullptr},
        {"an upload and a download failed at once: no strip", NotifyMsg(204, L"g3", L"3"),
         {"TransTaskMgr::onTaskStateChanged g3 16"}, {}, nullptr},
        {"an upload failed", NotifyMsg(204, L"g4", L"1"), {"TransTaskMgr::onTaskStateChanged g4 16"}, {},
         L"msg_uploaded_failed"},
        {"a group finished", NotifyMsg(205, L"g5", L"2"), {"TransTaskMgr::onTaskStateChanged g5 4"}, {}, nullptr},
        {"a folder changed on the server", NotifyMsg(207, L"2", L"77", L"88"), {"LeftRegionMgr::postRefresh 2 77 88"},
         {}, nullptr},
        {"open a folder with no owner", NotifyMsg(223, L"5", L"", L"a.txt"),
         {"LeftRegionMgr::selectLeftOption 0", "MyFileMgr::openFolderAndSelectItem 5 -1 a.txt"}, {}, nullptr},
        {"open a folder of a negative id", NotifyMsg(223, L"-5", L"9", L"b.txt"), {},
         {"MyFileMgr::openFolderAndSelectItem -5"}, nullptr},
        {"a failed task that found its target in place counts as done",
         NotifyMsg(232, L"move", L"1", L"2", L"3", L"4", L"SameParentConflict"),
         {"LeftRegionMgr::refreshShownFolder 1 2", "LeftRegionMgr::refreshShownFolder 3 4"}, {},
         L"msg_resttask_complete"},
        {"a team-space folder", NotifyMsg(226, L"3001", L"Docs", L"42", L"Team A"),
         {"LeftRegionMgr::selectLeftOption 4", "TeamSpaceMgr::openTeamSpaceFolder 3001 42 Docs"}, {}, nullptr},
        {"the recycle bin emptied", NotifyMsg(414, L""), {"TrashFrame::onTrashAllDone"}, {},
         L"msg_trash_deleteall_succeed"},
        {"the battery", NotifyMsg(250, L""), {"NotifyIconMgr::showBubble 1 "}, {}, nullptr},
        {"a server message of an unknown type", NotifyMsg(300, L"99", L"bob"),
         {"NotifyIconMgr::showBubble 0 |" + zplat::wideToUtf8(windowText(L"FRAMELANGUAGEINFO", L"msgFrame_Empty_text"))},
         {}, nullptr},
        {"a badge update only", NotifyMsg(300, L""), {}, {"NotifyIconMgr::showBubble"}, nullptr},
        {"the log collection", NotifyMsg(400, L""), {"MainFrame::collectLogs"}, {}, nullptr},
        {"a forced sign-out", NotifyMsg(1100, L""), {"LoginMgr::exitForRelogin"}, {}, nullptr},
        {"a plug-in's upload", NotifyMsg(2071, L"12"), {"TransTaskMgr::wakeRefresh 12"}, {}, nullptr},
        {"a number of no meaning", NotifyMsg(9999, L"x"), {}, {"LoginMgr", "NotifyIconMgr::showBubble"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zivratest::clearRecordedCalls();
        control(L"text_simpleNoticeMsg")->SetText(L"");
        deliver(c.msg);
        int last = -1;
        for (const std::string& call : c.calls) {
            const int at = zivratest::recordedIndex(call);
            EXPECT_GT(at, last) << call;
            last = at;
        }
        for (const std::string& call : c.absent) EXPECT_EQ(-1, zivratest::recordedIndex(call)) << call;
        std::wstring expected;
        if (c.stripKey != nullptr)
            expected = c.msg.number == 232 ? Vessa::formatMsgDesc(c.stripKey, Vessa::lookupMsgDesc(c.msg.s1))
                                           : Vessa::lookupMsgDesc(c.stripKey);
        // The strip shows the text in its font's markup.
        if (expected.empty())
            EXPECT_EQ(L"", stripText());
        else
            EXPECT_NE(std::wstring::npos, stripText().find(expected)) << zplat::wideToUtf8(stripText());
    }
}

// The work mode's tray picture: online and offline change it, an error or a pause do not.
TEST_F(MainFrameCoreNotifyTest, WorkModeChangesTheTrayPictureOnlyForOnlineAndOffline) {
    createFrame();
    const struct {
        const wchar_t* mode;
        const wchar_t* picture;
    } steps[] = {{L"1", L".\\skin\\Image\\tsk_offine.ico"}, {L"2", L".\\skin\\Image\\tsk_offine.ico"},
                 {L"3", L".\\skin\\Image\\tsk_offine.ico"}, {L"0", L".\\skin\\Image\\tsk_online.ico"},
                 {L"2", L".\\skin\\Image\\tsk_online.ico"}, {L"3", L".\\skin\\Image\\tsk_online.ico"}};
    for (const auto& step : steps) {
        deliver(NotifyMsg(213, step.mode));
        EXPECT_EQ(step.picture, trayPicture()) << zplat::wideToUtf8(step.mode);
    }
}

// Roles of server messages: a known one is named by its text; an unknown one shows itself for
// team spaces and as "upload and view" for shares.
TEST_F(MainFrameCoreNotifyTest, ServerMessageRolesNameThemselvesOrTheirText) {
    createFrame();
    const std::string uploadAndView = zplat::wideToUtf8(windowText(L"COMMON", L"teamSpace_uploadandview"));
    const std::string editor = zplat::wideToUtf8(windowText(L"COMMON", L"teamSpace_editor"));
    const struct {
        const wchar_t* type;
        const wchar_t* role;
        std::string shown;
        std::string hidden;
    } cases[] = {
        {L"10", L"custodian", "custodian", uploadAndView},
        {L"11", L"custodian", uploadAndView, "custodian"},
        {L"14", L"custodian", "custodian", uploadAndView},
        {L"10", L"editor", editor, "editor "},
    };
    for (const auto& c : cases) {
        zivratest::clearRecordedCalls();
        deliver(NotifyMsg(300, c.type, L"bob", L"plan.doc", L"Team A", L"", c.role, L"7"));
        const auto calls = zivratest::recordedCalls();
        std::string bubble;
        for (const std::string& call : calls)
            if (call.rfind("NotifyIconMgr::showBubble 0 ", 0) == 0) bubble = call;
        EXPECT_NE(std::string::npos, bubble.find(c.shown)) << bubble;
        EXPECT_EQ(std::string::npos, bubble.find(c.hidden)) << bubble;
        // The message's texts are arguments of the language's format, never formats themselves.
        EXPECT_NE(std::string::npos, bubble.find("bob")) << bubble;
    }
    zivratest::clearRecordedCalls();
    deliver(NotifyMsg(300, L"1", L"%s%s%s%n", L"%d.doc", L"0"));
    const auto calls = zivratest::recordedCalls();
    bool shown = false;
    for (const std::string& call : calls)
        shown = shown || (call.find("%s%s%s%n") != std::string::npos && call.find("%d.doc") != std::string::npos);
    EXPECT_TRUE(shown) << "texts with format letters are shown as they are";
}

// The service declaration: answered with OK the user signs in again, closed the program ends as
// the tray's exit ends it.
TEST_F(MainFrameCoreNotifyTest, DeclarationNoticeAnsweredBothWays) {
    createFrame();
    const struct {
        const wchar_t* button;
        const char* call;
        const char* notCall;
    } cases[] = {{L"btn_ok", "LoginMgr::exitForRelogin", "LoginMgr::logout"},
                 {L"btn_close", "LoginMgr::logout 0", "LoginMgr::exitForRelogin"}};
    for (const auto& c : cases) {
        zivratest::clearRecordedCalls();
        int shown = 0;
        onModal(L"VessaNoticeMsgFrame", [&](DuiLib::CWindowWnd&) {
            ++shown;
            EXPECT_TRUE(click(c.button));
        });
        deliver(NotifyMsg(263, L""));
        EXPECT_EQ(1, shown);
        EXPECT_NE(-1, zivratest::recordedIndex(c.call)) << zplat::wideToUtf8(c.button);
        EXPECT_EQ(-1, zivratest::recordedIndex(c.notCall)) << zplat::wideToUtf8(c.button);
    }
}

// Blocks that are not whole are dropped; a slot without its closing zero is cut one unit short
// of its end and the slots after it are read as they are.
TEST_F(MainFrameCoreNotifyTest, ShortAndUnterminatedBlocks) {
    createFrame();
    zivratest::clearRecordedCalls();
    std::vector<char16_t> block = emptyBlock();
    block[0] = u'7';
    block[kNotifySlotUnits] = u'9';
    block[2 * kNotifySlotUnits] = u'x';
    EXPECT_EQ(0, sendBlock(223, block, 0x7FFFF));
    EXPECT_EQ(-1, zivratest::recordedIndex("MyFileMgr::openFolderAndSelectItem")) << "one byte short";
    EXPECT_EQ(0, SendMessageW(frame_->GetHWND(), WM_COPYDATA, 0, 0)) << "no block at all";

    // Slot 3 (the item name) filled to its very end, slot 4 holding its own text.
    for (int i = 0; i < kNotifySlotUnits; ++i) block[2 * kNotifySlotUnits + i] = u'n';
    block[3 * kNotifySlotUnits] = u'z';
    EXPECT_EQ(0, sendBlock(223, block, static_cast<DWORD>(kNotifyBufferBytes)));
    const std::string expected =
        "MyFileMgr::openFolderAndSelectItem 7 9 " + std::string(static_cast<size_t>(kNotifySlotUnits - 1), 'n');
    const auto calls = zivratest::recordedCalls();
    bool found = false;
    for (const std::string& call : calls) found = found || call == expected;
    EXPECT_TRUE(found) << "the name is cut at 0x7FFF units";
    EXPECT_TRUE(IsWindow(frame_->GetHWND()));
}

// Core notifications and the transfer rows' messages are this program's own: the same block or
// message from a second process of the user is dropped.
TEST_F(MainFrameCoreNotifyTest, SecondProcessCannotSpeakForTheSession) {
    createFrame();
    zivratest::clearRecordedCalls();
    EXPECT_EQ(0u, runBeside({"copydata", windowArgument(), "1100"}));
    EXPECT_EQ(0u, runBeside({"copydata", windowArgument(), "417"}));
    EXPECT_EQ(0u, runBeside({"post", windowArgument(), std::to_string(WM_USER + 102), "5"}));
    EXPECT_EQ(0u, runBeside({"post", windowArgument(), std::to_string(WM_USER + 103), "5"}));
    pump();
    EXPECT_EQ(-1, zivratest::recordedIndex("LoginMgr::exitForRelogin"));
    EXPECT_EQ(-1, zivratest::recordedIndex("LeftRegionMgr::selectLeftOption"));
    EXPECT_EQ(-1, zivratest::recordedIndex("TransTaskMgr::showTaskError"));
    EXPECT_EQ(-1, zivratest::recordedIndex("TransTaskMgr::deleteTaskItem"));

    // The same from the program itself arrives.
    deliver(NotifyMsg(417, L""));
    EXPECT_NE(-1, zivratest::recordedIndex("LeftRegionMgr::selectLeftOption 0"));
    PostMessageW(frame_->GetHWND(), WM_USER + 102, 5, 0);
    PostMessageW(frame_->GetHWND(), WM_USER + 103, 6, 0);
    EXPECT_TRUE(waitFor([] { return zivratest::recordedIndex("TransTaskMgr::deleteTaskItem 6") != -1; }));
    EXPECT_NE(-1, zivratest::recordedIndex("TransTaskMgr::showTaskError 5"));
}

}  // namespace
