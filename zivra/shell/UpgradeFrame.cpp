/*
 * Asks the local update service over Thrift whether an update is waiting, shows the modal prompt
 * and passes the user's choice on. Connecting is followed by SaveConfig, which fetches the package
 * address and writes the release notes to a temporary file. The connected flag gates the service
 * calls: it is set once the listening process has passed the owner check, and is not cleared
 * afterwards. The buttons handled in Notify end the modal loop that showPrompt runs, and their
 * close codes become its result.
 */
#include "zivra/shell/UpgradeFrame.h"

#include <thrift/TApplicationException.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/TSocket.h>
#include <unistd.h>

#include <exception>

#include "KestroUpdateThriftService.h"
#include "cloudwire/client/RestClient.h"
#include "common/foundation/Utility.h"
#include "common/foundation/CLogAssist.h"
#include "common/session/ConnectionGuarder.h"
#include "common/session/CredentialMgr.h"
#include "common/session/NetworkMgr.h"
#include "common/session/UserContext.h"
#include "platform/fs/FileSystem.h"
#include "platform/knownfolders/KnownFolders.h"
#include "platform/sockets/Sockets.h"
#include "zivra/controls/DialogBuilderCallbackImpl.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/RegistryAccess.h"
#include "zivra/ui_kit/UserConfig.h"

namespace Vessa {

using namespace DuiLib;
using apache::thrift::protocol::TBinaryProtocol;
using apache::thrift::transport::TBufferedTransport;
using apache::thrift::transport::TSocket;

namespace {

constexpr DWORD kPromptStyle = 0x80B;
constexpr DWORD kPromptExStyle = 0x300;  // WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE
constexpr int kLogError = 300;
const char kModule[] = "UpgradeMgr";

UpgradeFrame* theInstance = nullptr;

void logFailure(const char* function, int line, int code, const char* what) {
    CLogAssist::WriteLog(function, line, kModule, kLogError, code, "%s", what);
}

// Whether the process at the other end of the connection may hear the user's token: the
// machine's administrator (the service runs as root) or the user.
bool peerIsTrusted(int fd, uint32_t& uid) {
    if (zplat::loopbackPeerUid(fd, uid) != 0) return false;
    return uid == 0 || uid == static_cast<uint32_t>(getuid());
}

}  // namespace

UpgradeMgr* UpgradeMgr::getInstance(UserContext* userContext, HWND owner, UpdateInfoNew* updateInfo) {
    if (theInstance == nullptr) theInstance = new UpgradeFrame(userContext, owner, updateInfo);
    return theInstance;
}

// The update data is copied, so the caller's structure need not outlive the call. Connecting here
// changes the first checkAndShow: it then asks IsUpgrade, whereas a connection first made in
// checkAndShow leads straight to the prompt.
UpgradeFrame::UpgradeFrame(UserContext* context, HWND owner, const UpdateInfoNew* given)
    : userContext(context), ownerWindow(owner), connected(false) {
    if (given != nullptr) info = *given;
    if (info.checkWithService == 1 && InitThrift()) SaveConfig(downloadUrl, info);
}

UpgradeFrame::~UpgradeFrame() {
    // Closing a Thrift transport can throw, and an exception leaving a destructor would end the
    // program.
    try {
        if (transport) transport->close();
    } catch (const std::exception&) {
    }
}

LPCTSTR UpgradeFrame::GetWindowClassName() const { return L"VessaUpgradeFrame"; }
CDuiString UpgradeFrame::GetSkinFolder() { return processLanguage().getSkinFolder().c_str(); }
CDuiString UpgradeFrame::GetSkinFile() { return L"UpgradeDailog.xml"; }
LRESULT UpgradeFrame::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}
CControlUI* UpgradeFrame::CreateControl(LPCTSTR pstrClass) {
    return DialogBuilderCallbackImpl::getInstance()->CreateControl(pstrClass);
}

// Any failure before the connected flag is set returns false and leaves it unset, so the next
// checkAndShow tries again from the registry on.
bool UpgradeFrame::InitThrift() {
    DWORD port = 0;
    // The range is tested before the port is narrowed to int: 0 and 70000 are both refused here
    // without opening a socket.
    if (readRegistryDword(HKEY_LOCAL_MACHINE, kSettingKey, L"UpdatePort", port) != 0 || port == 0 ||
        port > 65535) {
        CLogAssist::WriteLog("Vessa::UpgradeFrame::InitThrift", __LINE__, kModule, kLogError, -1,
                             "InitThrift get port %d", static_cast<int>(port));
        return false;
    }
    try {
        socket = std::make_shared<TSocket>("localhost", static_cast<int>(port));
        transport = std::make_shared<TBufferedTransport>(socket);
        protocol = std::make_shared<TBinaryProtocol>(transport);
        client = std::make_shared<KestroUpdateThriftService::KestroUpdateThriftServiceClient>(protocol);
        transport->open();
    } catch (const std::exception& e) {
        logFailure("Vessa::UpgradeFrame::InitThrift", __LINE__, -1, e.what());
        return false;
    }
    uint32_t uid = 0;
    // The owner can only be looked up on an open connection, so this comes after open() but before
    // the first request.
    if (!peerIsTrusted(socket->getSocketFD(), uid)) {
        CLogAssist::WriteLog("Vessa::UpgradeFrame::InitThrift", __LINE__, kModule, kLogError, -1,
                             "the update port %d is held by another user (%u)", static_cast<int>(port), uid);
        try {
            transport->close();
        } catch (const std::exception&) {
        }
        return false;
    }
    connected = true;
    // Clearing the old file is optional: a failure is logged, and the connection still counts as
    // made.
    try {
        client->DeleteOldFile();
    } catch (const std::exception& e) {
        logFailure("Vessa::UpgradeFrame::InitThrift", __LINE__, -1, e.what());
    }
    return true;
}

// False means either that the service sees no update or that it could not be asked, because of a
// missing connection, missing credentials or a failed call. The version text is set first, so it
// is filled in either way.
bool UpgradeFrame::IsUpgrade() {
    newVersion = ansiToWString(info.version);
    if (!connected || userContext == nullptr || userContext->getCredentialMgr() == nullptr) return false;
    const TOKEN token = userContext->getCredentialMgr()->getToken();
    try {
        return client->IsUpgrade(token.token, token.lifetimeMinutes, static_cast<int32_t>(token.obtainedTick));
    } catch (const std::exception& e) {
        logFailure("Vessa::UpgradeFrame::IsUpgrade", __LINE__, -1, e.what());
        return false;
    }
}

bool UpgradeFrame::RunUpgrade() {
    if (!connected) return true;
    try {
        client->Upgrade();
        return false;
    } catch (const std::exception& e) {
        logFailure("Vessa::UpgradeFrame::RunUpgrade", __LINE__, -1, e.what());
        return true;
    }
}

// The fallback's address and notes are taken first and replaced together only when the server
// answers with code 0. The address is therefore set even when a later step fails to write the
// notes file.
void UpgradeFrame::SaveConfig(std::string& packageUrl, const UpdateInfoNew& fallback) {
    std::string notes = fallback.versionInfo;
    packageUrl = fallback.downloadUrl;
    NetworkMgr* network = userContext != nullptr ? userContext->getNetworkMgr() : nullptr;
    RestClient* rest = network != nullptr ? network->getRestClient(0) : nullptr;
    ConnectionGuarder guard(userContext, rest);
    if (rest != nullptr) {
        UpdateInfo fetched;
        const int code = rest->getUpdateInfo(fetched);
        if (code == 0) {
            packageUrl = fetched.downloadUrl;
            notes = fetched.versionInfo;
        } else {
            CLogAssist::WriteLog("Vessa::UpgradeFrame::SaveConfig", __LINE__, kModule, kLogError, code,
                                 "save the config file failed. ");
        }
    }
    const std::wstring text = utf8ToWString(notes);

    wchar_t temp[MAX_PATH + 1] = {0};
    const DWORD length = GetTempPathW(MAX_PATH, temp);
    // For a buffer that is too small GetTempPathW returns the size it needs, so a length above
    // MAX_PATH means that no path was stored.
    if (length == 0 || length > MAX_PATH) return;
    notesFile = std::wstring(temp) + L"UpgradeVessaBackUp.ini";
    // An absent old file is fine, any other delete error stops the write. CREATE_NEW then fails if
    // the name has reappeared in between, so an existing file is never written into.
    if (!DeleteFileW(notesFile.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) return;
    HANDLE file = CreateFileW(notesFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    // UTF-16 little-endian with its byte-order mark, as a wide text file is written.
    std::string bytes = "\xFF\xFE";
    // A wchar_t can hold a full code point here, so values from 0x10000 up are split into a
    // surrogate pair. For U+1F600 the remainder is 0xF600, giving the units 0xD83D and 0xDE00 and
    // the bytes 3D D8 00 DE.
    for (wchar_t c : text) {
        auto put = [&](uint16_t unit) {
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>(unit >> 8);
        };
        const uint32_t point = static_cast<uint32_t>(c);
        if (point >= 0x10000) {
            put(static_cast<uint16_t>(0xD800 + ((point - 0x10000) >> 10)));
            put(static_cast<uint16_t>(0xDC00 + ((point - 0x10000) & 0x3FF)));
        } else {
            put(static_cast<uint16_t>(point));
        }
    }
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

int UpgradeFrame::getUpdateTypeSetting() { return getUserConfigValue(L"SETTINGS", L"UpdateType", 0); }

// Either source is enough: the update data's own flag or the user's stored setting. Notify uses
// this to decide whether refusing ends the program.
bool UpgradeFrame::mandatory() { return info.forceUpdate == 1 || getUpdateTypeSetting() == 1; }

// The service is asked through IsUpgrade only when the connection already existed. A connection
// made just now goes on to the prompt without that question, after the notes have been saved.
int UpgradeFrame::checkAndShow() {
    if (!connected) {
        if (!InitThrift()) return kUpgradeNotShown;
        SaveConfig(downloadUrl, info);
    } else if (!IsUpgrade()) {
        return kUpgradeNotShown;
    }
    return showPrompt();
}

int UpgradeFrame::showPrompt() {
    const HWND parent = ownerWindow != nullptr && IsWindow(ownerWindow) ? ownerWindow : nullptr;
    if (Create(parent, L"UpgradeFrame", kPromptStyle, kPromptExStyle, 0, 0, 400, 205) == nullptr)
        return kUpgradeNotShown;
    CenterWindow();
    // The handle is kept in a local because the window may already be gone when ShowModal returns;
    // IsWindow then tells whether it still has to be destroyed.
    const HWND self = GetHWND();
    const int result = static_cast<int>(ShowModal());
    // A loop ended by the quit message leaves the window; the next prompt makes its own.
    if (IsWindow(self)) DestroyWindow(self);
    return result;
}

void UpgradeFrame::InitWindow() {
    const LONG style = GetWindowLongW(GetHWND(), GWL_STYLE);
    SetWindowLongW(GetHWND(), GWL_STYLE, style & ~static_cast<LONG>(WS_CAPTION | WS_THICKFRAME));
    CControlUI* upgrade = m_PaintManager.FindControl(L"btn_upgrade");
    CControlUI* decline = m_PaintManager.FindControl(L"btn_noupgrade");
    if (upgrade == nullptr || decline == nullptr) return;
    const int setting = getUpdateTypeSetting();
    // A mandatory update hides the decline button and moves the other one over. With flag 0 and
    // setting 2 the last branch applies and both buttons show; with flag 2 and setting 2 the
    // middle one leaves the skin alone.
    if (info.forceUpdate == 1 || setting == 1) {
        decline->SetVisible(false);
        RECT padding = upgrade->GetPadding();
        padding.left = 144;
        upgrade->SetPadding(padding);
    } else if (info.forceUpdate != 0 && setting != 0) {
        // Other kinds of update keep the skin's layout.
    } else {
        decline->SetVisible(true);
        RECT padding = upgrade->GetPadding();
        padding.left = 94;
        upgrade->SetPadding(padding);
    }
}

void UpgradeFrame::Notify(TNotifyUI& msg) {
    if (msg.sType != DUI_MSGTYPE_CLICK || msg.pSender == nullptr) return;
    const CDuiString name = msg.pSender->GetName();
    if (name == L"btn_close" || name == L"btn_noupgrade") {
        // Refusing a mandatory update posts the quit message, which ends the modal loop without
        // closing the window; showPrompt destroys it afterwards. Otherwise the window closes with
        // the declined code and the program goes on.
        if (mandatory()) {
            PostQuitMessage(0);
        } else {
            Close(kUpgradeDeclined);
        }
        return;
    }
    if (name == L"btn_upgrade") {
        // Both windows are hidden before the request, because RunUpgrade blocks the UI thread
        // until the service answers.
        if (ownerWindow != nullptr && IsWindow(ownerWindow)) ::ShowWindow(ownerWindow, SW_HIDE);
        ::ShowWindow(GetHWND(), SW_HIDE);
        // RunUpgrade returns true on failure, so this is the success branch: the quit message ends
        // the program, and the close code reports the handover.
        if (!RunUpgrade()) {
            PostQuitMessage(0);
            Close(kUpgradeHandedOver);
        } else {
            Close(kUpgradeFailed);
        }
    }
}

}  // namespace Vessa
