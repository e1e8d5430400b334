/*
 * Settles the target folder of one upload in three fields (path, id and kind) and hands them over
 * through the shared OfficeUploadInfo. loadTarget fills path and id from the user's settings,
 * onFolderChosen replaces them with the picked folder, and copyToRecord writes them out just
 * before the window closes with kUpload. The window deletes itself once it is destroyed, so a
 * caller is left with the record and showDialog's return value.
 */
#include "docplug/DocplugUploadPath.h"

#include "common/foundation/Utility.h"
#include "docplug/DocplugSettings.h"
#include "docplug/DocplugThriftClient.h"
#include "filemenu/shared/chooser/MyFileCommonFileDialogThriftNotify.h"
#include "zivra/ui_kit/CommonFileDialog.h"

using namespace VessaDocplug;

namespace {

const wchar_t kShowPath[] = L"OfficeShowUploadPath_showPath";
const wchar_t kLabelName[] = L"OfficeShowUploadPath_label_name";
// The button names are all lower case because OnClick lowers the sender's name before comparing; a
// capital letter here would make a button dead.
const wchar_t kButtonClose[] = L"officeshowuploadpath_button_close";
const wchar_t kButtonUpdatePath[] = L"officeshowuploadpath_button_updatepath";
const wchar_t kButtonUpload[] = L"officeshowuploadpath_button_upload";

constexpr int kChooserFoldersOnly = 1;
constexpr int kChooserOkAndCancel = 8;
constexpr int kChooserCancelled = -1;

}  // namespace

DocplugUploadPath::DocplugUploadPath(const std::wstring& documentPath, HWND owner,
                                     std::shared_ptr<OfficeUploadInfo> info)
    : documentPath_(documentPath), info_(std::move(info)), skinFolder_(skinFolderOf(loadLanguageId(), true)) {
    // WS_VISIBLE is among the creation styles, so the new window is hidden again until showDialog.
    // When Create fails the handle stays null and showDialog answers 0.
    if (Create(owner, loadCommonText(L"comment_upload").c_str(), WS_VISIBLE | WS_OVERLAPPEDWINDOW, WS_EX_TOPMOST) !=
        nullptr) {
        ShowWindow(false);
    }
}

DocplugUploadPath::~DocplugUploadPath() = default;

LPCTSTR DocplugUploadPath::GetWindowClassName() const { return L"DocplugUploadPath"; }

LRESULT DocplugUploadPath::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void DocplugUploadPath::OnFinalMessage(HWND hWnd) {
    WindowImplBase::OnFinalMessage(hWnd);
    // Requires an object made with new; no member may be touched once the window is destroyed.
    delete this;
}

void DocplugUploadPath::InitWindow() {}

DuiLib::CDuiString DocplugUploadPath::GetSkinFolder() { return skinFolder_.c_str(); }

DuiLib::CDuiString DocplugUploadPath::GetSkinFile() { return L"DocplugUploadPath.xml"; }

int DocplugUploadPath::loadTarget() {
    int64_t id = getUserConfigValue(L"SETTINGS", L"OfficeVessaPathId", static_cast<int64_t>(-1));
    if (id > 0) {
        // An unreachable client answers true, so the remembered id stands until it can be asked.
        if (!DocplugThriftClient::getInstance()->checkFileExist(id)) id = -1;
        // Read even when the id was just dropped: a deleted folder 42 leaves folderId_ -1 beside
        // its stored path, which the progress window then finds or creates.
        path_ = getUserConfigValue(L"SETTINGS", L"OfficeVessaPath", std::wstring());
    } else if (id == 0) {
        // 0 is also what a stored id that is no number reads as, so it counts as unknown and the
        // default path stays.
        id = -1;
    }
    folderId_ = id;
    DuiLib::CControlUI* shown = m_PaintManager.FindControl(kShowPath);
    if (shown != nullptr && !path_.empty()) shown->SetText(path_.c_str());
    addinLanguageId = loadLanguageId();
    return 0;
}

int DocplugUploadPath::showDialog() {
    if (GetHWND() == nullptr) return 0;
    if (DuiLib::CControlUI* label = m_PaintManager.FindControl(kLabelName)) {
        label->SetText(loadCommonText(L"comment_upload").c_str());
        label->SetToolTip(documentPath_.c_str());
    }
    CenterWindow();
    return static_cast<int>(ShowModal());
}

void DocplugUploadPath::OnClick(DuiLib::TNotifyUI& msg) {
    const std::wstring name = msg.pSender != nullptr ? toLowerW(msg.pSender->GetName().GetData()) : std::wstring();
    if (name == kButtonClose) {
        Close(kClosed);
    } else if (name == kButtonUpload) {
        copyToRecord();
        Close(kUpload);
    } else if (name == kButtonUpdatePath) {
        chooseFolder();
    }
}

void DocplugUploadPath::chooseFolder() {
    if (!isServiceAvailable()) {
        showServiceAbnormal();
        return;
    }
    // Hidden while the chooser is up, so each exit below that keeps this dialog open has to show
    // it again.
    ShowWindow(false);
    const std::wstring uploadText = loadCommonText(L"comment_upload");
    std::unique_ptr<Vessa::CommonFileDialog> chooser(Vessa::CommonFileDialog::create(
        skinFolderOf(loadLanguageId(), false), GetHWND(), uploadText, L"OFFICE_UPLOADFRAME_CLSNAME",
        loadCommonText(L"comment_selectcloud"), uploadText, documentPath_, L"CommonFileDialogFrame.xml", nullptr));
    if (!chooser) {
        ShowWindow(true);
        return;
    }
    chooser->setNotify(new MyFileCommonFileDialogThriftNotify(DocplugThriftClient::getInstance()->getCurrentUserId(),
                                                              addinLanguageId));
    chooser->setOption(kChooserFoldersOnly);
    // onFolderChosen runs inside this call, so the fields already hold the choice when
    // copyToRecord runs.
    const int result = chooser->showModal(
        [this](const Vessa::CommonFileDialogItemList& items) { onFolderChosen(items); }, kChooserOkAndCancel);
    chooser.reset();
    if (result == kChooserCancelled) {
        ShowWindow(true);
        return;
    }
    copyToRecord();
    Close(kUpload);
}

void DocplugUploadPath::onFolderChosen(const Vessa::CommonFileDialogItemList& items) {
    // Without a usable item the target stays as loadTarget left it.
    if (items.empty()) return;
    const Vessa::CommonFileDialogItemPtr& first = items.front();
    if (!first) return;
    path_ = first->path;
    folderKind_ = first->kind;
    if (const std::shared_ptr<MyFileCommonFileDialogThriftData> data = cloudItemData(first)) folderId_ = data->fileId;
}

void DocplugUploadPath::copyToRecord() {
    // The record is optional; without one the dialog still closes with kUpload.
    if (!info_) return;
    info_->folderPath = path_;
    info_->folderKind = folderKind_;
    info_->folderId = folderId_;
}
