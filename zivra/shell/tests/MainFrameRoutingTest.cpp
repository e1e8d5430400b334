// Control notifications of the main window: the map, the prefix routing to the pages, the
// window's own buttons, the user menu and the language switch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dui/Dui.h"
#include "platform/text/Text.h"
#include "zivra/pages/teamspaces/TeamSpaceMgr.h"
#include "zivra/shell/tests/MainFrameFixture.h"
#include "zivra/shell/tests/PagesTestSupport.h"
#include "zivra/testkit/NotifyMapTable.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/TextUtility.h"
#include "zivra/ui_kit/UserConfig.h"

namespace {

using DuiLib::DUI_PMSG;

struct MainFrameMap : zivratest::NotifyMapOf<Vessa::MainFrame> {
    static DUI_PMSG onClick() { return &dui::detail::callHandler<&MainFrameMap::OnClick>; }
    static DUI_PMSG dispatch() { return &dui::detail::callHandler<&MainFrameMap::dispatchNotify>; }
};

// "click" reaches the window's buttons, 21 further types the router, and nothing else reaches
// any handler, whatever the sender's name.
TEST(MainFrameMapTest, ClickAndTwentyOneTypesAndNoOther) {
    zivratest::NotifyMapRow row{"main window", MainFrameMap::get(), {{L"click", MainFrameMap::onClick()}}};
    for (const wchar_t* type : {L"selectchanged", L"itemdbclick",       L"itemclick",
                                L"setfocus",      L"killfocus",         L"headerclick",
                                L"mouseenter",    L"mouseleave",        L"return",
                                L"textchanged",   L"itemDragMove",      L"itemDragCopy",
                                L"itemDragFile",  L"selectItemChanged", L"itemdelete",
                                L"itemselectall", L"nextPage",          L"back",
                                L"listselectall", L"menuitemclick",     L"menuadded"})
        row.routes.emplace_back(type, MainFrameMap::dispatch());
    EXPECT_EQ(22u, row.routes.size());
    zivratest::expectNotifyRoutes(row,
                                  {L"", L"btn_close", L"myFile_list", L"leftRegion_myFile", L"anything"});
    // The entries in the order of the table, closed by the end entry.
    const DuiLib::DUI_MSGMAP_ENTRY* entry = MainFrameMap::get()->lpEntries;
    for (size_t i = 0; i < row.routes.size(); ++i, ++entry) {
        ASSERT_NE(entry->nSig, DuiLib::DuiSig_end) << i;
        EXPECT_EQ(row.routes[i].first, std::wstring(entry->sMsgType)) << i;
        EXPECT_EQ(std::wstring(), std::wstring(entry->sCtrlName)) << i;
    }
    EXPECT_EQ(entry->nSig, DuiLib::DuiSig_end);
}

class MainFrameRoutingTest : public shelltest::MainFrameFixture {
protected:
    // A notification from a control of that name, handed to the window as the library hands it.
    void send(const std::wstring& name, const std::wstring& type, LPARAM lParam = 0) {
        DuiLib::CControlUI sender;
        sender.SetName(name.c_str());
        DuiLib::TNotifyUI msg{};
        msg.sType = type.c_str();
        msg.pSender = &sender;
        msg.lParam = lParam;
        frame_->Notify(msg);
    }
    std::vector<std::string> routed() {
        std::vector<std::string> calls;
        for (const std::string& call : zivratest::recordedCalls())
            if (call.find("::executeFunc ") != std::string::npos ||
                call.find("::dispatchNotify ") != std::string::npos)
                calls.push_back(call);
        return calls;
    }
    void answerSpace(int64_t used, int64_t quota) {
        Json::Value reply(Json::objectValue);
        reply["cloudUserId"] = 1001;
        reply["loginName"] = "alice";
        reply["name"] = "Alice Liddell";
        reply["perSpaceSwitch"] = 1;
        reply["spaceUsed"] = Json::Int64(used);
        reply["spaceQuota"] = Json::Int64(quota);
        answerUser(reply);
    }
};

TEST_F(MainFrameRoutingTest, SenderPrefixPicksThePageAndTheKeyDropsThePrefixLength) {
    createFrame();
    Vessa::TeamSpaceMgr* teamSpace = frame_->teamSpaceMgr;
    ASSERT_NE(teamSpace, nullptr);
    const struct {
        const wchar_t* name;
        const wchar_t* type;
        bool teamBusy;
        std::vector<std::string> calls;
    } cases[] = {
        {L"myFile_T", L"itemdbclick", false, {"MyFileMgr::executeFunc T_itemdbclick"}},
        {L"leftRegion_teamSpace",
         L"selectchanged",
         false,
         {"LeftRegionMgr::executeFunc teamSpace_selectchanged"}},
        {L"leftRegion_teamSpace",
         L"selectchanged",
         true,
         {"LeftRegionMgr::executeFunc teamSpace_selectchanged",
          "TeamSpaceMgr::dispatchNotify leftRegion_teamSpace selectchanged"}},
        {L"leftRegion_myFile", L"selectchanged", true, {"LeftRegionMgr::executeFunc myFile_selectchanged"}},
        {L"trash_teamSpace_x",
         L"itemclick",
         false,
         {"TrashFrame::executeFunc teamSpace_x_itemclick", "TeamSpaceMgr::executeFunc Space_x_itemclick"}},
        // A prefix found inside the name still drops its length from the front.
        {L"list_myShare_row", L"mouseenter", false, {"MyShareMgr::executeFunc hare_row_mouseenter"}},
        // The first six win over the last four; among those, team spaces over the message centre.
        {L"teamSpace_myLink_go", L"return", false, {"MyLinkMgr::executeFunc ce_myLink_go_return"}},
        {L"msgFrame_teamSpace_x", L"click", false, {"TeamSpaceMgr::executeFunc eamSpace_x_click"}},
        {L"fullBackup_msgFrame_y", L"click", false, {"MsgFrame::executeFunc p_msgFrame_y_click"}},
        {L"fullBackup_start", L"click", false, {"FullBackUpMgr::executeFunc start_click"}},
        {L"transTask_list", L"itemDragFile", false, {"TransTaskMgr::executeFunc list_itemDragFile"}},
        {L"share2Me_list", L"nextPage", false, {"Share2MeMgr::executeFunc list_nextPage"}},
        {L"unknown_control", L"click", false, {}},
        // Types outside the map reach no page.
        {L"myFile_T", L"link", false, {}},
        {L"myFile_T", L"itemselect", false, {}},
    };
    for (const auto& c : cases) {
        teamSpace->setBusy(c.teamBusy);
        zivratest::clearRecordedCalls();
        send(c.name, c.type);
        EXPECT_EQ(c.calls, routed()) << zplat::wideToUtf8(c.name) << " " << zplat::wideToUtf8(c.type);
    }
}

// Before the pages exist nothing is routed, but the window's own buttons act.
TEST_F(MainFrameRoutingTest, BeforeThePagesExistOnlyTheWindowsButtonsAct) {
    zivratest::shellScript().signIn = [](UserContext*) { return false; };
    Vessa::MainFrame& frame = createFrame();
    ASSERT_TRUE(quitPosted());
    ASSERT_EQ(frame.myFileMgr, nullptr);
    ShowWindow(frame.GetHWND(), SW_SHOW);
    zivratest::clearRecordedCalls();
    send(L"myFile_list", L"itemclick");
    send(L"leftRegion_myFile", L"click");
    EXPECT_TRUE(routed().empty());
    send(L"btn_close", L"click");
    EXPECT_FALSE(IsWindowVisible(frame.GetHWND()));
    EXPECT_EQ(3, frame.windowState);
}

// The user menu shows the account and its space: no quota reads as unlimited with an empty bar,
// more than 90 % of it as the full bar.
TEST_F(MainFrameRoutingTest, UserMenuShowsTheAccountsSpace) {
    const int64_t gib = int64_t(1) << 30;
    const struct {
        int64_t used;
        int64_t quota;
        int value;
        const wchar_t* picture;  // null: the bar keeps the skin's
    } cases[] = {
        {5 * gib, 0, 0, nullptr},
        {905 * (gib / 100), 10 * gib, 90, L"ic_progress_full.png"},
        {95 * gib, 100 * gib, 95, L"ic_progress_full.png"},
        {50 * gib, 100 * gib, 50, L"ic_progress_normal.png"},
        {90 * gib, 100 * gib, 90, L"ic_progress_normal.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.used);
        answerSpace(c.used, c.quota);
        createFrame();
        bool inspected = false;
        menu().inspect([&](DuiLib::CMenuWnd& shown) {
            inspected = true;
            DuiLib::CPaintManagerUI& items = shown.Manager();
            EXPECT_EQ(L"Alice Liddell",
                      std::wstring(items.FindControl(L"usermenu_username")->GetText().GetData()));
            const std::wstring limit = c.quota == 0 ? windowText(L"COMMON", L"lookTeamSpace_numDescription")
                                                    : Vessa::formatFileSize(c.quota);
            EXPECT_EQ(Vessa::formatFileSize(c.used) + L"/" + limit,
                      std::wstring(items.FindControl(L"usermenu_spaceinfo")->GetText().GetData()));
            auto* bar = static_cast<DuiLib::CProgressUI*>(items.FindControl(L"usermenu_spaceprogress"));
            EXPECT_EQ(c.value, bar->GetValue());
            const std::wstring image = bar->GetForeImage() ? bar->GetForeImage() : L"";
            if (c.picture != nullptr)
                EXPECT_NE(std::wstring::npos, image.find(std::wstring(L"skin\\Image\\") + c.picture))
                    << zplat::wideToUtf8(image);
            else
                EXPECT_EQ(L"", image);
        });
        EXPECT_TRUE(click(L"btn_userName"));
        EXPECT_TRUE(inspected);
        EXPECT_FALSE(ctl(L"btn_userName")->IsContextMenuUsed()) << "the button's own menu is off again";
        frame_.reset();
        UserContextMgr::releaseInstance();
        cloud().clearScripts();
    }
}

// The menu's entries: settings, the language, another account, exit.
TEST_F(MainFrameRoutingTest, UserMenuEntriesReachTheirActions) {
    createFrame();
    const struct {
        int id;
        const char* call;
    } cases[] = {{0, "NotifyIconMgr::openSettings"},
                 {2, "LoginMgr::exitForRelogin"},
                 {3, "NotifyIconMgr::exitProgram"}};
    for (const auto& c : cases) {
        zivratest::clearRecordedCalls();
        menu().choose(c.id);
        EXPECT_TRUE(click(L"btn_userName"));
        EXPECT_NE(-1, zivratest::recordedIndex(c.call)) << c.id;
    }
    zivratest::clearRecordedCalls();
    send(L"btn_userName", L"menuitemclick", -1);
    EXPECT_TRUE(zivratest::recordedCalls().empty()) << "a negative index does nothing";
}

// The download centre opens the storage server's client centre as a plain address; the console
// is for enterprise managers only, so a plain user's click opens nothing.
TEST_F(MainFrameRoutingTest, DownloadCentreOpensItsAddressAndTheConsoleIsOnlyForManagers) {
    createFrame();
    shelltest::BrowserRecorder browser(ZIVRA_RECORDER_TOOL);
    send(L"btn_console", L"click");
    send(L"btn_downloadCenter", L"click");
    ASSERT_TRUE(waitFor([&] { return browser.runs().size() == 1; }, 30000));
    const std::vector<std::string> arguments = browser.runs().front();
    ASSERT_EQ(1u, arguments.size());
    const std::string suffix = "/clientCenter";
    ASSERT_GT(arguments[0].size(), suffix.size());
    EXPECT_EQ(0, arguments[0].compare(0, 4, "http")) << arguments[0];
    EXPECT_EQ(0, arguments[0].compare(arguments[0].size() - suffix.size(), suffix.size(), suffix))
        << arguments[0];
    pump();
    EXPECT_EQ(1u, browser.runs().size()) << "the console opened for a plain user";
}

// The language switch asks first; confirmed, it stores the other language and signs out for a
// restart in it. English and Chinese swap; any other language becomes English.
TEST_F(MainFrameRoutingTest, LanguageSwitchBothWaysAndFromAThirdLanguage) {
    createFrame();
    const struct {
        int current;
        const wchar_t* button;
        int stored;  // -1: nothing stored
    } cases[] = {
        {2057, L"btn_ok", 2052}, {2052, L"btn_ok", 2057}, {1033, L"btn_ok", 2057}, {2057, L"btn_cancel", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.current);
        Vessa::setUserConfigValue(L"SETTINGS", L"Language", -1);
        Vessa::setUserInfoConfig(L"IsLogOut", 0);
        Vessa::processLanguage().languageId = c.current;
        zivratest::clearRecordedCalls();
        onModal(L"VessaNoticeMsgFrame", [&](DuiLib::CWindowWnd&) { EXPECT_TRUE(click(c.button)); });
        send(L"btn_userName", L"menuitemclick", 1);
        EXPECT_EQ(c.stored, Vessa::getUserConfigValue<int>(L"SETTINGS", L"Language", 0));
        EXPECT_EQ(c.stored == -1 ? 0 : 3, Vessa::getUserInfoConfig<int>(L"IsLogOut", -1));
        EXPECT_EQ(c.stored != -1, zivratest::recordedIndex("LoginMgr::logout 0") != -1);
    }
    Vessa::processLanguage().languageId = 2057;
}

// The message centre takes the place of the page area and unselects the page's option.
TEST_F(MainFrameRoutingTest, MessageCentreReplacesThePages) {
    createFrame();
    zivratest::clearRecordedCalls();
    EXPECT_TRUE(click(L"btn_msg"));
    EXPECT_FALSE(control(L"mainFrame")->IsVisible());
    EXPECT_TRUE(control(L"msgFrame")->IsVisible());
    EXPECT_FALSE(static_cast<DuiLib::COptionUI*>(control(L"leftRegion_myFile"))->IsSelected());
    EXPECT_NE(-1, zivratest::recordedIndex("MsgFrame::initPage"));
}

}  // namespace
