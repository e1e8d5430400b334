#pragma once
// Vessa::UpgradeFrame: the update prompt (class "VessaUpgradeFrame", skin "UpgradeDailog.xml",
// 400 x 205) and the client of the local update service. One per process, made by the first
// UpgradeMgr::getInstance and never deleted; its window is made anew by every prompt, while the
// connection to the service stays.
//
// The service is reached on the loopback port it publishes as "UpdatePort" under the machine's
// setting key only (a per-user value could be written by anyone running as the user and would
// send the user's token wherever it points), and only when the process listening there is root's
// or this user's: nothing is sent before that check.
#include <memory>
#include <string>

#include "cloudwire/model/LoginInfo.h"
#include "platform/dui/Dui.h"
#include "zivra/shell/UpgradeMgr.h"

namespace apache {
namespace thrift {
namespace transport {
class TSocket;
class TTransport;
}  // namespace transport
namespace protocol {
class TProtocol;
}  // namespace protocol
}  // namespace thrift
}  // namespace apache
namespace KestroUpdateThriftService {
class KestroUpdateThriftServiceClient;
}

class UserContext;

namespace Vessa {

// Results of the prompt's window.
constexpr int kUpgradeHandedOver = 0;
constexpr int kUpgradeFailed = 1;
constexpr int kUpgradeDeclined = 2;
constexpr int kUpgradeNotShown = -1;

class UpgradeFrame : public DuiLib::WindowImplBase, public UpgradeMgr {
public:
    UpgradeFrame(UserContext* userContext, HWND owner, const UpdateInfoNew* info);
    ~UpgradeFrame() override;

    int checkAndShow() override;
    int showPrompt() override;

    bool InitThrift();
    bool IsUpgrade();
    // True when the request failed.
    bool RunUpgrade();
    void SaveConfig(std::string& packageUrl, const UpdateInfoNew& fallback);
    int getUpdateTypeSetting();

    bool isConnected() const { return connected; }
    const std::wstring& notesPath() const { return notesFile; }
    const std::string& packageUrl() const { return downloadUrl; }

protected:
    LPCTSTR GetWindowClassName() const override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void InitWindow() override;
    DuiLib::CDuiString GetSkinFolder() override;
    DuiLib::CDuiString GetSkinFile() override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;

private:
    bool mandatory();

    UserContext* userContext;
    std::wstring newVersion;
    std::string downloadUrl;
    std::wstring notesFile;
    UpdateInfoNew info;
    HWND ownerWindow;
    std::shared_ptr<apache::thrift::transport::TSocket> socket;
    std::shared_ptr<apache::thrift::transport::TTransport> transport;
    std::shared_ptr<apache::thrift::protocol::TProtocol> protocol;
    std::shared_ptr<KestroUpdateThriftService::KestroUpdateThriftServiceClient> client;
    bool connected;
};

}  // namespace Vessa
