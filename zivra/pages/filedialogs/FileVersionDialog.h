#pragma once
// Vessa::FileVersionDialog: the stored versions of one cloud file in the server's order, the first
// the newest, with a download for each and a delete for the older ones as the file's permissions
// allow. The opener creates the window, runs it modally and deletes it; the file's cached record is
// refreshed when the dialog goes.
#include <cstdint>

#include "cloudwire/model/FileItem.h"
#include "common/resources/Path.h"
#include "platform/dui/Dui.h"
#include "zivra/pages/myfiles/VersionListItemInfo.h"
#include "zivra/ui_kit/UIRecords.h"

class UserContext;
struct FileVersionInfo;

namespace Vessa {

// One row of the list: the version's record and the context it belongs to.
class FileVersionListItem : public DuiLib::CListContainerElementUI {
public:
    VersionListItemInfo info;
    UserContext* userContext = nullptr;
};

class FileVersionDialog : public DuiLib::WindowImplBase {
public:
    // The page's context, the selected file, the user whose permissions are asked.
    FileVersionDialog(UserContext* userContext, const UIFileNode& node, int64_t userId);
    ~FileVersionDialog() override;

    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;

    unsigned int versionCount() const { return versionCount_; }
    int permissions() const { return permissions_; }

protected:
    LPCTSTR GetWindowClassName() const override;
    DuiLib::CDuiString GetSkinFolder() override;
    DuiLib::CDuiString GetSkinFile() override;

private:
    void addRow(const FileVersionInfo& version, unsigned int number);
    FileVersionListItem* rowOf(DuiLib::CControlUI* sender) const;
    void onDownload(FileVersionListItem* row);
    void onDelete(FileVersionListItem* row);
    bool infected() const { return node_.status == 5 || node_.status == 6; }

    UserContext* userContext_;
    FILE_DIR_INFO node_;
    DuiLib::CControlUI* closeButton_ = nullptr;
    DuiLib::CControlUI* closeIconButton_ = nullptr;
    DuiLib::CListUI* versionList_ = nullptr;
    unsigned int versionCount_ = 0;
    bool chooserOpen_ = false;
    Path filePath_;
    int64_t userId_;
    int permissions_ = 0;
};

}  // namespace Vessa
