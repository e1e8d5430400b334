#include "mailplug/MailplugFrame.h"

#include <algorithm>
#include <set>

#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "filemenu/shared/NoticeFrame.h"
#include "filemenu/shared/PluginUtility.h"
#include "mailplug/AddinState.h"
#include "mailplug/MailplugThriftClient.h"
#include "platform/clock/Clock.h"
#include "platform/dui/DialogBuilder.h"
#include "platform/dui/Label.h"
#include "platform/dui/List.h"
#include "platform/knownfolders/KnownFolders.h"
#include "platform/messages/Messages.h"
#include "platform/messages/Window.h"
#include "zivra/controls/SkinConfMgr.h"
#include "zivra/ui_kit/ErrorConfMgr.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/TextUtility.h"

namespace VessaMailplug {

const wchar_t kUploadFolderName[] = L"Outlook Attachements";

namespace {

const wchar_t kListName[] = L"transTask_ListView";
const wchar_t kIconName[] = L"transTask_item_icon";
const wchar_t kNameName[] = L"transTask_item_name";
const wchar_t kSizeName[] = L"transTask_item_size";
const wchar_t kTypeName[] = L"transTask_item_type";
const wchar_t kStatusName[] = L"transTask_item_status_describe";
const wchar_t kPauseName[] = L"transTask_item_pause";
const wchar_t kResumeName[] = L"transTask_item_resume";
const wchar_t kDeleteName[] = L"transTask_item_delete";
// The skin folders are skin\<language>\Outlook\, the shared pictures skin\Image\.
const wchar_t kUploadIcon[] = L"..\\..\\Image\\ic_oper_transfer_upload.png";

std::wstring commonText(const wchar_t* key) { return Vessa::processLanguage().getCommonText(key); }

DuiLib::CControlUI* child(DuiLib::CControlUI* row, const wchar_t* name) {
    auto* container = static_cast<DuiLib::CContainerUI*>(row->GetInterface(L"Container"));
    return container != nullptr ? container->FindSubControl(name) : nullptr;
}

// A status text in the window's grey.
std::wstring grey(const std::wstring& text) { return L"{c #666666}{f 12}" + text + L"{/f}{/c}"; }

// outlook.db of the signed-in user: LocalAppData\Zivra\UserData\<id>\<id>\.
std::wstring tablePath(int64_t userId) {
    const std::wstring id = std::to_wstring(userId);
    return plugin::getLocalAppDataPath() + L"\\Zivra\\UserData\\" + id + L"\\" + id + L"\\outlook.db";
}

}  // namespace

MailplugFrame::MailplugFrame(std::wstring mailKey, LinksWriter writer)
    : mailKey_(std::move(mailKey)), writer_(std::move(writer)), skinFolder_(skinFolderFor(outlookLanguageId)) {}

MailplugFrame::~MailplugFrame() = default;

std::wstring MailplugFrame::skinFolderFor(int languageId) {
    return plugin::getInstallPath() + (languageId == 2052 ? L"skin\\ch\\" : L"skin\\en\\") + L"Outlook\\";
}

// ---- what the add-in calls ----

int MailplugFrame::addFiles(const std::vector<std::wstring>& paths) {
    std::lock_guard<std::mutex> guard(lock_);
    queue_.insert(queue_.end(), paths.begin(), paths.end());
    allLinked_ = false;
    return 0;
}

bool MailplugFrame::isAllLinked() {
    std::lock_guard<std::mutex> guard(lock_);
    return allLinked_;
}

void MailplugFrame::cancelPendingUploads() {
    {
        // Nothing of the mail is pending any more: files not yet uploaded go too, and the close
        // that follows a confirmed Send does not ask a second time.
        std::lock_guard<std::mutex> guard(lock_);
        queue_.clear();
        allLinked_ = true;
    }
    if (table_) {
        OutlookNodes pending;
        table_->getUnShareLinkNodes(mailKey_, pending);
        for (const auto& node : pending) MailplugThriftClient::create()->delTask(node->groupId);
        table_->deleteNodes(mailKey_);
    }
    if (auto* list = static_cast<DuiLib::CListUI*>(m_PaintManager.FindControl(kListName))) list->RemoveAll();
}

// ---- texts ----

std::wstring MailplugFrame::formatSize(int64_t bytes) {
    // The shared size text; a negative count (which no task should report) stays a number of
    // bytes, as every count below 1024 is.
    return bytes < 0 ? std::to_wstring(bytes) + L" B" : Vessa::formatFileSize(bytes);
}

// ---- the window ----

LPCTSTR MailplugFrame::GetWindowClassName() const { return L"MailplugFrame"; }

DuiLib::CDuiString MailplugFrame::GetSkinFolder() { return skinFolder_.c_str(); }

DuiLib::CDuiString MailplugFrame::GetSkinFile() { return L"Mailplug.xml"; }

LRESULT MailplugFrame::OnNcHitTest(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    bHandled = TRUE;
    return HTCLIENT;
}

DuiLib::CControlUI* MailplugFrame::CreateControl(LPCTSTR pstrClass) {
    if (pstrClass != nullptr && std::wstring(pstrClass) == L"TransTaskListContainerElement")
        return new UITransTaskElement();
    return nullptr;
}

void MailplugFrame::InitWindow() {
    hwnd_ = GetHWND();
    if (GetParent(hwnd_) != nullptr) {
        RECT rect{};
        GetWindowRect(hwnd_, &rect);
        SetWindowPos(hwnd_, nullptr, 1, 1, rect.right - rect.left, rect.bottom - rect.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    const int64_t userId = MailplugThriftClient::create()->getCurrentUserId();
    if (userId <= 0) return;  // nobody to upload for: an empty list for the window's whole life
    table_.reset(new OutlookTable(tablePath(userId)));
    // A mail with no row waiting (a new one) has nothing pending from the start, so Send and
    // Close do not ask about uploads that do not exist; a mail opened again with rows waits for
    // its first cycle.
    OutlookNodes pending;
    if (table_->getUnShareLinkNodes(mailKey_, pending) == resultcode::kNoSuchRecord) {
        std::lock_guard<std::mutex> guard(lock_);
        if (queue_.empty()) allLinked_ = true;
    }
    const int64_t firstCycleAt = zplat::clockNowMs() + kCycleMs;
    worker_ = std::thread([this, firstCycleAt] { workerLoop(firstCycleAt); });
}

LRESULT MailplugFrame::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == kRefreshMessage) {
        refreshList();
        return 0;
    }
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void MailplugFrame::OnFinalMessage(HWND hWnd) {
    stop_ = true;
    if (worker_.joinable()) worker_.join();
    WindowImplBase::OnFinalMessage(hWnd);
    delete this;
}

// ---- the worker ----

void MailplugFrame::workerLoop(int64_t firstCycleAt) {
    try {
        // Each sleep ends a cycle's length after the end of the one before (the first after the
        // window started); the next end is fixed before the refresh is posted.
        int64_t next = firstCycleAt;
        for (;;) {
            const int64_t left = next - zplat::clockNowMs();
            if (zplat::clockSleepUnless(zplat::ClockDuration(left > 0 ? left : 0), [this] { return stop_.load(); }))
                break;
            const bool ran = runCycle();
            next = zplat::clockNowMs() + kCycleMs;
            if (ran && IsWindow(hwnd_)) PostMessageW(hwnd_, kRefreshMessage, 0, 0);
        }
    } catch (...) {
        // The window stops updating; the mail program must not see the failure.
    }
}

bool MailplugFrame::runCycle() {
    std::list<std::wstring> files;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (allLinked_) return false;
        files.swap(queue_);
    }
    std::vector<std::wstring> failed;
    if (!files.empty()) {
        const int64_t folder = MailplugThriftClient::create()->createFolderNoSync(0, kUploadFolderName);
        auto client = MailplugThriftClient::create();
        while (folder >= 0 && !files.empty()) {
            const std::wstring path = files.front();
            const std::wstring group = plugin::createGuid();
            if (table_->addNode(st_OutlookNode{mailKey_, group, path, std::wstring()}) != 0) break;
            files.pop_front();
            if (client->uploadOutlook(path, folder, group) != 0) {
                // Refused: the row would never get a link.
                table_->deleteNode(group);
                failed.push_back(fileNameOfPath(path));
            }
        }
    }

    OutlookNodes pending;
    const int pendingRead = table_->getUnShareLinkNodes(mailKey_, pending);
    std::vector<VessaThriftService::TransTask_RootNode> tasks;
    int taskResult = 0;
    if (!pending.empty()) {
        std::vector<std::wstring> groups;
        for (const auto& node : pending) groups.push_back(node->groupId);
        taskResult = MailplugThriftClient::create()->getTask(groups, tasks);
    }
    OutlookNodes linked;
    table_->getShareLinkedNodes(mailKey_, linked);

    // A row linked since it was read as pending no longer keeps the mail waiting: the cycle that
    // hands the last link to the mail also ends the polling. A pending row whose group the client
    // has not known for the grace time (its upload ended without a link, or the client lost it)
    // would keep the mail waiting for ever; before that the link may still be on its way.
    std::set<std::wstring> linkedGroups;
    for (const auto& node : linked) linkedGroups.insert(node->groupId);
    std::set<std::wstring> known(linkedGroups);
    for (const auto& task : tasks) known.insert(utf8ToWString(task.group));
    // The list shows only the uploads still waiting for their link: one linked meanwhile is not
    // listed, or it would stay there once the polling stops.
    tasks.erase(std::remove_if(tasks.begin(), tasks.end(),
                               [&](const VessaThriftService::TransTask_RootNode& task) {
                                   return linkedGroups.count(utf8ToWString(task.group)) != 0;
                               }),
                tasks.end());
    const int64_t now = zplat::clockNowMs();
    std::map<std::wstring, int64_t> unknown;
    size_t stillPending = 0;
    for (const auto& node : pending) {
        if (linkedGroups.count(node->groupId) != 0) continue;
        if (taskResult == 0 && known.count(node->groupId) == 0) {
            const auto seen = unknownSince_.find(node->groupId);
            const int64_t since = seen != unknownSince_.end() ? seen->second : now;
            if (now - since >= kLinkGraceMs && table_->deleteNode(node->groupId) == 0) {
                failed.push_back(fileNameOfPath(node->localpath));
                continue;
            }
            unknown.emplace(node->groupId, since);
        }
        ++stillPending;
    }
    // A cycle that could not ask the client keeps the times it had.
    if (taskResult == 0) unknownSince_.swap(unknown);

    MailLinks links;
    for (const auto& node : linked) links.emplace_back(node->localpath, node->shareLink);
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Files that could not become rows this cycle go first, before any added since.
        queue_.splice(queue_.begin(), files);
        tasks_.swap(tasks);
        links_.swap(links);
        failedNames_.insert(failedNames_.end(), failed.begin(), failed.end());
        snapshotReady_ = true;
        const bool readOk = pendingRead == 0 || pendingRead == resultcode::kNoSuchRecord;
        if (readOk && stillPending == 0 && queue_.empty()) allLinked_ = true;
    }
    return true;
}

// ---- the list ----

void MailplugFrame::refreshList() {
    std::vector<VessaThriftService::TransTask_RootNode> tasks;
    MailLinks links;
    std::vector<std::wstring> failed;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!snapshotReady_) return;
        snapshotReady_ = false;
        tasks.swap(tasks_);
        links.swap(links_);
        failed.swap(failedNames_);
    }
    if (!failed.empty()) showUploadFailures(failed);
    auto* list = static_cast<DuiLib::CListUI*>(m_PaintManager.FindControl(kListName));
    if (list == nullptr) return;
    list->RemoveAll();
    int index = 0;
    for (const auto& task : tasks) {
        DuiLib::CDialogBuilder builder;
        DuiLib::CControlUI* built =
            builder.Create((skinFolder_ + L"MailplugListItem.xml").c_str(), nullptr, this, &m_PaintManager);
        auto* row = dynamic_cast<UITransTaskElement*>(built);
        if (row == nullptr || child(row, kIconName) == nullptr || child(row, kNameName) == nullptr ||
            child(row, kSizeName) == nullptr) {
            delete built;
            return;  // the links wait for a refresh with rows that can be built
        }
        row->groupId = utf8ToWString(task.group);
        row->name = utf8ToWString(task.name);
        row->fileType = task.fileType;
        row->status = task.status;
        row->totalSize = task.size;
        row->transferredSize = task.transedSize;
        row->errorCode = task.errorCode;
        child(row, kIconName)->SetBkImage(Vessa::SkinConfMgr::getInstance()->getSmallIconByExt(1, row->name, 0).c_str());
        child(row, kNameName)->SetText(row->name.c_str());
        child(row, kSizeName)->SetText(
            (formatSize(row->transferredSize) + L" / " + formatSize(row->totalSize)).c_str());
        updateRowStatus(row);
        updateRowButtons(row);
        list->AddAt(row, index++);
    }
    if (writer_) writer_(links);
}

void MailplugFrame::updateRowStatus(UITransTaskElement* row) {
    int percent = 0;
    if (row->totalSize != 0) {
        percent = static_cast<int>(static_cast<float>(row->transferredSize) / static_cast<float>(row->totalSize) *
                                   100.0f);
        if (percent >= 0 && percent <= 100) row->setProgress(static_cast<uint8_t>(percent));
    } else {
        row->setProgress(0);
    }
    auto* label = static_cast<DuiLib::CLabelUI*>(child(row, kStatusName));
    if (DuiLib::CControlUI* type = child(row, kTypeName)) type->SetBkImage(kUploadIcon);
    if (label == nullptr) return;
    label->SetShowHtml(true);
    switch (row->status) {
        case kWaiting:
            label->SetText(grey(commonText(L"transtask_status_upload_waiting")).c_str());
            break;
        case kUploading:
            label->SetText((L"{c #000000}{f 12}" + commonText(L"transtask_status_uploading") +
                            L"{/f}{/c}{c #008be8}{f 12} " + std::to_wstring(percent) + L"%{/f}{/c}")
                               .c_str());
            break;
        case kUploaded:
            label->SetText(commonText(L"transtask_status_uploaded").c_str());
            break;
        case kPaused:
            label->SetText(grey(commonText(L"transtask_status_upload_paused")).c_str());
            break;
        case kFailed:
            showFailedStatus(row);
            break;
        default:
            break;
    }
}

void MailplugFrame::showFailedStatus(UITransTaskElement* row) {
    DuiLib::CControlUI* label = child(row, kStatusName);
    if (label == nullptr) return;
    label->SetEnabled(true);
    label->SetText((L"{c #666666}{f 12}" + commonText(L"transtask_status_uploaded") + L" - {/f}{/c}{c #FF6B21}{f 12}" +
                    commonText(L"transtask_status_failed") + L"{/f}{/c}")
                       .c_str());
    label->SetToolTip(Vessa::ErrorConfMgr::getInstance()->getDescription(row->errorCode).c_str());
}

void MailplugFrame::updateRowButtons(UITransTaskElement* row) {
    DuiLib::CControlUI* resume = child(row, kResumeName);
    DuiLib::CControlUI* pause = child(row, kPauseName);
    DuiLib::CControlUI* label = child(row, kStatusName);
    if (resume == nullptr || pause == nullptr || label == nullptr) return;
    if ((row->status & kFailed) != 0) {
        label->SetMouseEnabled(true);
        pause->SetVisible(false);
        resume->SetVisible(true);
    } else if (row->status == kWaiting || row->status == kUploaded || row->status == kPaused) {
        label->SetMouseEnabled(false);
        resume->SetVisible(true);
        resume->SetToolTip(commonText(L"comment_startupload").c_str());
        pause->SetVisible(false);
    }
}

UITransTaskElement* MailplugFrame::rowOf(DuiLib::CControlUI* control) {
    for (; control != nullptr; control = control->GetParent()) {
        if (auto* row = dynamic_cast<UITransTaskElement*>(control)) return row;
    }
    return nullptr;
}

void MailplugFrame::Notify(DuiLib::TNotifyUI& msg) {
    if (msg.sType != L"click" || msg.pSender == nullptr) return;
    const std::wstring sender = msg.pSender->GetName().str();
    UITransTaskElement* row = rowOf(msg.pSender);
    if (row == nullptr) return;
    if (sender == kPauseName) {
        if (MailplugThriftClient::create()->pauseTask(row->groupId) == 0) {
            row->status = kPaused;
            updateRowStatus(row);
            updateRowButtons(row);
        }
    } else if (sender == kResumeName) {
        if (MailplugThriftClient::create()->resumeTask(row->groupId) == 0) {
            row->status = kWaiting;
            updateRowStatus(row);
            updateRowButtons(row);
        }
    } else if (sender == kDeleteName) {
        MailplugThriftClient::create()->delTask(row->groupId);
        if (table_) table_->deleteNode(row->groupId);
        if (auto* list = static_cast<DuiLib::CListUI*>(m_PaintManager.FindControl(kListName))) list->Remove(row);
    } else if (sender == kStatusName) {
        showErrorNotice(row->errorCode);
    }
}

void MailplugFrame::showErrorNotice(int errorCode) {
    if (errorCode == 0) return;
    Vessa::ErrorConfMgr* errors = Vessa::ErrorConfMgr::getInstance();
    const std::wstring description = errors->getDescription(errorCode);
    const std::wstring advice = errors->getAdvice(errorCode);
    Vessa::NoticeImpl* notice = Vessa::NoticeFrame::getInstance(nullptr);
    if (!advice.empty()) {
        notice->show(0, 3, L"Vessa", L"msg_error", {errorCode, description, advice});
    } else {
        // The file-manager menu shows the same text with an advice of its own, so the text takes
        // three values; here the advice is the empty one.
        notice->show(0, 3, L"Vessa", L"msg_error_no_advice", {errorCode, description, std::wstring()});
    }
}

void MailplugFrame::showUploadFailures(const std::vector<std::wstring>& names) {
    std::wstring all;
    for (const std::wstring& name : names) all += (all.empty() ? L"" : L", ") + name;
    Vessa::NoticeFrame::getInstance(nullptr)->show(0, 4, L"Vessa", L"outlook_msg_upload_failed", {all});
}

}  // namespace VessaMailplug
