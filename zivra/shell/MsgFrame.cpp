/*
 * Shows the user's messages as a paged list and carries out what is chosen on a row: download,
 * save, view or delete. Notifications enter through executeFunc, which finds the handler by key,
 * and the handler finds its message by climbing from the sender to the row. Each load fetches a
 * page through ProxyMgr, replaces or extends the rows, and hands the unread ids to a background
 * thread that marks them read. File actions run in the context of the sharer or team space named
 * by the message. initPage has to come first, because loading does nothing until the list control
 * is found.
 */
#include "zivra/shell/MsgFrame.h"

#include <atomic>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "cloudwire/model/Configure.h"
#include "cloudwire/model/FileItem.h"
#include "cloudwire/model/MsgNode.h"
#include "cloudwire/model/PageParam.h"
#include "cloudwire/model/TeamspaceNode.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/Utility.h"
#include "common/resources/LocalNameCheck.h"
#include "common/resources/RestTaskMgr.h"
#include "common/resources/SyncFileSystemMgr.h"
#include "common/resources/TeamspaceResMgr.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/NotifyMgr.h"
#include "common/session/PathMgr.h"
#include "common/session/ServerPages.h"
#include "common/session/UserContext.h"
#include "common/session/UserContextMgr.h"
#include "common/session/UserInfoMgr.h"
#include "metastore/ProxyMgr.h"
#include "platform/dui/Menu.h"
#include "platform/text/Text.h"
#include "zivra/controls/NoticeFrame.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/controls/SaveToMyFileDialogNotify.h"
#include "zivra/controls/SimpleNoticeFrame.h"
#include "zivra/pages/transfers/TransTaskMgr.h"
#include "zivra/shell/MsgFrameRows.h"
#include "zivra/ui_kit/CommonFileDialog.h"
#include "zivra/ui_kit/ErrorConfMgr.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/ShellCommonFileDialog.h"
#include "zivra/ui_kit/TextUtility.h"
#include "zivra/ui_kit/UserConfig.h"

namespace Vessa {

namespace {

const char* const kModule = "MsgFrame";
// The result of addRestTask for which addSaveTask names the task already running instead of
// describing an error.
const int kRestTaskRunning = -9450;
const int kContextMenuEvent = 18;

// A read-update worker and whether it has finished, so that finished ones are joined as new ones
// start and the rest at the page's end.
struct ReadUpdateWorker {
    // Must be joined before the entry is destroyed, since destroying a joinable std::thread ends
    // the program.
    std::thread thread;
    // Shared between the page and the thread, so the flag stays valid whichever of them lets go of
    // it first.
    std::shared_ptr<std::atomic<bool>> done;
};

// The one implementation of the page, created by getInstance. Apart from the threads of
// startReadUpdate, which touch no member of it, its work runs inside the calls that the window
// makes.
class MsgFrameImpl : public MsgFrame {
public:
    MsgFrameImpl(UserContext* userContext, DuiLib::CPaintManagerUI* manager);
    ~MsgFrameImpl() override;

    void initPage() override;
    void executeFunc(const std::wstring& key, DuiLib::TNotifyUI& notification) override;
    void reloadPage() override { loadMetaData(); }
    void refreshToTop() override;

    // Set by getInstance and cleared by the destructor, so that a page can be created again after
    // the old one is deleted.
    static MsgFrameImpl* instance;

private:
    void loadMetaData();
    void updateTotal();
    void startReadUpdate();
    void joinFinishedWorkers(bool all);

    // The message of the row that the sender sits in (its third parent); null when none.
    const MsgNode* rowOf(DuiLib::TNotifyUI& notification);
    // Gives null for message types that have no sharer or team space to act through; callers have
    // to check.
    UserContext* ownerContext(const MsgNode& message);
    HWND mainWindow() { return paintManager->GetPaintWindow(); }

    void onNextPage(DuiLib::TNotifyUI& notification);
    void onDelete(DuiLib::TNotifyUI& notification);
    void onMore(DuiLib::TNotifyUI& notification);
    void onMoreMenuAdded(DuiLib::TNotifyUI& notification);
    void onMoreMenuItemClick(DuiLib::TNotifyUI& notification);
    void onDownload(DuiLib::TNotifyUI& notification);
    void onSaveToMyFiles(DuiLib::TNotifyUI& notification);
    void onView(DuiLib::TNotifyUI& notification);

    bool existsInTargetFolder(const FILE_DIR_INFO& item, int64_t target);
    void addSaveTask(UserContext* source, const std::list<int64_t>& ids, int64_t destOwner,
                     int64_t destFolder, const std::string& type);
    bool isTeamSpaceMember(int64_t teamSpaceId);

    // Not owned. The read-update threads hold a copy of this pointer, so the context must live
    // until the destructor has joined them.
    UserContext* context;
    // The key is the control's name after "msgFrame_", an underscore and the notification type,
    // such as "delete_click".
    std::map<std::wstring, std::function<void(DuiLib::TNotifyUI&)>> handlers;
    DuiLib::CPaintManagerUI* paintManager;
    // Null until initPage has found a control that really is a list; the load and refresh methods
    // return at once while it is null.
    DuiLib::CListUI* listView = nullptr;
    PageParam page;
    // The number of messages on the server as getMsg last reported it, not the number of rows
    // loaded.
    int64_t total = 0;
    int pageLimit = 100;
    std::unique_ptr<NoticeMgr> notices;
    // Set by onNextPage so that the next load keeps the offset and adds to the rows; a load that
    // succeeds clears it.
    bool appendNext = false;
    // True while the folder chooser is up. The chooser runs its own message loop, so another
    // download click can arrive before the first handler has returned.
    bool chooserOpen = false;
    std::list<ReadUpdateWorker> readUpdateWorkers;
    // The unread ids already handed to a worker since the list last started at its first page:
    // an appending load sends only the new ones, instead of every earlier page's again (each one
    // a server request). A load of the first page forgets them, so that one whose update failed
    // is sent again.
    std::set<int64_t> readRequested;
};

MsgFrameImpl* MsgFrameImpl::instance = nullptr;

MsgFrameImpl::MsgFrameImpl(UserContext* userContext, DuiLib::CPaintManagerUI* manager)
    : context(userContext),
      paintManager(manager),
      notices(new NoticeMgr(manager->GetPaintWindow(), nullptr)) {
    using Handler = void (MsgFrameImpl::*)(DuiLib::TNotifyUI&);
    // The window cuts "msgFrame_" off the sender's name before it calls executeFunc, so a click on
    // "msgFrame_more" arrives here as "more_click".
    const std::pair<const wchar_t*, Handler> table[] = {
        {L"download_click", &MsgFrameImpl::onDownload},
        {L"savetomyfile_click", &MsgFrameImpl::onSaveToMyFiles},
        {L"delete_click", &MsgFrameImpl::onDelete},
        {L"view_click", &MsgFrameImpl::onView},
        {L"listView_nextPage", &MsgFrameImpl::onNextPage},
        {L"more_click", &MsgFrameImpl::onMore},
        {L"more_menuadded", &MsgFrameImpl::onMoreMenuAdded},
        {L"more_menuitemclick", &MsgFrameImpl::onMoreMenuItemClick},
    };
    for (const auto& entry : table) {
        // Copied out of the table because the lambda outlives it: the table is gone when the
        // constructor ends.
        Handler handler = entry.second;
        handlers[entry.first] = [this, handler](DuiLib::TNotifyUI& notification) {
            (this->*handler)(notification);
        };
    }
    handlers[L"refresh_click"] = [this](DuiLib::TNotifyUI&) { refreshToTop(); };
}

MsgFrameImpl::~MsgFrameImpl() {
    // Waits for all threads, including any that are still sending updates, so deleting the page
    // can take as long as their remaining requests.
    joinFinishedWorkers(true);
    if (instance == this) instance = nullptr;
}

// Starts the page over each time the message centre is opened: finds the list, reads the page size
// again, so that a changed setting takes effect, and loads the first page.
void MsgFrameImpl::initPage() {
    listView = static_cast<DuiLib::CListUI*>(paintManager->FindControl(L"msgFrame_listView"));
    // The static_cast above checks nothing, so the control is asked whether it is a list; one of
    // another class is treated as missing.
    if (listView != nullptr && listView->GetInterface(L"List") == nullptr) listView = nullptr;
    pageLimit = getUserConfigValue<int>(L"SETTINGS", L"PageLimit", 100);
    page.offset = 0;
    page.limit = pageLimit;
    total = 0;
    appendNext = false;
    loadMetaData();
}

void MsgFrameImpl::executeFunc(const std::wstring& key, DuiLib::TNotifyUI& notification) {
    auto handler = handlers.find(key);
    // Keys without a handler are dropped silently, so a control in the layout may send
    // notifications that the page does not use.
    if (handler == handlers.end()) return;
    CLogAssist::WriteLog("Vessa::MsgFrameImpl::executeFunc", __LINE__, kModule, 500, 0, "executeFunc %s",
                         wstringToAnsi(key).c_str());
    handler->second(notification);
}

void MsgFrameImpl::refreshToTop() {
    if (listView == nullptr) return;
    loadMetaData();
    listView->HomeUp();
}

// Loads the page at the current offset. The old rows are removed only after the fetch has
// succeeded, so a failed one leaves the list on screen as it was.
void MsgFrameImpl::loadMetaData() {
    if (listView == nullptr) return;
    listView->SetFocus();
    // Outside of paging, a load goes back to the start, so a refresh or a deletion made after
    // scrolling through several pages shows the first page again.
    if (!appendNext) page.offset = 0;
    ProxyMgr* proxy = ProxyMgr::getInstance(context);
    if (proxy == nullptr) return;
    std::list<MsgNode> messages;
    if (proxy->getMsg(page, messages, total, 0) != 0) return;
    updateTotal();
    appendNext = false;
    if (page.offset == 0) readRequested.clear();
    if (listView->GetCount() > 0 && page.offset == 0) listView->RemoveAll();
    MessageRowBuilder rows;
    for (const MsgNode& message : messages) {
        DuiLib::CControlUI* row = rows.build(paintManager, message);
        if (row == nullptr) continue;
        // Once added, the row belongs to the list, which frees it in RemoveAll; a row that the
        // list refuses is still ours and is deleted here.
        if (!listView->Add(row)) {
            CLogAssist::WriteLog("Vessa::MsgFrameImpl::loadMetaData", __LINE__, kModule, 300, -1, "%s",
                                 "add node failed.");
            delete row;
        }
    }
    // Has to follow the loop above, because it gathers the ids from the rows in the list.
    startReadUpdate();
}

void MsgFrameImpl::updateTotal() {
    if (listView == nullptr) return;
    const int64_t t = total;
    auto* label = static_cast<DuiLib::CLabelUI*>(paintManager->FindControl(L"msgFrame_msgTotal"));
    // The width is worked out from the minimum width and not from the present one, so repeated
    // calls do not add the 10 again and again.
    if (label != nullptr) label->SetFixedWidth(label->GetMinWidth() + (t > 99 ? 10 : 0));
    if (auto* tab = static_cast<DuiLib::CTabLayoutUI*>(paintManager->FindControl(L"msgFrame_Tab"))) {
        // The tab shows its first page while there are messages and its second when there are
        // none.
        if (tab->GetInterface(L"TabLayout") != nullptr) tab->SelectItem(t > 0 ? 0 : 1);
    }
    if (label == nullptr) return;
    // 99 is shown as "99", and 100 and above as "99+"; the extra width above makes room for the
    // plus sign.
    const std::wstring count = t > 99 ? L"99+" : std::to_wstring(t);
    const std::wstring word = processLanguage().languageId == 2057 ? L"Messages" : L"\u6d88\u606f";
    const std::wstring text =
        L"{c #000000}{f 12}" + count + L"{/f}{/c} " + L"{c #666666}{f 10}" + word + L"{/f}{/c}";
    label->SetText(text.c_str());
}

// Without the flag it joins only threads that have reported their end, so the window is hardly
// held up; with it, it waits for each one. Erasing gives the next entry, which is why the loop
// steps forward only in the other branch.
void MsgFrameImpl::joinFinishedWorkers(bool all) {
    for (auto worker = readUpdateWorkers.begin(); worker != readUpdateWorkers.end();) {
        if (all || worker->done->load()) {
            if (worker->thread.joinable()) worker->thread.join();
            worker = readUpdateWorkers.erase(worker);
        } else {
            ++worker;
        }
    }
}

// Starts one thread for the unread messages not yet handed out. The server requests run there, so
// the window does not wait for them.
void MsgFrameImpl::startReadUpdate() {
    std::vector<int64_t> unread;
    for (int i = 0; i < listView->GetCount(); ++i) {
        // The loop covers the whole list, earlier pages included. insert reports true only for an
        // id that is new to the set: if 1 to 100 were sent with the first page, a second page with
        // 101 to 200 sends just those.
        const MsgNode* message = messageOfRow(listView->GetItemAt(i));
        if (message != nullptr && message->status == MSG_STATUS_UNREAD &&
            readRequested.insert(message->id).second)
            unread.push_back(message->id);
    }
    joinFinishedWorkers(false);
    // Nothing left to mark read: no worker to start.
    if (unread.empty()) return;
    ReadUpdateWorker worker;
    worker.done = std::make_shared<std::atomic<bool>>(false);
    // The thread gets copies of the pointer and the ids and does not capture this, so it shares no
    // member of the page with the window's thread.
    UserContext* owner = context;
    worker.thread = std::thread([owner, unread, done = worker.done] {
        if (ProxyMgr* proxy = ProxyMgr::getInstance(owner)) {
            for (int64_t id : unread) proxy->updateMsg(id, MSG_STATUS_READ);
        }
        // Set as the last step, so that a join made after seeing it waits only for the thread to
        // wind up.
        done->store(true);
    });
    // A std::thread cannot be copied, so the entry is moved into the list.
    readUpdateWorkers.push_back(std::move(worker));
}

// Callers should be done with the result before they reload the list, since loadMetaData removes
// the row it was found through.
const MsgNode* MsgFrameImpl::rowOf(DuiLib::TNotifyUI& notification) {
    DuiLib::CControlUI* control = notification.pSender;
    // The three steps match the depth of the buttons in the row layout; a button nested deeper or
    // less deeply would no longer find its message. The loop stops early where the parents end.
    for (int step = 0; step < 3 && control != nullptr; ++step) control = control->GetParent();
    return control != nullptr ? messageOfRow(control) : nullptr;
}

// A shared item is reached as the user who shared it, and a file in a team space as that team
// space. Other types give null, which makes onDownload and the menu check stop.
UserContext* MsgFrameImpl::ownerContext(const MsgNode& message) {
    UserContextMgr* contexts = UserContextMgr::getInstance();
    if (contexts == nullptr) return nullptr;
    const MsgParams& p = message.params;
    switch (message.type) {
        case MSG_TYPE_SHARE:
            return contexts->createUserContext(context, message.providerId, UserContext_ShareUser,
                                               zplat::utf8ToWide(message.providerName));
        case MSG_TYPE_TEAMSPACE_UPLOAD:
        case MSG_TYPE_NODE_RENAME:
        case MSG_TYPE_NODE_UPDATE:
            return contexts->createUserContext(context, p.teamSpaceId, UserContext_Teamspace,
                                               zplat::utf8ToWide(p.teamSpaceName));
        default:
            return nullptr;
    }
}

void MsgFrameImpl::onNextPage(DuiLib::TNotifyUI& notification) {
    // Stops when the loaded pages reach the total: with 250 messages and a limit of 100, offsets 0
    // and 100 let another page load, and at 200 the sum of 300 ends it.
    if (page.offset + page.limit >= total) return;
    // A page is loaded only once lParam comes within 100 of wParam: with wParam 1000, 899 is too
    // early and 900 will do. Both are made signed first, so a wParam below 100 gives a negative
    // bound instead of wrapping to a huge one.
    if (static_cast<int64_t>(notification.lParam) < static_cast<int64_t>(notification.wParam) - 100) return;
    page.offset += pageLimit;
    appendNext = true;
    loadMetaData();
}

// Reloads whether or not the deletion worked, so the rows again match the server. The id is read
// before that, while the row still exists.
void MsgFrameImpl::onDelete(DuiLib::TNotifyUI& notification) {
    const MsgNode* row = rowOf(notification);
    if (row == nullptr) return;
    ProxyMgr* proxy = ProxyMgr::getInstance(context);
    if (proxy == nullptr || proxy->deleteMsg(row->id) != 0) {
        SimpleNoticeFrame strip(paintManager);
        strip.showNotice(4, L"msg_share_delete_failed");
    }
    loadMetaData();
}

// Turns a plain click into the context menu event, so the button's menu opens on a left click at
// the same point. The menu is enabled just for this one event and switched off again afterwards.
void MsgFrameImpl::onMore(DuiLib::TNotifyUI& notification) {
    DuiLib::CControlUI* more = notification.pSender;
    if (more == nullptr) return;
    more->SetContextMenuUsed(true);
    DuiLib::TEventUI event{};
    event.Type = kContextMenuEvent;
    event.pSender = more;
    event.dwTimestamp = notification.dwTimestamp;
    event.ptMouse = notification.ptMouse;
    event.wParam = notification.wParam;
    event.lParam = notification.lParam;
    more->Event(event);
    more->SetContextMenuUsed(false);
}

// Runs as the menu of a shared item is set up and hides the entries that need the right to
// download. If the rights cannot be read, the entries stay.
void MsgFrameImpl::onMoreMenuAdded(DuiLib::TNotifyUI& notification) {
    auto* menu = reinterpret_cast<DuiLib::CMenuWnd*>(notification.wParam);
    const MsgNode* row = rowOf(notification);
    if (menu == nullptr || row == nullptr || row->type != MSG_TYPE_SHARE) return;
    UserContext* owner = ownerContext(*row);
    if (owner == nullptr || owner->getPathMgr() == nullptr || owner->getSyncFileSystemMgr() == nullptr)
        return;
    Path path = owner->getPathMgr()->makePath();
    path.id = row->params.nodeId;
    File_Permissions permissions = static_cast<File_Permissions>(0);
    // The rights asked for are those of the current user, although the query goes through the
    // sharer's context.
    const int64_t self = context->id.id;
    if (owner->getSyncFileSystemMgr()->getFilePermissions(path, self, permissions) == 0 &&
        (permissions & FP_download) == 0) {
        // Entries 0 and 1 are download and save, as numbered in onMoreMenuItemClick; view stays,
        // whatever the rights.
        menu->hiddenMenuItemById(0);
        menu->hiddenMenuItemById(1);
    }
}

// The notification is passed on unchanged, so the called handler finds the same row from the same
// sender.
void MsgFrameImpl::onMoreMenuItemClick(DuiLib::TNotifyUI& notification) {
    switch (notification.lParam) {
        case 0:
            onDownload(notification);
            break;
        case 1:
            onSaveToMyFiles(notification);
            break;
        case 2:
            onView(notification);
            break;
        default:
            break;
    }
}

// Builds the item from the message alone. Its size is not filled in from the message, so
// onDownload asks the server for it.
FILE_DIR_INFO itemOf(const MsgNode& message) {
    FILE_DIR_INFO item;
    item.id = message.params.nodeId;
    item.name = zplat::utf8ToWide(message.params.nodeName);
    item.type = message.params.nodeType;
    return item;
}

// Settles the target folder, checks the name against it and starts the transfer. Item and owner
// are taken from the row before the chooser opens, because the list may be reloaded while it is
// up.
void MsgFrameImpl::onDownload(DuiLib::TNotifyUI& notification) {
    const MsgNode* row = rowOf(notification);
    if (row == nullptr || chooserOpen) return;
    FILE_DIR_INFO item = itemOf(*row);
    UserContext* owner = ownerContext(*row);
    if (owner == nullptr) return;
    if (owner->getPathMgr() != nullptr && owner->getSyncFileSystemMgr() != nullptr) {
        Path path = owner->getPathMgr()->makePath();
        path.id = item.id;
        FILE_DIR_INFO fetched;
        owner->getSyncFileSystemMgr()->getProperty(path, fetched, item.type == 1 ? 1 : 3);
        item.size = fetched.size;
    }
    std::wstring target = getUserConfigValue<std::wstring>(L"SETTINGS", L"DownloadPath", L"");
    // A stored download path is used without asking. When there is none, the user picks a folder
    // for this download, and the choice is not stored.
    if (target.empty()) {
        ShellFileDialogParam param;
        param.mode = 2;
        param.owner = mainWindow();
        param.title = processLanguage().getCommonText(L"comment_download_title");
        ShellCommonFileDialog chooser(&param);
        std::vector<std::wstring> chosen;
        chooserOpen = true;
        const bool answered = chooser.show(chosen);
        chooserOpen = false;
        if (!answered) return;
        // Exactly one existing folder is accepted; anything else brings a notice and no download
        // starts.
        if (chosen.size() != 1 || !isPathExist(chosen.front())) {
            notices->showNotice(0, 3, 1, false, false, false, L"msg_setting_savetile",
                                L"msg_setsyncdir_invalidpath");
            return;
        }
        target = chosen.front();
    }
    // The item's name is the sender's: it must name a child of the chosen folder, never a path
    // that climbs out of it.
    std::wstring joined;
    // Only the result counts here. The joined path is not used further, as startDownload gets the
    // item and the folder separately.
    if (makeSafeLocalPath(owner, target, item.name, joined) != 0) {
        CLogAssist::WriteLog("Vessa::MsgFrameImpl::onDownload", __LINE__, kModule, 300, -9403, "%s",
                             "the item's name cannot be a local name.");
        return;
    }
    if (TransTaskMgr* transfers = TransTaskMgr::getInstance(context, paintManager))
        transfers->startDownload({item}, target, nullptr, false);
}

// Lets the user pick a folder of their own, asks again if the name is already there, and then
// queues a copy from the owner's side to that folder.
void MsgFrameImpl::onSaveToMyFiles(DuiLib::TNotifyUI& notification) {
    const MsgNode* row = rowOf(notification);
    if (row == nullptr) return;
    const FILE_DIR_INFO item = itemOf(*row);
    UserContext* owner = ownerContext(*row);
    LanguageHelper& language = processLanguage();
    const std::wstring save = language.getCommonText(L"comment_save");
    const std::wstring saveTo = language.getCommonText(L"comment_savetovessa");
    std::unique_ptr<CommonFileDialog> picker(
        CommonFileDialog::create(language.getSkinFolder(), mainWindow(), save, saveTo, saveTo, saveTo, saveTo,
                                 L"CommonFileDialogFrame.xml", CommonFileDialogItemPtr()));
    if (!picker) return;
    picker->setOption(1);
    picker->setNotify(new SaveToMyFileDialogNotify(context, language.languageId));
    // The choice comes back through this shared list, which is why it is a reference and is
    // emptied first: an earlier choice would otherwise be taken for the new one.
    CommonFileDialogItemList& chosen = singleChoiceItems();
    chosen.clear();
    if (picker->showModal(receiveSingleChoice, 3) == -1 || chosen.size() != 1) return;
    const CommonFileDialogItemPtr& folder = chosen.front();
    if (!folder || !folder->data) return;
    const int64_t targetId = folder->data->id;
    if (existsInTargetFolder(item, targetId)) {
        std::unique_ptr<NoticeFrame> ask(new NoticeFrame(mainWindow(), nullptr, false));
        NoticeInfo info;
        info.type = kNoticeWarning;
        info.titleKey = L"msg_savefile_copymove_title_key";
        info.textKey = L"msg_savefile_copymove_text_key";
        ask->show(kButtonsOkCancel, info, kShowModal, false, false);
        ask.reset();
        // The answer is static, so it can still be read after the notice has been destroyed.
        // Declining leaves both the folder and the task queue untouched.
        if (!NoticeFrame::answer_) return;
    }
    if (owner != nullptr) addSaveTask(owner, {item.id}, context->id.id, targetId, "save");
}

// Compares names exactly, including case. When the folder cannot be listed the answer is false, so
// the save goes on without a question.
bool MsgFrameImpl::existsInTargetFolder(const FILE_DIR_INFO& item, int64_t target) {
    ProxyMgr* proxy = ProxyMgr::getInstance(context);
    if (proxy == nullptr || context->getPathMgr() == nullptr) return false;
    Path path = context->getPathMgr()->makePath();
    path.id = target;
    std::list<FILE_DIR_INFO> items;
    proxy->listFolder(context, path, items);
    for (const FILE_DIR_INFO& listed : items) {
        if (listed.name == item.name) return true;
    }
    return false;
}

// Queues the copy under the source's user id and reports a refusal in the notice strip. A result
// of 0 shows nothing.
void MsgFrameImpl::addSaveTask(UserContext* source, const std::list<int64_t>& ids, int64_t destOwner,
                               int64_t destFolder, const std::string& type) {
    RestTaskMgr* tasks = source->getRestTaskMgr();
    UserInfoMgr* userInfo = source->getUserInfoMgr();
    if (tasks == nullptr || userInfo == nullptr) return;
    const int result =
        tasks->addRestTask(userInfo->getCloudUserId(), -1, ids, destOwner, destFolder, type, true);
    if (result == 0) return;
    SimpleNoticeFrame strip(paintManager);
    if (result == kRestTaskRunning) {
        // This notice names the type of the task that is in the way, the other one the type that
        // was asked for.
        strip.showNotice(4, L"msg_resttask_doing", lookupMsgDesc(ansiToWString(tasks->getLastType())));
    } else {
        const std::wstring description = ErrorConfMgr::getInstance() != nullptr
                                             ? ErrorConfMgr::getInstance()->getDescription(result)
                                             : L"";
        strip.showNotice(4, L"msg_resttask_error", lookupMsgDesc(ansiToWString(type)), description);
    }
}

// A list that cannot be fetched counts as not being a member, so onView then shows its failure
// notice.
bool MsgFrameImpl::isTeamSpaceMember(int64_t teamSpaceId) {
    TeamspaceResMgr* spaces = context->getTeamspaceResMgr();
    if (spaces == nullptr) return false;
    std::list<TeamspaceMembership> memberships;
    int64_t count = 0;
    if (spaces->listTeamspacesByUser(memberships, count, context->id.id, 0, 100, "teamRole", "ASC") != 0)
        return false;
    for (const TeamspaceMembership& membership : memberships) {
        if (membership.teamspace.id == teamSpaceId) return true;
    }
    return false;
}

// Opens nothing itself except an announcement, which goes to the browser; for the other types it
// posts a NotifyMsg with the ids and names that the target page needs.
void MsgFrameImpl::onView(DuiLib::TNotifyUI& notification) {
    const MsgNode* row = rowOf(notification);
    if (row == nullptr) return;
    const MsgNode& message = (*row);
    const MsgParams& p = message.params;
    // The message can outlast the membership, so that is checked now, before any jump to the team
    // space.
    if (message.type == MSG_TYPE_TEAMSPACE_ADD_MEMBER && !isTeamSpaceMember(p.teamSpaceId)) {
        NoticeMgr failure(mainWindow(), nullptr);
        failure.showNotice(0, 4, 1, false, false, false, L"msg_teamSpace_viewfailed",
                           L"msg_teamSpace_cannotview");
        return;
    }
    NotifyMgr* notify = context->getNotifyMgr();
    // Without a notifier the request is dropped and the click has no effect.
    const auto post = [notify](const NotifyMsg& msg) {
        if (notify != nullptr) notify->notify(msg);
    };
    switch (message.type) {
        case MSG_TYPE_SHARE:
            post(NotifyMsg(224, std::to_wstring(message.providerId), std::to_wstring(p.nodeId)));
            return;
        case MSG_TYPE_TEAMSPACE_ADD_MEMBER:
            post(NotifyMsg(225, std::to_wstring(p.teamSpaceId), zplat::utf8ToWide(p.teamSpaceName)));
            return;
        case MSG_TYPE_TEAMSPACE_UPLOAD:
        case MSG_TYPE_NODE_RENAME:
        case MSG_TYPE_NODE_UPDATE:
            // The parent folder's id goes along, so the receiver can open the folder that holds
            // the item. The arguments are told apart by position, so their order must stay as the
            // receiver reads it.
            post(NotifyMsg(226, std::to_wstring(p.teamSpaceId), zplat::utf8ToWide(p.nodeName),
                           std::to_wstring(p.parentId), zplat::utf8ToWide(p.teamSpaceName)));
            return;
        case MSG_TYPE_SYSTEM: {
            std::unique_ptr<ConfigureMgr> settings(ConfigureMgr::create(nullptr, L""));
            if (!settings || settings->getConfigure() == nullptr) return;
            // The browser gets the user's login key appended to this address; neither is logged.
            const std::wstring address = serverPageRoot(*settings->getConfigure()) +
                                         L"announcement?announcementId=" + std::to_wstring(p.announcementId);
            if (UserInfoMgr* userInfo = context->getUserInfoMgr()) userInfo->OpenIE(address, 2);
            return;
        }
        default:
            return;
    }
}

}  // namespace

// The arguments count only for the call that creates the page; later calls return that page and
// ignore them until it has been deleted.
MsgFrame* MsgFrame::getInstance(UserContext* userContext, DuiLib::CPaintManagerUI* paintManager) {
    if (MsgFrameImpl::instance == nullptr)
        MsgFrameImpl::instance = new MsgFrameImpl(userContext, paintManager);
    return MsgFrameImpl::instance;
}

}  // namespace Vessa
