#pragma once
// Vessa::OpenFileDbClickDialog: the choice shown when a cloud file is double-clicked on a file
// page: open it (download into a cache folder and open), save it (download to a chosen folder) or
// cancel. The opener creates the window, runs it modally and acts on the result: 0 nothing, 1
// open, 2 save.
#include "cloudwire/model/FileItem.h"
#include "platform/dui/Dui.h"
#include "zivra/ui_kit/UIRecords.h"

class UserContext;

namespace Vessa {

class OpenFileDbClickDialog : public DuiLib::WindowImplBase {
public:
    // The page's context (kept, not used further), the double-clicked node, whether opening is
    // offered.
    OpenFileDbClickDialog(UserContext* userContext, const UIFileNode& node, bool canOpen);
    ~OpenFileDbClickDialog() override;

    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

protected:
    LPCTSTR GetWindowClassName() const override;
    DuiLib::CDuiString GetSkinFolder() override;
    DuiLib::CDuiString GetSkinFile() override;

private:
    DuiLib::CControlUI* closeButton_ = nullptr;
    DuiLib::CControlUI* openButton_ = nullptr;
    DuiLib::CControlUI* saveButton_ = nullptr;
    DuiLib::CControlUI* cancelButton_ = nullptr;
    UserContext* userContext_;
    FILE_DIR_INFO node_;
    UserContext* nodeContext_;
    bool canOpen_;
};

}  // namespace Vessa
