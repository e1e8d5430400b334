// The login window's QR-code sign-in: a new code and its image, the scan poll and the confirm poll.
#include <random>

#include "common/foundation/Utility.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "zivra/login/LoginFrame.h"
#include "zivra/login/LoginWindowParts.h"
#include "zivra/login/QrBitmap.h"
#include "zivra/ui_kit/FileUtility.h"

namespace Vessa {

using namespace DuiLib;
using namespace loginparts;

namespace {

constexpr UINT kQrScanTimer = 9;
constexpr UINT kQrConfirmTimer = 10;
constexpr UINT kSecond = 1000;
constexpr int kQrSeconds = 60;
constexpr int kDeviceRefused = -1021;
constexpr int kAddressRefused = -1022;
constexpr DWORD kWhite = 0xFFFFFFFF;

// A random (version 4) UUID as 32 lower-case hexadecimal digits: the session a scan signs in.
std::string newSessionId() {
    std::random_device source;
    uint8_t bytes[16];
    for (int i = 0; i < 16; i += 4) {
        const uint32_t word = source();
        for (int j = 0; j < 4; ++j) bytes[i + j] = static_cast<uint8_t>(word >> (8 * j));
    }
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
    static const char digits[] = "0123456789abcdef";
    std::string id;
    for (uint8_t b : bytes) {
        id.push_back(digits[b >> 4]);
        id.push_back(digits[b & 0x0F]);
    }
    return id;
}

std::wstring qrTempFolder() { return getLocalAppDataPath() + L"\\Zivra\\temp"; }

}  // namespace

void LoginFrame::showQrRefreshPage() {
    show(layoutQrRefresh, true);
    show(layoutQrConfirm, false);
    show(controlQrImg, false);
}

void LoginFrame::refreshQrCode() {
    if (controlQrImg != nullptr) {
        show(controlQrImg, true);
        controlQrImg->SetBkImage(qrImagePath.c_str());
    }
    if (qrCountdown >= 1) return;  // the live code stays
    qrCountdown = kQrSeconds;
    qrConfirmArmed_ = false;
    const std::wstring folder = qrTempFolder();
    if (isDirectory(folder)) deleteDirectoryTree(folder);
    qrSessionId = newSessionId();

    std::string url;
    UserInfoMgr* account = userContext != nullptr ? userContext->getUserInfoMgr() : nullptr;
    if (account != nullptr) account->getQrLoginUrl(qrSessionId, url);
    const std::wstring image = folder + L"\\" + ansiToWString(qrSessionId) + L".bmp";
    const bool written =
        !url.empty() && createOwnerOnlyDirectories(folder) == 0 && writeQrBitmap(url, wstringToAnsi(image));
    if (!written) {
        showQrRefreshPage();
        qrCountdown = 0;
        return;
    }
    qrImagePath = image;
    if (controlQrImg != nullptr && isPathExist(qrImagePath)) controlQrImg->SetBkImage(qrImagePath.c_str());
    SetTimer(GetHWND(), kQrScanTimer, kSecond, nullptr);
}

void LoginFrame::onQrScanTick() {
    --qrCountdown;
    if (qrCountdown > 0) {
        UserInfoMgr* account = userContext != nullptr ? userContext->getUserInfoMgr() : nullptr;
        // Once the phone reports the scan the confirm poll runs beside this one. Arming it again
        // on every tick would put its first tick off for as long as the scan is reported, which
        // is until the sign-in: it would never come.
        if (!qrConfirmArmed_ && account != nullptr && account->getQrScanConfirm(qrSessionId) == 0) {
            SetTimer(GetHWND(), kQrConfirmTimer, kSecond, nullptr);
            qrConfirmArmed_ = true;
        }
        return;
    }
    KillTimer(GetHWND(), kQrScanTimer);
    KillTimer(GetHWND(), kQrConfirmTimer);
    qrConfirmArmed_ = false;
    if (layoutQrRefresh != nullptr) layoutQrRefresh->SetBkColor(kWhite);
    showQrRefreshPage();
}

void LoginFrame::onQrConfirmTick() {
    show(layoutQrConfirm, true);
    show(layoutQrRefresh, false);
    show(controlQrImg, false);
    UserInfoMgr* account = userContext != nullptr ? userContext->getUserInfoMgr() : nullptr;
    if (account == nullptr) return;
    const int result = account->getQrLoginuserInfo(qrSessionId);
    if (result == kDeviceRefused) {
        showFailure(L"msg_login_devicedisable");
    } else if (result == kAddressRefused) {
        showFailure(L"msg_login_ipdisable");
    } else if (result == 0 && IsWindow(GetHWND())) {
        KillTimer(GetHWND(), kQrConfirmTimer);
        loginKind_ = LoginKind::Qr;
        ::PostMessage(GetHWND(), kLoginMessageResult, 0, 0);
    }
}

}  // namespace Vessa
