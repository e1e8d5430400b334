#pragma once
// What the tests of the My Files operations share: the server's view of a folder, a name committed
// in a row's edit, the server tasks the client created and their ends, and the folder picker
// answered as the user answers it.
#include <gtest/gtest.h>
#include <json/json.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "zivra/pages/myfiles/tests/MyFilesPageFixture.h"
#include "zivra/ui_kit/CommonFileDialog.h"
#include "zivra/ui_kit/ErrorConfMgr.h"

namespace myfilestest {

class MyFileOperationsTest : public MyFilesPage {
protected:
    // The page from its root, shown through the left navigation so that the ends of server tasks
    // reach it as they reach a page the user opened.
    void openPage() {
        openRoot();
        ASSERT_TRUE(notify(L"leftRegion_myFile", L"selectchanged"));
        pump();
    }
    // The names of a folder's children on the server, with their ids.
    std::map<std::string, int64_t> children(int64_t folder, int64_t owner = kAlice) {
        return serverChildren(owner, folder);
    }
    std::set<std::string> namesIn(int64_t folder, int64_t owner = kAlice) {
        return serverNames(owner, folder);
    }
    // The name edit of a row: its text set as typed, then the focus leaves it.
    void commitName(Vessa::CMyFileElementUI* row, const std::wstring& name) {
        ASSERT_NE(row, nullptr);
        DuiLib::CControlUI* edit = row->FindSubControl(L"myFile_listName");
        ASSERT_NE(edit, nullptr);
        edit->SetText(name.c_str());
        mainManager().SendNotify(edit, L"killfocus");
        pump();
    }
    std::wstring editText(Vessa::CMyFileElementUI* row) {
        DuiLib::CControlUI* edit = row->FindSubControl(L"myFile_listName");
        return edit != nullptr ? std::wstring(edit->GetText().GetData()) : L"";
    }
    std::wstring errorText(int code) { return Vessa::ErrorConfMgr::getInstance()->getDescription(code); }
    std::wstring formatted(const wchar_t* key, const std::wstring& value) {
        std::wstring text = msgText(key);
        const size_t at = text.find(L"%s");
        if (at != std::wstring::npos) text.replace(at, 2, value);
        return text;
    }
    // Waits for the ends (231 or 232) of that many tasks since the count given.
    void waitForTaskEnds(size_t before, size_t count) {
        ASSERT_TRUE(waitFor(
            [&] {
                pump();
                return received(231).size() + received(232).size() >= before + count;
            },
            60000));
        pump();
    }
    // The rows selected once the page has settled: a change the cache learns of in the background
    // reloads the page (its rows made again, unselected) at a moment of its own.
    void selectSettled(const std::vector<int64_t>& ids) {
        EXPECT_TRUE(waitFor([&] {
            select(ids);
            advance(200);
            pump();
            return page()->selection.size() == ids.size();
        }));
    }
    size_t taskEnds() { return received(231).size() + received(232).size(); }
    std::set<int64_t> idsOfTask(const Json::Value& task) {
        std::set<int64_t> ids;
        for (const Json::Value& node : task["srcNodeList"]) ids.insert(node["srcNodeId"].asInt64());
        return ids;
    }
    // The folder creations that reached the server (not the listings below the same path).
    size_t folderCreations() {
        size_t count = 0;
        for (const Json::Value& entry : requests("POST", "/folders/1001")) {
            const std::string path = entry["path"].asString();
            const std::string creation = "/folders/1001/";
            if (path.size() >= creation.size() &&
                path.compare(path.size() - creation.size(), creation.size(), creation) == 0)
                ++count;
        }
        return count;
    }

    // The folder picker of the operation: the named folder (below the named root, opened first
    // when given) is chosen and the button pressed ("ok", "copy", "move").
    void pickFolder(const std::wstring& className, const std::wstring& root, const std::wstring& name,
                    const wchar_t* button) {
        onModal(L"CommonLoadingFrame", [](DuiLib::CWindowWnd&) {});  // the roots' listing
        onModal(className, [this, root, name, button](DuiLib::CWindowWnd& window) {
            ASSERT_NE(managerOf(L"CommonFileDialog_treeView"), nullptr);
            if (!root.empty()) {
                if (Vessa::CommonFileDialogTreeNode* top = waitForPickerNode(root)) openPickerNode(top);
            }
            choosePickerNode(waitForPickerNode(name), button, window);
        });
    }
    std::wstring copyMoveClass() { return commonText(L"comment_copymove"); }
};

}  // namespace myfilestest
