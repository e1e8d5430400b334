#pragma once
// Vessa::ShareListSpine: what the my-shares and my-links pages share. Each page lists one kind of
// record (MyShareNode) from a cache of the data facade into a list view and a tile view of its own
// skin, with a keyword search that keeps a back and forward history, column sorting whose
// directions live as long as the page, loading in pages as a view is scrolled to its end, a
// toolbar and a count text that follow the selection, and the rows' context menu. The page says
// what differs: how it lists, which rows it keeps, what its operations do.
//
// A load runs the facade's listing on one worker thread while the UI thread waits for it: up to
// DelayLoading milliseconds by polling, then inside the modal busy window. Rows are built on the
// UI thread afterwards, so they are never built from a list that is still being written. A new
// load joins the previous worker (it has ended by then), and the destructor joins the last.
#include <atomic>
#include <boost/thread/thread.hpp>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cloudwire/model/PageParam.h"
#include "cloudwire/model/ShareLinkNode.h"
#include "platform/dui/Dui.h"

class UserContext;

namespace Vessa {

class CCustomListUI;
class CMyShareElementUI;
class CTileLayoutListUI;
class NoticeMgr;
class SelectDialog;

// The names that tell the two pages apart.
struct ShareListNames {
    std::wstring prefix;       // "myShare_": the page's control names begin with it
    std::wstring tab;          // the tab layout: page 0 list, 1 tiles, 2 empty
    std::wstring list;         // the list view
    std::wstring tile;         // the tile view
    std::wstring listRowSkin;  // the list row's skin file; tiles come from "myshareIconItem.xml"
    std::string module;        // the log's module name
    std::string className;     // the qualified class name the log names
    // The sort fields with a remembered direction, in order.
    std::vector<std::string> sortFields;
    // The end of the count text when no keyword is shown.
    std::wstring countEndKey;
};

class ShareListSpine {
public:
    typedef void (ShareListSpine::*Handler)(DuiLib::TNotifyUI& msg);

    ShareListSpine(UserContext* userContext, DuiLib::CPaintManagerUI* paintManager, ShareListNames names);
    virtual ~ShareListSpine();
    ShareListSpine(const ShareListSpine&) = delete;
    ShareListSpine& operator=(const ShareListSpine&) = delete;

    // ---- what the interfaces of both pages do ----
    void runHandler(const std::wstring& key, DuiLib::TNotifyUI& msg);
    void openPage();
    // Loads the shown keyword again, without a refresh request.
    void reloadShown();
    // Loads the shown keyword with a refresh request and scrolls the visible view to its top.
    void refreshPage();
    // Offers a finished thumbnail to the rows of the list view; true when one took it.
    bool containsItem(const std::string& thumbnailKey);

    // ---- loading ----
    // The one entry to every load; noHistory also asks the facade for a refresh.
    void loadByKeyword(const std::wstring& keyword, bool noHistory);
    void loadList(bool refresh);
    void loadTile(bool refresh);
    // The keyword the history shows ("" before the first initPage).
    std::wstring shownKeyword() const;

    // ---- handlers of the spine ----
    void goBack(DuiLib::TNotifyUI& msg);
    void goForward(DuiLib::TNotifyUI& msg);
    void search(DuiLib::TNotifyUI& msg);
    void clearSearch(DuiLib::TNotifyUI& msg);
    void onSearchTextChanged(DuiLib::TNotifyUI& msg);
    void refreshClicked(DuiLib::TNotifyUI& msg);
    void updateToolbar(DuiLib::TNotifyUI& msg);
    void sortByName(DuiLib::TNotifyUI& msg);
    void sortByPath(DuiLib::TNotifyUI& msg);
    void sortBySize(DuiLib::TNotifyUI& msg);
    void sortByLinkCount(DuiLib::TNotifyUI& msg);
    void loadNextPage(DuiLib::TNotifyUI& msg);
    void showListView(DuiLib::TNotifyUI& msg);
    void showTileView(DuiLib::TNotifyUI& msg);
    void showSharedTab(DuiLib::TNotifyUI& msg);
    void showLinkedTab(DuiLib::TNotifyUI& msg);
    void collectSelection();
    void selectAll(DuiLib::TNotifyUI& msg);
    void clearSelection(DuiLib::TNotifyUI& msg);
    void onMenuAdded(DuiLib::TNotifyUI& msg);
    void onMenuItemClick(DuiLib::TNotifyUI& msg);
    void openPath(DuiLib::TNotifyUI& msg);

    // ---- what the page supplies ----
    // Lists one page of records from the facade's cache (on the worker thread).
    virtual int listNodes(const std::string& keyword, std::list<MyShareNode>& out, const PageParam& page,
                          int64_t& total, bool refresh) = 0;
    // Whether the cache the page lists from holds anything yet: the first load without it waits
    // for the server.
    virtual bool listedCacheExists() = 0;
    // Whether the record gets a row.
    virtual bool keepsRow(const MyShareNode& node) const = 0;
    virtual void fillRow(CMyShareElementUI* row) = 0;
    // The page's two operations on the selection: removing (item 0) and opening one (item 1).
    virtual void removeSelected(DuiLib::TNotifyUI& msg) = 0;
    virtual void openSelected(DuiLib::TNotifyUI& msg) = 0;
    // The keyword each tab switch loads, and whether it asks for a refresh.
    virtual std::wstring sharedTabKeyword() const = 0;
    virtual std::wstring linkedTabKeyword() const = 0;
    // Whether the page has the back and next buttons.
    virtual bool hasHistoryButtons() const = 0;
    // Whether a "batch" entry in the selection takes the operations away.
    virtual bool batchBlocksOperations() const = 0;

    // ---- helpers the pages share ----
    DuiLib::CControlUI* find(const std::wstring& suffix) const;
    bool personalSpaceOn() const;
    // The notice box's question; true when the user confirmed.
    bool confirmRemoval();
    // The row element the sender carries as its tag.
    CMyShareElementUI* rowOfSender(const DuiLib::TNotifyUI& msg) const;
    // Reloads the My Files page so that its share and link icons follow.
    void reloadMyFiles();
    // The strip that names how many of the selection failed (nothing when none did).
    void reportFailures(size_t failed, const std::wstring& key);

    // ---- state ----
    ShareListNames names;
    UserContext* userContext;
    DuiLib::CPaintManagerUI* paintManager;
    std::map<std::wstring, Handler> handlers;
    DuiLib::CContainerUI* thumbnailView;
    std::vector<std::wstring> keywordHistory;
    int historyIndex;
    PageParam page;
    std::list<OrderParam> sortState;
    int64_t totalCount;
    std::map<int64_t, MyShareNode> selection;
    bool appending;
    int pageSize;
    NoticeMgr* notices;
    DuiLib::CTabLayoutUI* tab;
    CCustomListUI* listView;
    CTileLayoutListUI* tileView;
    bool sharedListMode;
    bool linkListMode;
    DuiLib::COptionUI* listOption;
    DuiLib::COptionUI* tileOption;
    DuiLib::CControlUI* clearButton;
    std::wstring currentKeyword;
    std::wstring sharedTabText;
    std::wstring linkedTabText;
    SelectDialog* selectWindow;
    std::atomic<bool> busy;
    int delayLoading;
    std::unique_ptr<boost::thread> loadThread;
    std::atomic<bool> cacheRefreshed;
    // The worker's end, told to the waiting UI thread.
    std::mutex loadLock;
    std::condition_variable loadDone;

private:
    void addSortState();
    void sortBy(const std::string& field);
    void loadInto(bool tiles, bool refresh);
    // Starts the worker over the fresh result and waits for it as the busy window does.
    void runWorker(std::list<MyShareNode>& result, bool refresh, const RECT& busyRect);
    void fetchNodes(std::list<MyShareNode>* result, bool refresh);
    void joinWorker();
    bool selectionHasBatch() const;
    void attachSelectWindow();
};

}  // namespace Vessa
