// The transfer starters: every page queues its uploads and downloads here. The calling (UI)
// thread resolves name clashes and finds where the busy window goes; a detached worker shows the
// busy window while the engine queues the groups, then hands the page their first rows and their
// number for the transfer count.
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "common/foundation/Utility.h"
#include "common/resources/LocalNameCheck.h"
#include "common/session/UserContext.h"
#include "common/session/UserContextMgr.h"
#include "common/transfer/AsyncTaskMgr.h"
#include "platform/fs/FileSystem.h"
#include "platform/shell/Shell.h"
#include "zivra/controls/ListRowRecords.h"
#include "zivra/controls/NoticeFrame.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/pages/transfers/TransTaskLocalFiles.h"
#include "zivra/pages/transfers/TransTaskMgr.h"
#include "zivra/ui_kit/CommonLoadingFrame.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/TextUtility.h"

namespace Vessa {

namespace {

// The control the busy window covers while the groups are queued.
constexpr wchar_t kListViewName[] = L"myFile_listView";
constexpr int kDownloadType = 2;
constexpr int kUploadType = 1;

// Where a worker's busy window goes: over the list's rectangle on the screen, parented to the
// owner window or the main window.
struct BusyPlace {
    bool found = false;
    HWND parent = nullptr;
    RECT rect{};
};

// What the main window handed over. Workers read it under the lock and touch the page only while
// holding it, so that clearing it at shutdown waits for a worker that is still using the page.
struct StarterHost {
    std::mutex lock;
    TransTaskMgr* page = nullptr;
    DuiLib::CPaintManagerUI* paintManager = nullptr;
    HWND mainWindow = nullptr;
};

StarterHost& host() {
    static StarterHost* value = new StarterHost;  // never destroyed: detached workers may outlive main()
    return *value;
}

// Download groups to open when they complete: group id to the file's local path.
struct OpenList {
    std::mutex lock;
    std::map<std::wstring, std::wstring> paths;
};

OpenList& openList() {
    static OpenList* value = new OpenList;
    return *value;
}

// The list's place as the start of this worker read it: the UI thread alone may touch the main
// window's controls, so each start reads it there and hands it to its own worker.
thread_local BusyPlace startedPlace;

BusyPlace readListPlace() {
    BusyPlace place;
    std::lock_guard<std::mutex> guard(host().lock);
    if (host().paintManager == nullptr) return place;
    DuiLib::CControlUI* list = host().paintManager->FindControl(kListViewName);
    if (list == nullptr) return place;
    const RECT pos = list->GetPos();
    POINT topLeft{pos.left, pos.top};
    POINT bottomRight{pos.right, pos.bottom};
    if (host().mainWindow != nullptr) {
        ClientToScreen(host().mainWindow, &topLeft);
        ClientToScreen(host().mainWindow, &bottomRight);
    }
    place.found = true;
    place.rect = RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    return place;
}

// On a worker: the place its start read, parented to the owner window or the main window.
BusyPlace busyPlace(HWND owner) {
    BusyPlace place = startedPlace;
    std::lock_guard<std::mutex> guard(host().lock);
    if (host().page == nullptr) place.found = false;
    place.parent = owner != nullptr ? owner : host().mainWindow;
    return place;
}

// Whether an item of that name is in the folder. A name the local-name check refuses is never
// looked up: the engine refuses it later, and it must not make the question look outside.
bool nameTaken(UserContext* context, const std::wstring& folder, const std::wstring& name) {
    std::wstring joined;
    if (makeSafeLocalPath(context, folder, name, joined) != 0) return false;
    return isPathExist(joined);
}

// The first free "<base> (n)<extension>", n from 2.
std::wstring freeName(UserContext* context, const std::wstring& folder, const std::wstring& name) {
    const size_t dot = name.rfind(L'.');
    const std::wstring base = dot == std::wstring::npos ? name : name.substr(0, dot);
    const std::wstring extension = dot == std::wstring::npos ? std::wstring() : name.substr(dot);
    for (int n = 2;; ++n) {
        const std::wstring candidate = base + L" (" + std::to_wstring(n) + L")" + extension;
        if (!nameTaken(context, folder, candidate)) return candidate;
    }
}

UserContext* signedInContext() {
    UserContextMgr* contexts = UserContextMgr::getInstance();
    return contexts != nullptr ? contexts->getDefaultUserContext() : nullptr;
}

// Shows the busy window over the place while the job runs on the window's own thread; returns
// when the job has ended (the kit runs it without a window when none can be made).
void runBehindBusyWindow(const BusyPlace& place, const std::function<void()>& job) {
    CommonLoadingFrame::createOverRect(processLanguage().getSkinFolder(), place.parent, place.rect, job);
}

// Hands the queued groups' rows and their number to the page when the page is still the one the
// worker started with; the page adds them on the UI thread.
void handRows(TransTaskMgr* manager, const std::list<UITransTaskRootNode>& rows, size_t queued) {
    std::lock_guard<std::mutex> guard(host().lock);
    if (host().page == manager && manager != nullptr)
        manager->addQueuedRows(rows, static_cast<int64_t>(queued));
}

int typeOf(UserContext* context) { return context != nullptr ? static_cast<int>(context->id.type) : 0; }

int64_t ownIdOf(UserContext* context) { return context != nullptr ? context->id.id : 0; }

void rememberToOpen(const std::list<std::shared_ptr<st_AsyncDownloadTaskParamEx>>& queued,
                    const std::wstring& localFolder) {
    std::lock_guard<std::mutex> guard(openList().lock);
    for (const std::shared_ptr<st_AsyncDownloadTaskParamEx>& item : queued) {
        std::wstring path;
        // Only a file is opened, and only under a name that stays inside the folder.
        if (item->fileType == 1 && makeSafeLocalPath(nullptr, localFolder, item->name, path) == 0)
            openList().paths[item->groupId] = path;
    }
}

void forgetToOpen(const std::list<std::shared_ptr<st_AsyncDownloadTaskParamEx>>& queued) {
    std::lock_guard<std::mutex> guard(openList().lock);
    for (const std::shared_ptr<st_AsyncDownloadTaskParamEx>& item : queued)
        openList().paths.erase(item->groupId);
}

}  // namespace

void TransTaskMgr::setStarterHost(TransTaskMgr* page, DuiLib::CPaintManagerUI* mainPaintManager) {
    std::lock_guard<std::mutex> guard(host().lock);
    host().page = page;
    host().paintManager = page != nullptr ? mainPaintManager : nullptr;
    host().mainWindow = host().paintManager != nullptr ? host().paintManager->GetPaintWindow() : nullptr;
}

int TransTaskMgr::startUpload(const std::list<std::wstring>& localPaths, const UIFileNode& targetFolder) {
    if (localPaths.empty()) return 0;
    TransTaskMgr* manager = nullptr;
    {
        std::lock_guard<std::mutex> guard(host().lock);
        manager = host().page;
    }
    const BusyPlace place = readListPlace();
    std::thread([place, manager, localPaths, targetFolder] {
        startedPlace = place;
        uploadThread(manager, localPaths, targetFolder);
    }).detach();
    return 0;
}

int TransTaskMgr::startDownload(const std::list<UIFileNode>& items, const std::wstring& localFolder,
                                HWND owner, bool openAfterDownload) {
    TransTaskMgr* manager = nullptr;
    HWND mainWindow = nullptr;
    {
        std::lock_guard<std::mutex> guard(host().lock);
        manager = host().page;
        mainWindow = host().mainWindow;
    }
    if (manager == nullptr) return -1000;
    const HWND questionParent = owner != nullptr ? owner : mainWindow;

    std::list<UIFileNode> queued;
    bool confirmed = false;
    for (const UIFileNode& item : items) {
        if (!nameTaken(item.userContext, localFolder, item.fileInfo.name)) {
            queued.push_back(item);
            continue;
        }
        if (!confirmed) {
            NoticeMgr question(questionParent, item.userContext);
            NoticeFrame::answer_ = false;
            question.showNotice(1, 2, 1, false, false, false, L"", L"msg_transTask_has_same_folder");
            if (!NoticeFrame::answer_) return 0;
            confirmed = true;
        }
        UIFileNode renamed = item;
        renamed.fileInfo.name = freeName(item.userContext, localFolder, item.fileInfo.name);
        queued.push_back(renamed);
    }
    if (queued.empty()) return 0;
    const BusyPlace place = readListPlace();
    std::thread([place, manager, queued = std::move(queued), localFolder, owner, openAfterDownload] {
        startedPlace = place;
        downloadThread(manager, queued, localFolder, owner, openAfterDownload);
    }).detach();
    return 0;
}

int TransTaskMgr::uploadThread(TransTaskMgr* manager, std::list<std::wstring> localPaths,
                               UIFileNode targetFolder) {
    if (manager == nullptr) return -1;
    const BusyPlace place = busyPlace(nullptr);
    if (!place.found) return -1;

    std::list<std::shared_ptr<st_AsyncUploadTaskParamEx>> items;
    int result = -1;
    runBehindBusyWindow(place, [&] {
        for (const std::wstring& path : localPaths) {
            auto item = std::make_shared<st_AsyncUploadTaskParamEx>();
            item->localPath = path;
            const bool folder = isDirectory(path);
            item->fileType = folder ? 0 : 1;
            item->size = folder ? 0 : static_cast<int64_t>(getFileSize(path));
            item->parentId = targetFolder.fileInfo.id;
            item->groupId = createGuid();
            items.push_back(item);
        }
        if (items.empty()) return;
        UserContext* signedIn = signedInContext();
        AsyncTaskMgr* engine = signedIn != nullptr ? signedIn->getAsyncTaskMgr() : nullptr;
        if (engine == nullptr) return;
        result = engine->uploads(items, kUploadType, ownIdOf(targetFolder.userContext));
    });
    if (result != 0) return -1;
    std::list<UITransTaskRootNode> rows;
    for (const std::shared_ptr<st_AsyncUploadTaskParamEx>& item : items) {
        UITransTaskRootNode row;
        row.groupId = item->groupId;
        row.source = item->localPath;
        row.parent = std::to_wstring(item->parentId);
        const size_t slash = item->localPath.rfind(L'\\');
        row.name = slash == std::wstring::npos ? item->localPath : item->localPath.substr(slash + 1);
        row.type = kUploadType;
        row.fileType = item->fileType;
        row.size = item->size;
        row.status = 1;
        row.userId = ownIdOf(targetFolder.userContext);
        row.userType = typeOf(targetFolder.userContext);
        rows.push_back(row);
    }
    handRows(manager, rows, items.size());
    return 0;
}

int TransTaskMgr::downloadThread(TransTaskMgr* manager, std::list<UIFileNode> items,
                                 const std::wstring& localFolder, HWND owner, bool openAfterDownload) {
    if (manager == nullptr) return -1;
    const BusyPlace place = busyPlace(owner);
    if (!place.found) return -1;

    std::list<std::shared_ptr<st_AsyncDownloadTaskParamEx>> queued;
    int result = -1;
    UserContext* ownerContext = nullptr;
    runBehindBusyWindow(place, [&] {
        for (const UIFileNode& node : items) {
            if (node.userContext == nullptr) continue;
            if (ownerContext == nullptr) ownerContext = node.userContext;
            auto item = std::make_shared<st_AsyncDownloadTaskParamEx>();
            item->id = node.fileInfo.id;
            item->name = node.fileInfo.name;
            item->fileType = node.fileInfo.type;
            item->size = node.fileInfo.type == 1 ? node.fileInfo.size : 0;
            item->localParent = localFolder;
            item->groupId = createGuid();
            queued.push_back(item);
        }
        if (queued.empty()) return;
        UserContext* signedIn = signedInContext();
        AsyncTaskMgr* engine = signedIn != nullptr ? signedIn->getAsyncTaskMgr() : nullptr;
        if (engine == nullptr) return;
        // Listed before the engine has them: a small file can complete before the call returns.
        if (openAfterDownload) rememberToOpen(queued, localFolder);
        result = engine->downloads(queued, kDownloadType, ownIdOf(ownerContext));
        if (result != 0 && openAfterDownload) forgetToOpen(queued);
    });
    if (result != 0) return -1;
    std::list<UITransTaskRootNode> rows;
    for (const std::shared_ptr<st_AsyncDownloadTaskParamEx>& item : queued) {
        UITransTaskRootNode row;
        row.groupId = item->groupId;
        row.source = std::to_wstring(item->id);
        row.parent = localFolder;
        row.name = item->name;
        row.type = kDownloadType;
        row.fileType = item->fileType;
        row.size = item->size;
        row.status = 1;
        row.userId = ownIdOf(ownerContext);
        row.userType = typeOf(ownerContext);
        rows.push_back(row);
    }
    handRows(manager, rows, queued.size());
    return 0;
}

bool TransTaskMgr::openFinishedDownload(const std::wstring& groupId) {
    std::wstring path;
    {
        std::lock_guard<std::mutex> guard(openList().lock);
        auto it = openList().paths.find(groupId);
        if (it == openList().paths.end()) return false;
        path = it->second;
        openList().paths.erase(it);
    }
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
    // Made read-only and opened as one argument; a runnable file is shown in its folder instead.
    return openDownloadedFile(path);
}

}  // namespace Vessa
