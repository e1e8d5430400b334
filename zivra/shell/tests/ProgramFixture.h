#pragma once
// The built program as a user runs it: an install folder of its own (the program, skins, texts,
// Config.ini naming the session tests' cloud, its authority, the device-information library), the
// setting key's "AppPath", a registry, runtime, task and data folder of the test's own, and
// alice's remembered sign-in, which a restart (IsLogOut 2) uses silently. Programs are started
// with the test's environment.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/messages/WindowTypes.h"
#include "tools/testkit/ChildProcess.h"
#include "tools/testkit/ProgramRun.h"
#include "tools/testkit/TempDir.h"

namespace shelltest {

class ProgramFixture : public ::testing::Test {
protected:
    ProgramFixture();
    void SetUp() override;
    void TearDown() override;

    // The built program that the install folder gets (the real one unless a test needs another).
    virtual const char* builtProgram() const { return ZIVRA_PROGRAM; }
    std::string program() const { return root_.sub("install/zivra.exe"); }
    // What a run that ends for a restart leaves: alice's name and password remembered (with
    // "remember password" on or off) and IsLogOut 2 or 3, so the next start signs her in silently.
    void rememberSignIn(int rememberPassword = 1, int isLogOut = 2) const;
    // The stored password of alice's Config.ini, sealed; empty when none.
    static std::wstring storedPassword();
    static int64_t isLogOut();
    static void setIsLogOut(int value);
    // Runs the program with one verb to its end.
    testkit::ProgramRun run(const std::vector<std::string>& arguments) const;
    // Starts the program with the arguments, to run beside the test.
    std::unique_ptr<testkit::ChildProcess> start(const std::vector<std::string>& arguments) const;
    // The stored main window once it is a running program's (waits up to a minute); null when none.
    HWND waitForMainWindow() const;
    // The stored "hWnd" value as a window (null when missing).
    HWND storedWindow() const;
    // The process of a window (0 when none).
    static int processOf(HWND window);
    // Files of the data folder with the suffix (".dmp").
    std::vector<std::string> dataFiles(const std::string& suffix) const;
    std::string dataFolder() const { return root_.sub("local/Zivra"); }
    std::string sub(const std::string& relative) const { return root_.sub(relative); }
    // Writes a registry value of the setting key (HKEY_CURRENT_USER).
    static void setSetting(const std::wstring& name, const std::wstring& value);
    static std::wstring setting(const std::wstring& name);
    static void removeSetting(const std::wstring& name);

private:
    testkit::TempDir root_;
    std::vector<std::unique_ptr<testkit::ScopedEnv>> env_;
};

}  // namespace shelltest
