#pragma once
// What the transfer-list tests share: the page as the main window made it, opened as the left
// navigation opens it, on either tab; its rows; rows made from records the way the engine's rows
// become rows; the badge as the user sees it.
#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/stat.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "common/session/UserContext.h"
#include "common/transfer/AsyncTaskMgr.h"
#include "platform/text/Text.h"
#include "zivra/controls/PageRows.h"
#include "zivra/pages/transfers/TransTaskMgrImpl.h"
#include "zivra/shell/LeftRegionMgr.h"
#include "zivra/shell/MainFrame.h"
#include "zivra/testkit/PageWindowTest.h"

namespace transferstest {

class TransfersPage : public zivratest::PageWindowTest {
protected:
    Vessa::TransTaskMgrImpl* page() {
        return dynamic_cast<Vessa::TransTaskMgrImpl*>(mainFrame().transTaskMgr);
    }

    // The transfer page shown on the tab (0 running, 1 completed), then initPage as the
    // navigation calls it.
    void openPage(int tab = 0) {
        if (mainFrame().leftRegionMgr != nullptr) mainFrame().leftRegionMgr->selectPage(5);
        if (auto* pages = dynamic_cast<DuiLib::CTabLayoutUI*>(ctl(L"tb_listView"))) pages->SelectItem(5);
        if (auto* tabs = dynamic_cast<DuiLib::CTabLayoutUI*>(ctl(L"transTask_table"))) tabs->SelectItem(tab);
        page()->initPage();
        pump();
    }

    DuiLib::CListUI* runningList() { return dynamic_cast<DuiLib::CListUI*>(ctl(L"transTask_ListView")); }
    DuiLib::CListUI* completedList() {
        return dynamic_cast<DuiLib::CListUI*>(ctl(L"transTask_complete_ListView"));
    }
    std::vector<Vessa::TransTaskListContainerElement*> rowsOf(DuiLib::CListUI* list) {
        std::vector<Vessa::TransTaskListContainerElement*> out;
        for (int i = 0; list != nullptr && i < list->GetCount(); ++i)
            if (auto* row = dynamic_cast<Vessa::TransTaskListContainerElement*>(list->GetItemAt(i)))
                out.push_back(row);
        return out;
    }
    std::vector<std::wstring> groupsOf(DuiLib::CListUI* list) {
        std::vector<std::wstring> out;
        for (auto* row : rowsOf(list)) out.push_back(row->taskNode.groupId);
        return out;
    }
    static DuiLib::CControlUI* part(DuiLib::CControlUI* row, const wchar_t* name) {
        auto* container = dynamic_cast<DuiLib::CContainerUI*>(row);
        return container != nullptr ? container->FindSubControl(name) : nullptr;
    }
    static std::wstring textOf(DuiLib::CControlUI* control) {
        return control != nullptr ? std::wstring(control->GetText().GetData()) : std::wstring(L"<none>");
    }

    // A row's record: type 1 upload or 2 download, fileType 1 file or 0 folder.
    static Vessa::UITransTaskRootNode node(const std::wstring& group, int type, int fileType, int status,
                                           int64_t transferred = 0, int64_t size = 0) {
        Vessa::UITransTaskRootNode n;
        n.groupId = group;
        n.name = group + (fileType == 1 ? L".txt" : L"");
        n.type = type;
        n.fileType = fileType;
        n.status = status;
        n.transedSize = transferred;
        n.size = size;
        n.userType = 1;
        n.source = type == 1 ? L"C:\\up\\" + n.name : L"42";
        n.parent = type == 1 ? L"0" : L"C:\\down";
        return n;
    }

    AsyncTaskMgr* engine() { return userContext()->getAsyncTaskMgr(); }

    // A local folder of count files under C:\up, the first named with a quote and the second
    // starting with "=".
    std::wstring makeLocalFolder(const std::string& name, int count) {
        mkdir(drivePath("up").c_str(), 0755);
        mkdir(drivePath("up/" + name).c_str(), 0755);
        for (int i = 0; i < count; ++i) {
            std::string file = "file-" + std::to_string(i) + ".txt";
            if (i == 0) file = "say \"hi\".txt";
            if (i == 1) file = "=cmd.txt";
            EXPECT_TRUE(
                testkit::writeFile(drivePath("up/" + name + "/" + file), "content " + std::to_string(i)));
        }
        return L"C:\\up\\" + zplat::utf8ToWide(name);
    }
    // Uploads the folder into the root while the cloud refuses every file upload; true once the
    // group has failed with that many failed items.
    bool uploadFailing(const std::wstring& folder, const std::wstring& group, int refused) {
        // Every way a file's upload can go is refused: the single and the batch pre-upload and
        // the content itself, until the test clears the scripts.
        Json::Value scripts(Json::arrayValue);
        for (const char* path : {"/ufm/api/v2/files/*/", "/ufm/api/v2/files/*/multi", "/content/upload/*"}) {
            Json::Value script;
            script["method"] = "PUT";
            script["path"] = path;
            script["count"] = 1000000;
            script["status"] = 403;
            script["body"] = "{\"code\":\"Forbidden\",\"message\":\"refused by the test\"}";
            scripts.append(script);
        }
        Json::Value all;
        all["scripts"] = scripts;
        if (!cloud().script(all)) return false;
        auto item = std::make_shared<st_AsyncUploadTaskParamEx>();
        item->localPath = folder;
        item->fileType = 0;
        item->parentId = 0;
        item->groupId = group;
        std::list<std::shared_ptr<st_AsyncUploadTaskParamEx>> items{item};
        if (engine()->uploads(items, 1, ownId()) != 0) return false;
        const bool failed = static_cast<bool>(waitFor(
            [&] {
                std::shared_ptr<st_AsyncTransRootNode> root;
                return engine()->getTask(group, root) == 0 && root && root->status == 16 &&
                       engine()->getErrorTasksCount(group) == refused;
            },
            120000));
        if (!failed) {
            std::shared_ptr<st_AsyncTransRootNode> root;
            const int found = engine()->getTask(group, root);
            ADD_FAILURE() << "group " << found << " status " << (root ? static_cast<int>(root->status) : -1)
                          << " failed items " << engine()->getErrorTasksCount(group) << " requests "
                          << cloud().journal().size();
        }
        return failed;
    }
    // The badge as the user sees it: its text when shown, "" when hidden.
    std::wstring badge() {
        DuiLib::CControlUI* tip = ctl(L"TransfersListTip");
        return tip != nullptr && tip->IsVisible() ? std::wstring(tip->GetText().GetData()) : std::wstring();
    }
};

}  // namespace transferstest
