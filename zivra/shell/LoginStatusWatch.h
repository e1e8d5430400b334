#pragma once
// LoginStatusWatch: the device and login data of the session watch, one per process.
#include <string>

#include "platform/messages/WindowTypes.h"

class UserContext;

namespace Vessa {
class LoginMgr;
}

struct LoginStatusWatch {
    UserContext* userContext = nullptr;
    HWND mainWnd = nullptr;
    Vessa::LoginMgr* loginMgr = nullptr;
    void* thread = nullptr;
    std::string spare;
    std::string lastDeviceType;
    std::string lastDeviceText2;
    std::string lastDeviceText3;
    std::string lastDeviceText4;
    std::string deviceSerial;
    std::string deviceType;
    std::string deviceOs;
    std::string deviceName;
    std::string clientVersion;
    std::string loginName;
    std::string domain;
    std::string loginStatus;
    std::string language;
    std::string switchResult;

    // The process-wide record, made empty on the first call.
    static LoginStatusWatch* getInstance();
    // Deletes it; the next getInstance makes a new one.
    static void release();
};
