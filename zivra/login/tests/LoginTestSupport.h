#pragma once
// What the login tests share: the context as the program makes it before the sign-in, on the
// session tests' cloud, with the last user (alice) recorded and her Config.ini in place; the
// cloud's sign-in switches scripted; a login window that records the login action.
#include <string>
#include <vector>

#include "common/foundation/Utility.h"
#include "zivra/login/LoginFrame.h"
#include "zivra/testkit/SignedInWindowTest.h"
#include "zivra/ui_kit/RegistryAccess.h"
#include "zivra/ui_kit/UserConfig.h"

namespace logintest {

// The login window with the login action recorded instead of run.
class RecordingLoginFrame : public Vessa::LoginFrame {
public:
    RecordingLoginFrame() : LoginFrame(nullptr) {}
    std::vector<std::string> actions;
    using LoginFrame::passwordIsEmpty;

protected:
    void onLogin() override { actions.push_back("login"); }
    void onLoginTimer(UINT_PTR id) override {
        actions.push_back("timer " + std::to_string(id));
        KillTimer(GetHWND(), id);
    }
};

struct Switches {
    int phone;
    int account;
    int mail;
    int domain;
};

class LoginTest : public zivratest::SignedInWindowTest {
protected:
    bool signsInFirst() const override { return false; }

    void SetUp() override {
        SignedInWindowTest::SetUp();
        if (HasFatalFailure()) return;
        Vessa::LoginFrame::loginSucceeded_ = false;
        // The last user of this machine is alice: her settings file is the one read.
        ASSERT_EQ(0, Vessa::writeRegistryValue(Vessa::kSettingKey, L"UserID", std::wstring(L"1001")));
        const std::wstring config = Vessa::getUserConfigPath();
        ASSERT_FALSE(config.empty());
        createDirectories(config.substr(0, config.rfind(L'\\')));
    }

    // The cloud's sign-in switches for every request from now on.
    void scriptSwitches(const Switches& s) {
        Json::Value items(Json::arrayValue);
        const std::pair<const char*, int> values[] = {{"isMobileOpen", s.phone},
                                                      {"isAccountOpen", s.account},
                                                      {"isMailOpen", s.mail},
                                                      {"isAdDomainLoginOpen", s.domain}};
        for (const auto& v : values) {
            Json::Value item(Json::objectValue);
            item["option"] = v.first;
            item["value"] = std::to_string(v.second);
            items.append(item);
        }
        Json::Value script(Json::objectValue);
        script["method"] = "GET";
        script["path"] = "*/systemConfig";
        script["status"] = 200;
        script["body"] = Json::FastWriter().write(items);
        script["count"] = 1000;
        ASSERT_TRUE(cloud().script(script));
    }

    // What a previous run left: the remembered name and password and why it ended.
    void remember(const std::wstring& name, const std::wstring& password, int rememberPassword, int autoLogin,
                  int isLogOut) {
        Vessa::setUserInfoConfig(L"UserName", name);
        Vessa::setUserInfoConfig(L"PassWord", protectPassword(password));
        Vessa::setUserInfoConfig(L"RemPassWord", static_cast<int64_t>(rememberPassword));
        Vessa::setUserInfoConfig(L"AutoLogin", static_cast<int64_t>(autoLogin));
        Vessa::setUserInfoConfig(L"IsLogOut", static_cast<int64_t>(isLogOut));
    }

    static int64_t isLogOut() { return Vessa::getUserInfoConfig<int64_t>(L"IsLogOut", -1); }
    static std::wstring storedPassword() { return Vessa::getUserInfoConfig<std::wstring>(L"PassWord", L""); }

    static std::wstring registryText(HKEY root, const std::wstring& key, const std::wstring& name) {
        std::wstring text;
        return Vessa::readRegistryString(root, key, name, text) == 0 ? text : L"<missing>";
    }
};

}  // namespace logintest
