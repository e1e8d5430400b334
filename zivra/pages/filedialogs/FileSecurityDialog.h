#pragma once
// Vessa::FileSecurityDialog: the security level of one cloud file in a team space, the date it
// expires and the level after that, offering only the levels up to the user's own. The opener
// creates the window, runs it modally, reads securityResult (-1 closed by the frame, 1 closed by
// the close button, else the server's answer: 0 success) and deletes the dialog.
#include <cstdint>
#include <string>
#include <vector>

#include "cloudwire/model/FileItem.h"
#include "cloudwire/model/LoginInfo.h"
#include "cloudwire/model/TeamspaceNode.h"
#include "platform/dui/Dui.h"

class UserContext;

namespace Vessa {

class NoticeMgr;

class FileSecurityDialog : public DuiLib::WindowImplBase {
public:
    FileSecurityDialog(UserContext* userContext, const TeamspaceMembership& membership,
                       const FILE_DIR_INFO& node);
    ~FileSecurityDialog() override;

    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    // The expiry text of a local time: its Unix seconds (the time read as local time, daylight
    // saving as the zone has it then) followed by its milliseconds as three digits.
    static std::string expiryText(const SYSTEMTIME& local);
    // The local time of a UTC FILETIME through the zone's rules at that instant; false when it
    // cannot be converted.
    static bool localTimeOf(int64_t utcFileTime, SYSTEMTIME& local);

    int securityResult = -1;
    int chosenLevelId = 0;
    int chosenExpiredLevelId = 0;
    const std::string& ownLevelText() const { return ownLevelText_; }
    const std::vector<SecurityItem>& offeredLevels() const { return levels_; }

protected:
    LPCTSTR GetWindowClassName() const override;
    DuiLib::CDuiString GetSkinFolder() override;
    DuiLib::CDuiString GetSkinFile() override;

private:
    struct LevelEntry {
        std::wstring level;
        std::wstring name;
        int64_t id;
    };
    void fillCombo(DuiLib::CComboUI* combo);
    void onOk();

    NoticeMgr* notices_ = nullptr;
    UserContext* userContext_;
    TeamspaceMembership membership_;
    FILE_DIR_INFO node_;
    DuiLib::CControlUI* closeButton_ = nullptr;
    DuiLib::CControlUI* okButton_ = nullptr;
    DuiLib::CDateTimeUI* expiryPicker_ = nullptr;
    DuiLib::CComboUI* levelCombo_ = nullptr;
    DuiLib::CComboUI* expiredLevelCombo_ = nullptr;
    std::string ownLevelText_;
    std::vector<SecurityItem> levels_;
    std::vector<LevelEntry> levelEntries_;
};

}  // namespace Vessa
