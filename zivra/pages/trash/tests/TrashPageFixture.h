#pragma once
// What the recycle-bin tests share: the page as the main window made it, opened as the left
// navigation opens it, its rows, and the selection made as a user makes it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/session/NotifyNumbers.h"
#include "platform/text/Text.h"
#include "zivra/controls/CCustomListUI.h"
#include "zivra/controls/PageRows.h"
#include "zivra/pages/trash/TrashFrame.h"
#include "zivra/shell/LeftRegionMgr.h"
#include "zivra/shell/MainFrame.h"
#include "zivra/testkit/PageWindowTest.h"

namespace trashtest {

constexpr int64_t kAlice = 1001;
constexpr int64_t kTeamOne = 5001;  // alice's team space; carol is a viewer there

class TrashPage : public zivratest::PageWindowTest {
protected:
    Vessa::TrashFrame* page() { return mainFrame().trashFrame; }

    // The own trash, as the left navigation opens it: the page shown, then initPage.
    void openOwnTrash() {
        TrashParam param;
        param.ownerId = ownId();
        openTrash(param);
    }
    void openTrash(const TrashParam& param) {
        if (mainFrame().leftRegionMgr != nullptr) mainFrame().leftRegionMgr->selectPage(6);
        page()->initPage(param);
        pump();
    }

    Vessa::CCustomListUI* list() { return dynamic_cast<Vessa::CCustomListUI*>(ctl(L"trash_listView")); }
    std::vector<Vessa::TrashListContainerElement*> rows() {
        std::vector<Vessa::TrashListContainerElement*> out;
        for (int i = 0; list() != nullptr && i < list()->GetCount(); ++i)
            if (auto* row = dynamic_cast<Vessa::TrashListContainerElement*>(list()->GetItemAt(i))) out.push_back(row);
        return out;
    }
    std::vector<int64_t> rowIds() {
        std::vector<int64_t> ids;
        for (auto* row : rows()) ids.push_back(row->getFileNode().fileInfo.id);
        return ids;
    }
    Vessa::TrashListContainerElement* rowOf(int64_t id) {
        for (auto* row : rows())
            if (row->getFileNode().fileInfo.id == id) return row;
        return nullptr;
    }
    // The rows of these ids selected, as Ctrl-clicks select them, then the list's notification.
    void select(const std::vector<int64_t>& ids) {
        list()->UnSelectAllItems();
        for (int64_t id : ids) {
            Vessa::TrashListContainerElement* row = rowOf(id);
            ASSERT_NE(row, nullptr) << id;
            list()->SelectMultiItem(list()->GetItemIndex(row), false, false);
        }
        ASSERT_TRUE(notify(L"trash_listView", L"selectItemChanged"));
    }
    std::wstring totalText(int64_t total) {
        return commonText(L"myFile_base_total_start") + L" " + std::to_wstring(total) + L" " +
               commonText(L"myFile_base_total_end");
    }
    // Every listed row's path has arrived (one 410 per listed item since the count was taken).
    ::testing::AssertionResult waitForPaths(size_t seenBefore, size_t listed) {
        ::testing::AssertionResult arrived = waitForReceived(NOTIFY_MSG_TRASH_PATH, seenBefore + listed);
        pump();
        return arrived;
    }
    // Items in alice's trash: count files under a new folder of the root.
    std::vector<int64_t> trashedFiles(const std::string& folder, int count, bool folderGone = false) {
        const int64_t parent = makeFolder(kAlice, 0, folder);
        return makeChildren(kAlice, parent, count, folder + "-", 1, true, folderGone);
    }
};

}  // namespace trashtest
