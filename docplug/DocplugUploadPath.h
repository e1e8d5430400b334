#pragma once
// The small modal window that names the cloud folder an office document goes to: the folder used
// last time for this user, or "\Office\PC" under My Files. The user uploads there, picks another
// folder in the cloud folder chooser (which starts the upload at once), or closes the window.
// Its outcome goes to the shared record.
#include <cstdint>
#include <memory>
#include <string>

#include "docplug/OfficeUploadInfo.h"
#include "platform/dui/WindowImplBase.h"
#include "zivra/controls/ICommonFileDialogNotify.h"

class DocplugUploadPath : public DuiLib::WindowImplBase {
public:
    static constexpr int kUpload = 1;
    static constexpr int kClosed = 2;

    // Creates the window owned by owner, hidden.
    DocplugUploadPath(const std::wstring& documentPath, HWND owner, std::shared_ptr<OfficeUploadInfo> info);

    LPCTSTR GetWindowClassName() const override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void OnFinalMessage(HWND hWnd) override;
    ~DocplugUploadPath() override;
    void InitWindow() override;
    void OnClick(DuiLib::TNotifyUI& msg) override;

    // The folder to show: the remembered one (its id dropped when the folder is gone), else the
    // default. 0.
    virtual int loadTarget();
    // 1 when the upload is to go ahead, 2 when the user closed the window; 0 when the window
    // could not be made.
    int showDialog();

    // For tests: what the window would hand on.
    const std::wstring& shownPath() const { return path_; }
    int64_t folderId() const { return folderId_; }

protected:
    DuiLib::CDuiString GetSkinFolder() override;
    DuiLib::CDuiString GetSkinFile() override;

private:
    void chooseFolder();
    void onFolderChosen(const Vessa::CommonFileDialogItemList& items);
    void copyToRecord();

    const std::wstring documentPath_;
    std::wstring path_ = L"\\Office\\PC";
    int64_t folderId_ = -1;
    int folderKind_ = 0;
    std::shared_ptr<OfficeUploadInfo> info_;
    const std::wstring skinFolder_;
};
