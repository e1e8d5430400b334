#pragma once
// What the My Files tests share: the page as the main window made it, its views and rows, the
// user's moves (entering a row, scrolling a view to its end, selecting rows) made the way the
// controls make them, and seeding alice's space on the test cloud.
#include <gtest/gtest.h>
#include <json/json.h>

#include <set>
#include <string>
#include <vector>

#include "common/session/NotifyMgr.h"
#include "common/session/NotifyMsg.h"
#include "common/session/UserContext.h"
#include "platform/text/Text.h"
#include "zivra/controls/CCustomListUI.h"
#include "zivra/controls/CTileLayoutListUI.h"
#include "zivra/controls/MyFilesRows.h"
#include "zivra/pages/myfiles/MyFileMgrImpl.h"
#include "zivra/shell/MainFrame.h"
#include "zivra/testkit/PageWindowTest.h"

namespace myfilestest {

constexpr int64_t kAlice = 1001;

class MyFilesPage : public zivratest::PageWindowTest {
protected:
    Vessa::MyFileMgrImpl* page() { return dynamic_cast<Vessa::MyFileMgrImpl*>(mainFrame().myFileMgr); }

    // The tests seed alice's space first and start the main window then, so that the folders the
    // page lists are read from the server, not from what the cache kept of them before.
    bool startsInSetUp() const override { return false; }

    // The page from its root, as the left navigation opens it the first time (the main window
    // started when it is not yet).
    void openRoot() {
        if (!started_) {
            startMainWindow();
            started_ = true;
            // The busy window has a test of its own; elsewhere the page waits for its loads
            // without it, so that a slow listing on a loaded machine opens no unscripted window.
            configuredDelay = page()->delayLoading;
            page()->delayLoading = 600000;
        }
        page()->initPage();
        pump();
    }
    // The DelayLoading the page read from the configuration.
    int configuredDelay = -1;

    Vessa::CCustomListUI* list() { return dynamic_cast<Vessa::CCustomListUI*>(ctl(L"myFile_listView")); }
    Vessa::CCustomListUI* found() {
        return dynamic_cast<Vessa::CCustomListUI*>(ctl(L"myFile_SearchlistView"));
    }
    Vessa::CTileLayoutListUI* tiles() {
        return dynamic_cast<Vessa::CTileLayoutListUI*>(ctl(L"myFile_tileLayout_listView"));
    }

    template <class View>
    std::vector<Vessa::CMyFileElementUI*> rowsOf(View* view) {
        std::vector<Vessa::CMyFileElementUI*> out;
        for (int i = 0; view != nullptr && i < view->GetCount(); ++i)
            if (auto* row = dynamic_cast<Vessa::CMyFileElementUI*>(view->GetItemAt(i))) out.push_back(row);
        return out;
    }
    template <class View>
    std::vector<int64_t> idsOf(View* view) {
        std::vector<int64_t> ids;
        for (auto* row : rowsOf(view)) ids.push_back(row->getFileNode().fileInfo.id);
        return ids;
    }
    template <class View>
    Vessa::CMyFileElementUI* rowOf(View* view, int64_t id) {
        for (auto* row : rowsOf(view))
            if (row->getFileNode().fileInfo.id == id) return row;
        return nullptr;
    }

    // The row double-clicked, as the row reports it: its selection first, then "itemdbclick".
    void enter(int64_t id) {
        Vessa::CMyFileElementUI* row = rowOf(list(), id);
        ASSERT_NE(row, nullptr) << id;
        list()->SelectItem(list()->GetItemIndex(row));
        pump();
        mainManager().SendNotify(row, L"itemdbclick");
        pump();
    }

    // The view scrolled to its end once, as the scroll bar moves it; true when it moved.
    template <class View>
    bool scrollToEnd(View* view) {
        view->NeedUpdate();
        pump();
        const SIZE range = view->GetScrollRange();
        if (view->GetScrollPos().cy >= range.cy) return false;
        view->SetScrollPos(SIZE{view->GetScrollPos().cx, range.cy});
        pump();
        return true;
    }
    // Scrolls until nothing more comes; the row counts seen after each scroll.
    template <class View>
    std::vector<size_t> scrollThrough(View* view) {
        std::vector<size_t> counts{rowsOf(view).size()};
        for (int guard = 0; guard < 10000 && scrollToEnd(view); ++guard) {
            if (rowsOf(view).size() != counts.back()) counts.push_back(rowsOf(view).size());
        }
        return counts;
    }

    // The rows of these ids selected (list view), then the list's notification.
    void select(const std::vector<int64_t>& ids, Vessa::CCustomListUI* view = nullptr) {
        if (view == nullptr) view = list();
        view->UnSelectAllItems();
        for (int64_t id : ids) {
            Vessa::CMyFileElementUI* row = rowOf(view, id);
            ASSERT_NE(row, nullptr) << id;
            view->SelectMultiItem(view->GetItemIndex(row), false, false);
        }
        mainManager().SendNotify(view, L"selectItemChanged");
        pump();
    }

    std::wstring totalText(int64_t total) {
        return commonText(L"myFile_base_total_start") + L" " + std::to_wstring(total) + L" " +
               commonText(L"myFile_base_total_end");
    }
    // The folder ids of the history, root first, and the index shown.
    std::vector<int64_t> history() {
        std::vector<int64_t> ids;
        for (const auto& node : page()->navStack) ids.push_back(node.folder.fileInfo.id);
        return ids;
    }

    // A core notification as the core posts it, handled by the main window.
    void deliver(const NotifyMsg& msg) {
        const size_t before = received(msg.number).size();
        userContext()->getNotifyMgr()->notify(msg);
        ASSERT_TRUE(waitForReceived(msg.number, before + 1));
        pump();
    }

    // Children of a folder of alice's named prefix + index + suffix, in one request; folders may
    // carry an extra type, files a scan verdict. Their ids in index order.
    std::vector<int64_t> seed(int64_t parent, int count, const std::string& prefix, int type,
                              const std::string& suffix = "", const std::string& extraType = "",
                              int status = 0) {
        Json::Value body(Json::objectValue);
        body["ownerId"] = static_cast<Json::Int64>(kAlice);
        body["parent"] = static_cast<Json::Int64>(parent);
        body["count"] = count;
        body["prefix"] = prefix;
        body["type"] = type;
        body["size"] = 1024;
        if (!suffix.empty()) body["suffix"] = suffix;
        if (!extraType.empty()) body["extraType"] = extraType;
        if (status != 0) body["status"] = status;
        return seedNodes(body);
    }
    int64_t seedOne(int64_t parent, const std::string& name, int type, const std::string& extraType = "",
                    int status = 0) {
        const std::vector<int64_t> ids = seed(parent, 1, name, type, "", extraType, status);
        return ids.empty() ? 0 : ids.front();
    }
    // The listing requests of a folder that reached the server.
    size_t listings(int64_t folder) {
        return requests("POST",
                        "/folders/" + std::to_string(kAlice) + "/" + std::to_string(folder) + "/items")
            .size();
    }

private:
    bool started_ = false;
};

inline bool unique(const std::vector<int64_t>& ids) {
    return std::set<int64_t>(ids.begin(), ids.end()).size() == ids.size();
}

}  // namespace myfilestest
