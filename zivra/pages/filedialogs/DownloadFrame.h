#pragma once
// Vessa::DownloadFrame: the modal dialog that asks where a selection of cloud items goes when no
// default download folder is set. It shows what is downloaded, checks the typed or chosen folder
// (offering to create it), shows the free space of its drive, queues the download through the
// transfer starter and, with its check box ticked, keeps the folder as the default.
//
// Use (the openers, through downloadSelection below): construct, InitWindow once more,
// setDownloadNodes, showModal, delete.
#include <cstdint>
#include <map>
#include <string>

#include "platform/dui/Dui.h"
#include "zivra/ui_kit/UIRecords.h"

class UserContext;

namespace Vessa {

class CSearchTxtUI;
class NoticeMgr;

class DownloadFrame : public DuiLib::WindowImplBase {
public:
    // Creates the window at once (its controls are found then).
    DownloadFrame(UserContext* userContext, HWND ownerWindow);
    ~DownloadFrame() override;

    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;

    // Centres and runs the window modally; 0 when it does not exist.
    virtual UINT showModal();
    virtual void initControls();
    // Takes the caller's selection (swapping contents) and fills the information area; the number
    // of nodes.
    virtual size_t setDownloadNodes(std::map<int64_t, UIFileNode>& nodes);
    virtual void downloadNodes();
    virtual void onDownloadClick();
    virtual void onBrowseClick();
    virtual void onPathReturn();
    virtual void onPathReturnAgain();
    virtual bool checkPath();
    virtual void showFreeSpace();
    virtual void onPathChanged();
    virtual void saveDefaultPath();

    const std::wstring& downloadPath() const { return downloadPath_; }
    bool pathReady() const { return pathReady_; }
    uint64_t totalSize() const { return totalSize_; }
    const std::wstring& namesText() const { return namesText_; }

protected:
    LPCTSTR GetWindowClassName() const override;
    DuiLib::CDuiString GetSkinFolder() override;
    DuiLib::CDuiString GetSkinFile() override;

private:
    // A warning of this dialog (OK only), then the focus back in the path edit.
    void warn(const wchar_t* textKey);
    void focusPath();

    UserContext* userContext_;
    HWND ownerWindow_;
    DuiLib::CControlUI* closeButton_ = nullptr;
    DuiLib::CControlUI* infoIcon_ = nullptr;
    DuiLib::CControlUI* infoName_ = nullptr;
    DuiLib::CControlUI* infoSize_ = nullptr;
    CSearchTxtUI* pathEdit_ = nullptr;
    DuiLib::CControlUI* freeSpaceLabel_ = nullptr;
    DuiLib::CControlUI* browseButton_ = nullptr;
    DuiLib::CCheckBoxUI* autoDirCheck_ = nullptr;
    DuiLib::CControlUI* downloadButton_ = nullptr;
    DuiLib::CControlUI* cancelButton_ = nullptr;
    uint64_t totalSize_ = 0;
    std::wstring namesText_;
    std::wstring downloadPath_;
    size_t namesLeft_ = 0;
    NoticeMgr* notices_ = nullptr;
    std::map<int64_t, UIFileNode> nodes_;
    bool pathReady_ = false;
};

// What the file pages do to download a selection: to SETTINGS/DownloadPath when it is set, else
// through the download target dialog (owned by the owner window).
void downloadSelection(UserContext* userContext, HWND ownerWindow, std::map<int64_t, UIFileNode>& nodes);

// The free-space text of a byte count: the language's prefix, the whole part of the formatted
// size and its unit, without blanks ("剩余12GB", "Free:12GB").
std::wstring freeSpaceText(uint64_t bytes);

}  // namespace Vessa
