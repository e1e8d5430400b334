#pragma once
// What the tests of the my-shares and my-links pages share: the pages as the main window made them,
// opened as a user opens them from the left navigation, their rows, a selection made as a user
// makes it, and the shares and links made on the test cloud beside the program.
#include <gtest/gtest.h>
#include <json/json.h>

#include <set>
#include <string>
#include <vector>

#include "platform/text/Text.h"
#include "zivra/controls/BaseContainerElement.h"
#include "zivra/controls/CCustomListUI.h"
#include "zivra/controls/CTileLayoutListUI.h"
#include "zivra/controls/InputControls.h"
#include "zivra/controls/PageRows.h"
#include "zivra/pages/myfiles/MyFileMgr.h"
#include "zivra/pages/myfiles/MyFileMgrImpl.h"
#include "zivra/pages/mylinks/MyLinkMgrImpl.h"
#include "zivra/pages/myshares/MyShareMgrImpl.h"
#include "zivra/shell/MainFrame.h"
#include "zivra/testkit/PageWindowTest.h"
#include "zivra/testkit/fakes/ShellFakes.h"

namespace sharepagestest {

constexpr int64_t kAlice = 1001;
constexpr int64_t kBob = 1002;

class SharePages : public zivratest::PageWindowTest {
protected:
    void SetUp() override {
        PageWindowTest::SetUp();
        if (!HasFatalFailure() && startsInSetUp()) waitWithoutBusyWindows();
    }
    // The busy window has tests of its own (the page kit's); here the pages wait for their loads
    // without it, so that a slow listing on a loaded machine opens no unscripted window.
    void waitWithoutBusyWindows() {
        if (shares() != nullptr) shares()->delayLoading = 600000;
        if (links() != nullptr) links()->delayLoading = 600000;
        if (auto* files = dynamic_cast<Vessa::MyFileMgrImpl*>(mainFrame().myFileMgr))
            files->delayLoading = 600000;
    }

    Vessa::MyShareMgrImpl* shares() { return dynamic_cast<Vessa::MyShareMgrImpl*>(mainFrame().myShareMgr); }
    Vessa::MyLinkMgrImpl* links() { return dynamic_cast<Vessa::MyLinkMgrImpl*>(mainFrame().myLinkMgr); }

    // A page as the left navigation opens it: its option selected (initPage the first time,
    // reloadPage later).
    void openShares() { openFromNavigation(L"leftRegion_myShare"); }
    void openLinks() { openFromNavigation(L"leftRegion_myLink"); }
    void openFromNavigation(const wchar_t* option) {
        if (auto* other = dynamic_cast<DuiLib::COptionUI*>(ctl(L"leftRegion_myFile"))) other->Selected(true);
        pump();
        auto* choice = dynamic_cast<DuiLib::COptionUI*>(ctl(option));
        ASSERT_NE(choice, nullptr) << zplat::wideToUtf8(option);
        choice->Selected(true);
        pump();
    }

    // ---- rows ----
    DuiLib::CContainerUI* view(const wchar_t* name) { return dynamic_cast<DuiLib::CContainerUI*>(ctl(name)); }
    std::vector<Vessa::CMyShareElementUI*> rowsOf(const wchar_t* name) {
        std::vector<Vessa::CMyShareElementUI*> out;
        DuiLib::CContainerUI* list = view(name);
        for (int i = 0; list != nullptr && i < list->GetCount(); ++i)
            if (auto* row = dynamic_cast<Vessa::CMyShareElementUI*>(list->GetItemAt(i))) out.push_back(row);
        return out;
    }
    std::vector<int64_t> idsOf(const wchar_t* name) {
        std::vector<int64_t> ids;
        for (auto* row : rowsOf(name)) ids.push_back(row->shareNode.nodeId);
        return ids;
    }
    std::vector<std::string> namesOf(const wchar_t* name) {
        std::vector<std::string> names;
        for (auto* row : rowsOf(name)) names.push_back(row->shareNode.name);
        return names;
    }
    Vessa::CMyShareElementUI* rowOf(const wchar_t* name, int64_t id) {
        for (auto* row : rowsOf(name))
            if (row->shareNode.nodeId == id) return row;
        return nullptr;
    }
    // The rows of these ids selected in the list, as Ctrl-clicks select them, then the list's
    // notification.
    void select(const wchar_t* name, const std::vector<int64_t>& ids) {
        auto* list = dynamic_cast<Vessa::CCustomListUI*>(ctl(name));
        ASSERT_NE(list, nullptr);
        list->UnSelectAllItems();
        for (int64_t id : ids) {
            Vessa::CMyShareElementUI* row = rowOf(name, id);
            ASSERT_NE(row, nullptr) << id;
            list->SelectMultiItem(list->GetItemIndex(row), false, false);
        }
        ASSERT_TRUE(notify(name, L"selectItemChanged"));
    }
    // The view scrolled to its end, as its scroll bar reports it.
    void scrollToEnd(const wchar_t* name) {
        ASSERT_TRUE(notify(name, L"nextPage", 5000, 5000));
        pump();
    }
    int tabPage(const wchar_t* name) {
        auto* tab = dynamic_cast<DuiLib::CTabLayoutUI*>(ctl(name));
        return tab != nullptr ? tab->GetCurSel() : -1;
    }
    // The count text as the toolbar shows it for a total.
    std::wstring countText(int64_t total, const wchar_t* startKey, const wchar_t* endKey) {
        return L"{c #666666}{f 10}" + commonText(startKey) + L"{/f}{/c} {c #000000}{f 12}" +
               std::to_wstring(total) + L"{/f}{/c} {c #666666}{f 10}" + commonText(endKey) + L"{/f}{/c}";
    }
    void typeSearch(const wchar_t* box, const std::wstring& keyword) {
        auto* edit = dynamic_cast<Vessa::CSearchTxtUI*>(ctl(box));
        ASSERT_NE(edit, nullptr);
        edit->setSearchText(keyword);
    }

    // ---- the server ----
    // Files named prefix + index under a new folder of alice's root; their ids in index order.
    std::vector<int64_t> files(const std::string& folder, int count, const std::string& prefix) {
        const int64_t parent = makeFolder(kAlice, 0, folder);
        return makeChildren(kAlice, parent, count, prefix, 1);
    }
    // Alice shares each node with bob; false when the server refused one.
    bool shareWithBob(const std::vector<int64_t>& ids) {
        for (int64_t id : ids) {
            Json::Value body(Json::objectValue);
            body["sharedUser"]["id"] = static_cast<Json::Int64>(kBob);
            body["sharedUser"]["type"] = "user";
            body["roleName"] = "viewer";
            int status = 0;
            serverCall("PUT", "/ufm/api/v2/shareships/" + std::to_string(kAlice) + "/" + std::to_string(id),
                       body, "alice", &status);
            if (status / 100 != 2) return false;
        }
        return true;
    }
    // The ids alice's shares cover, as the server lists them.
    std::set<int64_t> serverShares() {
        Json::Value body(Json::objectValue);
        body["offset"] = 0;
        body["limit"] = 1000;
        const Json::Value reply = serverCall("POST", "/ufm/api/v2/shares/distributed", body);
        std::set<int64_t> ids;
        for (const Json::Value& e : reply["contents"]) ids.insert(e["nodeId"].asInt64());
        return ids;
    }
    // count links on each node; false when the server refused one.
    bool addLinks(const std::vector<int64_t>& ids, int count = 1) {
        for (int64_t id : ids) {
            for (int i = 0; i < count; ++i) {
                int status = 0;
                serverCall("POST", "/ufm/api/v2/links/" + std::to_string(kAlice) + "/" + std::to_string(id),
                           Json::Value(Json::objectValue), "alice", &status);
                if (status / 100 != 2) return false;
            }
        }
        return true;
    }
    std::set<int64_t> serverLinkedNodes() {
        Json::Value body(Json::objectValue);
        body["ownedBy"] = static_cast<Json::Int64>(kAlice);
        body["offset"] = 0;
        body["limit"] = 1000;
        const Json::Value reply = serverCall("POST", "/ufm/api/v2/links/items", body);
        std::set<int64_t> ids;
        for (const char* kind : {"folders", "files"})
            for (const Json::Value& e : reply[kind]) ids.insert(e["id"].asInt64());
        return ids;
    }
    // ---- the My Files page the main window keeps ----
    bool myFilesShows(int64_t folder) {
        Vessa::MyFileMgr* files = mainFrame().myFileMgr;
        return files != nullptr && files->isShowingFolder(kAlice, folder);
    }
    std::vector<int64_t> myFilesRows(bool selectedOnly = false) {
        std::vector<int64_t> ids;
        auto* list = dynamic_cast<DuiLib::CListUI*>(ctl(L"myFile_listView"));
        if (list == nullptr) return ids;
        std::vector<int> picked;
        if (selectedOnly) {
            picked = list->GetSelects();
        } else {
            for (int i = 0; i < list->GetCount(); ++i) picked.push_back(i);
        }
        for (int i : picked)
            if (auto* row = dynamic_cast<Vessa::BaseContainerElement*>(list->GetItemAt(i)))
                ids.push_back(row->getFileNode().fileInfo.id);
        return ids;
    }
};

}  // namespace sharepagestest
