#pragma once
// The archive dialogs of the My Files page's unzip command:
// - Vessa::FileUnZipDialog lists the entries of an archive stored in the cloud (the server lists
//   them on a worker thread) and hands the unzip back to the page, which chooses the target
//   folder, asks for the password when an entry needs one and has the server unpack it.
// - Vessa::FileUnZipPWDialog asks for the archive's password; the opener reads it afterwards.
//
// The entry names are the server's: they are only shown, nothing local is made of them. The
// listing worker hands its entries to the dialog's UI thread by a message; a dialog closed first
// never gets them, and its destructor joins the worker.
//
// Use: construct, Create (owner the main window), CenterWindow, ShowModal, delete.
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <thread>

#include "cloudwire/model/FileItem.h"
#include "common/resources/Path.h"
#include "platform/dui/Dui.h"
#include "zivra/ui_kit/UIRecords.h"

class UserContext;

namespace Vessa {

class MyFileMgr;

// One entry row of the archive dialog and what it shows.
class FileUnZipListItem : public DuiLib::CListContainerElementUI {
public:
    FILE_DIR_INFO entry;
    UserContext* userContext = nullptr;
};

class FileUnZipDialog : public DuiLib::WindowImplBase {
public:
    // The page whose unzip the unzip button runs, the page's context, the main paint manager, the
    // archive; the user id and the last value are not used.
    FileUnZipDialog(MyFileMgr* page, UserContext* userContext, DuiLib::CPaintManagerUI* paintManager,
                    const UIFileNode& node, int64_t userId, int unused);
    ~FileUnZipDialog() override;

    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;

    // Whether an entry listed so far needs the archive's password ("1" in its flag text).
    bool needsPassword() const { return needsPassword_; }
    // The rows shown.
    int rowCount() const;

    // The message the worker posts when its entries are ready.
    static const UINT kEntriesListed;

protected:
    LPCTSTR GetWindowClassName() const override;
    DuiLib::CDuiString GetSkinFolder() override;
    DuiLib::CDuiString GetSkinFile() override;

private:
    // The worker's body: every page of the archive's entries, then the message to the window.
    void listEntries(HWND window, Path folder, int64_t fileId, int64_t ownerId);
    void showEntries();
    void addRow(const FILE_DIR_INFO& entry);

    std::thread worker;
    UserContext* userContext;
    FILE_DIR_INFO node;
    UserContext* nodeContext;
    DuiLib::CControlUI* closeButton = nullptr;
    DuiLib::CControlUI* closeIconButton = nullptr;
    DuiLib::CControlUI* unzipButton = nullptr;
    DuiLib::CControlUI* titleLabel = nullptr;
    DuiLib::CListUI* entryList = nullptr;
    int pageIndex = 0;
    Path filePath;
    MyFileMgr* page;
    DuiLib::CPaintManagerUI* paintManager;
    bool needsPassword_ = false;

    std::mutex listedLock;
    std::list<FILE_DIR_INFO> listed;
};

class FileUnZipPWDialog : public DuiLib::WindowImplBase {
public:
    FileUnZipPWDialog(UserContext* userContext, DuiLib::CPaintManagerUI* paintManager, const UIFileNode& node,
                      int unused);
    ~FileUnZipPWDialog() override;

    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    std::wstring getPassword() const;
    // Set by the close control, cleared by OK.
    bool cancelled = false;

protected:
    LPCTSTR GetWindowClassName() const override;
    DuiLib::CDuiString GetSkinFolder() override;
    DuiLib::CDuiString GetSkinFile() override;

private:
    UserContext* userContext;
    FILE_DIR_INFO node;
    DuiLib::CControlUI* closeButton = nullptr;
    DuiLib::CControlUI* okButton = nullptr;
    DuiLib::CControlUI* passwordEdit = nullptr;
    DuiLib::CControlUI* titleLabel = nullptr;
    DuiLib::CPaintManagerUI* paintManager;
};

}  // namespace Vessa
