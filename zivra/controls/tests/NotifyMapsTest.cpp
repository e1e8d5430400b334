// The notification maps of the program's windows as one table: for each window that has a map,
// every notification type, from any sender, reaches the handler its row names, and a type it does
// not name reaches none (not even through the maps of its bases). Each window that gets a map
// adds its row here. And the handler table of the dialogs' second routing: exact keys only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/Text.h"
#include "zivra/controls/NoticeFrame.h"
#include "zivra/controls/NotifyHandlerTable.h"
#include "zivra/pages/favourites/CFavorFrame.h"
#include "zivra/pages/filedialogs/DeleteFrame.h"
#include "zivra/pages/filedialogs/DownloadFrame.h"
#include "zivra/pages/filedialogs/FileLockDialog.h"
#include "zivra/pages/filedialogs/FileSecurityDialog.h"
#include "zivra/pages/filedialogs/FileVersionDialog.h"
#include "zivra/pages/filedialogs/OpenFileDbClickDialog.h"
#include "zivra/pages/filedialogs/OnlineEditFrame.h"
#include "zivra/pages/filedialogs/FileUnZipDialog.h"
#include "zivra/pages/sharelinks/ShareLinkContextDialog.h"
#include "zivra/pages/sharelinks/ShareLinkCountDialog.h"
#include "zivra/pages/sharing/ShareFrameV2.h"
#include "zivra/testkit/NotifyMapTable.h"

namespace {

using namespace DuiLib;

struct NoticeFrameMap : zivratest::NotifyMapOf<Vessa::NoticeFrame> {
    static DUI_PMSG onClick() { return &dui::detail::callHandler<&NoticeFrameMap::OnClick>; }
};

// The favourites window routes in its own Notify: its map adds nothing to the frame's, whose click
// handler lives in the UI library.
struct FavorFrameMap : zivratest::NotifyMapOf<Vessa::CFavorFrame> {
    static DUI_PMSG onClick() {
        return zivratest::handlerInMap(zivratest::NotifyMapOf<WindowImplBase>::get(), L"click", L"");
    }
};

struct DeleteFrameMap : zivratest::NotifyMapOf<Vessa::DeleteFrame> {
    static DUI_PMSG onClick() { return &dui::detail::callHandler<&DeleteFrameMap::OnClick>; }
    static DUI_PMSG selectChanged() { return &dui::detail::callHandler<&DeleteFrameMap::onSelectChanged>; }
};

// The file dialogs that route in their own Notify: their maps add nothing to the frame's.
template <typename Dialog>
struct FrameOnlyMap : zivratest::NotifyMapOf<Dialog> {
    static DUI_PMSG onClick() {
        return zivratest::handlerInMap(zivratest::NotifyMapOf<WindowImplBase>::get(), L"click", L"");
    }
};

// The share-link list takes clicks only; the link dialog also its boxes' changes, a combo's
// selection and the download limit's edits.
struct ShareLinkCountDialogMap : zivratest::NotifyMapOf<Vessa::ShareLinkCountDialog> {
    static DUI_PMSG onClick() { return &dui::detail::callHandler<&ShareLinkCountDialogMap::OnClick>; }
};
struct ShareLinkContextDialogMap : zivratest::NotifyMapOf<Vessa::ShareLinkContextDialog> {
    static DUI_PMSG onClick() { return &dui::detail::callHandler<&ShareLinkContextDialogMap::OnClick>; }
    static DUI_PMSG selectChanged() {
        return &dui::detail::callHandler<&ShareLinkContextDialogMap::onSelectChanged>;
    }
    static DUI_PMSG itemSelect() { return &dui::detail::callHandler<&ShareLinkContextDialogMap::onItemSelect>; }
    static DUI_PMSG textChanged() { return &dui::detail::callHandler<&ShareLinkContextDialogMap::onTextChanged>; }
};

// The older share dialog: clicks to its click handler, the other types it names to its dispatch
// by name and type.
struct ShareFrameV2Map : zivratest::NotifyMapOf<Vessa::ShareFrameV2> {
    static DUI_PMSG onClick() { return &dui::detail::callHandler<&ShareFrameV2Map::OnClick>; }
    static DUI_PMSG dispatch() { return &dui::detail::callHandler<&ShareFrameV2Map::dispatchEvent>; }
};

TEST(NotifyMapsTest, EveryTypeReachesTheHandlerOfItsWindowsTableAndNoOther) {
    const std::vector<zivratest::NotifyMapRow> rows = {
        {"notice box", NoticeFrameMap::get(), {{L"click", NoticeFrameMap::onClick()}}},
        {"favourites window", FavorFrameMap::get(), {{L"click", FavorFrameMap::onClick()}}},
        {"delete confirmation",
         DeleteFrameMap::get(),
         {{L"click", DeleteFrameMap::onClick()}, {L"selectchanged", DeleteFrameMap::selectChanged()}}},
        {"double-click choice",
         FrameOnlyMap<Vessa::OpenFileDbClickDialog>::get(),
         {{L"click", FrameOnlyMap<Vessa::OpenFileDbClickDialog>::onClick()}}},
        {"download target",
         FrameOnlyMap<Vessa::DownloadFrame>::get(),
         {{L"click", FrameOnlyMap<Vessa::DownloadFrame>::onClick()}}},
        {"share-link list", ShareLinkCountDialogMap::get(), {{L"click", ShareLinkCountDialogMap::onClick()}}},
        {"link dialog",
         ShareLinkContextDialogMap::get(),
         {{L"click", ShareLinkContextDialogMap::onClick()},
          {L"selectchanged", ShareLinkContextDialogMap::selectChanged()},
          {L"itemselect", ShareLinkContextDialogMap::itemSelect()},
          {L"textchanged", ShareLinkContextDialogMap::textChanged()}}},
        {"file versions",
         FrameOnlyMap<Vessa::FileVersionDialog>::get(),
         {{L"click", FrameOnlyMap<Vessa::FileVersionDialog>::onClick()}}},
        {"file lock", FrameOnlyMap<Vessa::FileLockDialog>::get(), {{L"click", FrameOnlyMap<Vessa::FileLockDialog>::onClick()}}},
        {"unlock request",
         FrameOnlyMap<Vessa::FileApplyLockDialog>::get(),
         {{L"click", FrameOnlyMap<Vessa::FileApplyLockDialog>::onClick()}}},
        {"file security",
         FrameOnlyMap<Vessa::FileSecurityDialog>::get(),
         {{L"click", FrameOnlyMap<Vessa::FileSecurityDialog>::onClick()}}},
        {"older share dialog",
         ShareFrameV2Map::get(),
         {{L"click", ShareFrameV2Map::onClick()},
          {L"selectchanged", ShareFrameV2Map::dispatch()},
          {L"textchanged", ShareFrameV2Map::dispatch()},
          {L"return", ShareFrameV2Map::dispatch()},
          {L"setfocus", ShareFrameV2Map::dispatch()},
          {L"killfocus", ShareFrameV2Map::dispatch()},
          {L"itemdbclick", ShareFrameV2Map::dispatch()},
          {L"itemclick", ShareFrameV2Map::dispatch()},
          {L"itemselect", ShareFrameV2Map::dispatch()}}},
        {"online preview",
         FrameOnlyMap<Vessa::COnlineEditFrame>::get(),
         {{L"click", FrameOnlyMap<Vessa::COnlineEditFrame>::onClick()}}},
        {"archive entries",
         FrameOnlyMap<Vessa::FileUnZipDialog>::get(),
         {{L"click", FrameOnlyMap<Vessa::FileUnZipDialog>::onClick()}}},
        {"archive password",
         FrameOnlyMap<Vessa::FileUnZipPWDialog>::get(),
         {{L"click", FrameOnlyMap<Vessa::FileUnZipPWDialog>::onClick()}}},
    };
    // Entries name no control: the sender's name never matters.
    const std::vector<std::wstring> senders = {L"",           L"btn_ok",      L"btn_close",
                                               L"btn_cancel", L"btn_restart", L"anything"};
    for (const zivratest::NotifyMapRow& row : rows) {
        ASSERT_NE(row.map, nullptr) << row.window;
        zivratest::expectNotifyRoutes(row, senders);
    }
}

TNotifyUI notification(CControlUI* sender, const wchar_t* type) {
    TNotifyUI msg{};
    msg.sType = type;
    msg.pSender = sender;
    return msg;
}

TEST(NotifyHandlerTableTest, TheKeyOfNameAndTypeMustMatchExactly) {
    Vessa::NotifyHandlerTable table;
    std::vector<std::string> ran;
    table.add(L"shareFrame_users_textchanged", [&](TNotifyUI&) { ran.push_back("users text"); });
    table.add(L"shareFrame_message_return", [&](TNotifyUI&) { ran.push_back("message return"); });
    table.add(L"listUserItem_itemdbclick", [&](TNotifyUI&) { ran.push_back("user double click"); });
    table.add(L"_click", [&](TNotifyUI&) { ran.push_back("nameless click"); });

    CControlUI users, message, item, other;
    users.SetName(L"shareFrame_users");
    message.SetName(L"shareFrame_message");
    item.SetName(L"listUserItem");
    other.SetName(L"ShareFrame_users");
    struct Case {
        CControlUI* sender;
        const wchar_t* type;
        const char* runs;  // nullptr: nothing runs
    } cases[] = {
        {&users, L"textchanged", "users text"},
        {&message, L"return", "message return"},
        {&item, L"itemdbclick", "user double click"},
        {nullptr, L"click", "nameless click"},
        {&users, L"return", nullptr},
        {&users, L"TextChanged", nullptr},
        {&other, L"textchanged", nullptr},
        {&message, L"textchanged", nullptr},
        {&item, L"itemclick", nullptr},
        {&users, L"textchanged ", nullptr},
    };
    for (const Case& c : cases) {
        ran.clear();
        TNotifyUI msg = notification(c.sender, c.type);
        const bool handled = table.dispatch(msg);
        const std::string key = zplat::wideToUtf8(Vessa::NotifyHandlerTable::keyOf(msg));
        EXPECT_EQ(handled, c.runs != nullptr) << key;
        EXPECT_EQ(ran, c.runs ? std::vector<std::string>{c.runs} : std::vector<std::string>{}) << key;
    }
    // A later entry of the same key takes the place of the first.
    table.add(L"shareFrame_users_textchanged", [&](TNotifyUI&) { ran.push_back("second"); });
    ran.clear();
    TNotifyUI msg = notification(&users, L"textchanged");
    table.dispatch(msg);
    EXPECT_EQ(ran, std::vector<std::string>{"second"});
    EXPECT_TRUE(table.contains(L"listUserItem_itemdbclick"));
    EXPECT_FALSE(table.contains(L"listUserItem_itemclick"));
}

}  // namespace
