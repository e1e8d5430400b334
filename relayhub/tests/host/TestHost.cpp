// The main program of the IPC server's tests, as far as the server needs one: it makes the first
// user context with its window handle, signs in to the test cloud, starts the transfer manager and
// the server (the library is linked at load time, as the main program links it), then takes one
// command per line on its standard input and answers each with one line:
//   mode <n>     switches the work mode and waits until it is in force  -> "mode <n> <mode now>"
//   personal <n> the user's personal-space switch is now n, written where the main window
//                writes it after a sign-in                                -> "personal <n>"
//   stop         stopService                                            -> "stopped <result> <ms>"
//   quit         ends the session and the program                        -> "bye"
// Its environment (drives, folders, registry, install folder) is the test's.
//
// Signed in, it also leaves what the running client leaves for the plug-ins: its single-instance
// event (held until it ends), and under HKCU SOFTWARE\Halvern\ZivraApp\Zivra\Setting the install
// folder (AppPath), the cloud user id (UserID) and the personal-space switch of the user's record
// (PersonalOnOff, also as [SETTINGS] PersonalOnOff of the user's Config.ini), each as decimal text.
//
//   relayhub_test_host [signed-in | not-signed-in | no-context] [login name, default alice]
// It prints "started <result of startService>" first.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include "cloudwire/model/Configure.h"
#include "common/foundation/CInIHelper.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/IWorkModeChangeNotify.h"
#include "common/session/UserContext.h"
#include "common/session/UserContextMgr.h"
#include "common/session/UserInfoMgr.h"
#include "common/session/WorkModeMgr.h"
#include "common/transfer/AsyncTaskMgr.h"
#include "fullsave/engine/FullsaveMgr.h"
#include "platform/fs/FileSystem.h"
#include "platform/kobj/KernelObjects.h"
#include "platform/registry/Registry.h"
#include "relayhub/Relayhub.h"

namespace {

constexpr int64_t kMainWindow = 0x7a11;
const wchar_t kSingleInstanceEvent[] = L"A1CCCA3C-64DA-4BF7-8153-ADAEF7E163D7";
const wchar_t kSettingKey[] = L"SOFTWARE\\Halvern\\ZivraApp\\Zivra\\Setting";

int fail(const char* what, int code) {
    std::printf("failed %s %d\n", what, code);
    std::fflush(stdout);
    return 2;
}

void answer(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

bool writeSetting(const wchar_t* name, const std::wstring& text) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kSettingKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != 0) {
        return false;
    }
    const LONG result = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return result == 0;
}

// The switch where the main window keeps it: the registry value and the user's Config.ini.
bool writePersonal(UserContext* context, int personal) {
    const std::wstring text = std::to_wstring(personal);
    Configure configure;
    context->getConfigureMgr()->copyConfigure(configure);
    const std::wstring id = std::to_wstring(context->getUserInfoMgr()->getCloudUserId());
    CInIHelper ini(configure.UserDataPath + L"\\" + id + L"\\" + id + L"\\Config.ini");
    ini.writeString(L"SETTINGS", L"PersonalOnOff", text);
    return writeSetting(L"PersonalOnOff", text);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "signed-in";
    const std::wstring login = argc > 2 ? std::wstring(argv[2], argv[2] + std::strlen(argv[2])) : L"alice";
    if (!SetCurrentDirectoryW(L"C:\\install")) return fail("no install folder", 0);
    UserContextMgr* registry = UserContextMgr::getInstance();
    if (registry == nullptr) return fail("no registry", 0);
    UserContext* context = nullptr;
    if (mode != "no-context") {
        context = registry->createUserContext(kMainWindow);
        if (context == nullptr) return fail("no context", 0);
    }
    if (mode == "signed-in") {
        const int code = context->getUserInfoMgr()->authen(login, login + L"-pass", false);
        if (code != 0) return fail("sign-in", code);
        context->getConfigureMgr()->load();
        AsyncTaskMgr* transfers = context->getAsyncTaskMgr();
        const int init = transfers != nullptr ? transfers->init() : -1;
        if (init != 0) return fail("transfers", init);
        context->getWorkmodeMgr()->addNotify(dynamic_cast<IWorkModeChangeNotify*>(transfers));
    }
    HANDLE running = nullptr;
    if (mode == "signed-in") {
        running = CreateEventW(nullptr, TRUE, FALSE, kSingleInstanceEvent);
        if (running == nullptr) return fail("single-instance event", static_cast<int>(GetLastError()));
        UserInfoMgr* user = context->getUserInfoMgr();
        StorageUserInfo record;
        const int got = user->getCurUserInfo(user->getUserId(), record);
        if (got != 0) return fail("user record", got);
        wchar_t folder[MAX_PATH] = {};
        GetCurrentDirectoryW(MAX_PATH, folder);
        std::wstring install = folder;
        if (install.empty() || install.back() != L'\\') install += L'\\';
        if (!writeSetting(L"AppPath", install) ||
            !writeSetting(L"UserID", std::to_wstring(static_cast<uint32_t>(user->getCloudUserId()))) ||
            !writePersonal(context, record.perSpaceSwitch)) {
            return fail("settings", static_cast<int>(GetLastError()));
        }
    }
    answer("started " + std::to_string(startService()));

    bool stopped = false;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.rfind("mode ", 0) == 0) {
            const int wanted = std::atoi(line.c_str() + 5);
            WorkModeMgr* modes = context != nullptr ? context->getWorkmodeMgr() : nullptr;
            int now = -1;
            if (modes != nullptr && modes->changeWorkMode(wanted) == 0) {
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while ((now = modes->getWorkMode()) != wanted && std::chrono::steady_clock::now() < end)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            answer("mode " + std::to_string(wanted) + " " + std::to_string(now));
        } else if (line.rfind("personal ", 0) == 0) {
            const int personal = std::atoi(line.c_str() + 9);
            const bool written = mode == "signed-in" && writePersonal(context, personal);
            answer(written ? "personal " + std::to_string(personal) : "failed personal");
        } else if (line == "stop") {
            stopped = true;
            const auto start = std::chrono::steady_clock::now();
            const int result = stopService();
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count();
            answer("stopped " + std::to_string(result) + " " + std::to_string(ms));
        } else if (line == "quit") {
            break;
        }
    }
    // As the main program ends: the server first, then the backup, then the session.
    if (!stopped) stopService();
    FullsaveMgr::releaseInstance();
    UserContextMgr::releaseInstance();
    if (running != nullptr) CloseHandle(running);
    answer("bye");
    return 0;
}
