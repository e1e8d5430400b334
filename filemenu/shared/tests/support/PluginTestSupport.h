#pragma once
// What the plug-ins' tests set up around them: the client's install folder "C:\zivra\" (AppPath),
// the user's local application data folder "C:\Users\me\AppData\Local" with the folder Zivra, the
// registry values the client leaves, and the per-user Config.ini files. Drive C and the registry
// store are the test's own (its fixture's).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/registry/Registry.h"
#include "tools/testkit/TempDir.h"
#include "tools/testkit/TempDrives.h"

namespace plugintest {

constexpr const char* kLocalAppData = "Users/me/AppData/Local";

// A text value under the key, created when missing.
void writeRegistryText(HKEY root, const std::wstring& key, const std::wstring& name,
                       const std::wstring& text);
void deleteRegistryValue(HKEY root, const std::wstring& key, const std::wstring& name);
// "SOFTWARE\Halvern\ZivraApp\Zivra\Setting" of HKCU.
void writeSetting(const std::wstring& name, const std::wstring& text);

// Points the known local application data folder at C:\Users\me\AppData\Local of the drive (the
// Linux folder of that drive path given by linuxPathOnC) for the object's life, and writes
// AppPath "C:\zivra\".
class PluginFolders {
public:
    explicit PluginFolders(std::function<std::string(const std::string&)> linuxPathOnC);
    // The Linux path of a file below the local application data folder ("Zivra/Filemenu.log").
    std::string localAppData(const std::string& relative) const;
    // Config.ini of the user (UserData\<id>\<id>\Config.ini), whole.
    void writeUserConfig(int64_t userId, const std::string& content) const;

private:
    std::function<std::string(const std::string&)> linuxPathOnC_;
    std::unique_ptr<testkit::ScopedEnv> localAppDataEnv_;
};

// A fixture of drive C and a registry of its own, with PluginFolders on it.
class PluginTest : public ::testing::Test {
protected:
    PluginTest();
    std::string onC(const std::string& relative) const { return drives_.path('C', relative); }
    // A file of drive C, its folders made first.
    bool writeOnC(const std::string& relative, const std::string& content) const;

    testkit::TempDrives drives_{"C"};
    testkit::TempDir registry_;
    testkit::ScopedEnv registryEnv_{"ZIVRA_REGISTRY_DIR", registry_.path()};
    PluginFolders folders_;
};

}  // namespace plugintest
