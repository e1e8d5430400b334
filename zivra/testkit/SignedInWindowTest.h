#pragma once
// zivratest::SignedInWindowTest: the program's window fixture (ProgramWindowTest) with the main
// program's first user context signed in to the test cloud, for windows that show a signed-in
// user's data. The cloud and its accounts are the session tests' (sessiontest::SharedCloud, one
// cloud per test program; alice, bob and carol, password "<name>-pass"); the install folder
// "C:\zivra\" also holds Config.ini naming the cloud, its authority and the device-information
// library, and is the current folder, as when the program runs.
//
// A program of these tests links the session test support and exports its symbols (its stand-in
// managers take the place of those the core library does not build yet): see
// zivra/testkit/CMakeLists.txt.
#include <memory>
#include <string>

#include "tools/testcloud/fixture/TestCloud.h"
#include "tools/testkit/TempDir.h"
#include "zivra/testkit/ProgramWindowTest.h"

class UserContext;

namespace zivratest {

class SignedInWindowTest : public ProgramWindowTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Who signs in before the test runs ("alice"); tests override it.
    virtual std::string account() const { return "alice"; }
    // Whether that account signs in before the test runs; tests of the sign-in itself say no and
    // get the context as the program makes it, not signed in.
    virtual bool signsInFirst() const { return true; }
    // The first context, signed in as account().
    UserContext* userContext() const { return context_; }
    testcloud::TestCloud& cloud();
    // An access token of account() of the test's own, for requests made beside the program
    // (asked of the cloud at the first call in a case; empty when the sign-in fails).
    const std::string& cloudToken();
    // Makes the signed-in user's own settings file reachable (the user id recorded, its folder
    // made), where windows read their per-user switches and limits; fails the test when it cannot.
    void useOwnSettingsFile();

private:
    std::unique_ptr<testkit::ScopedEnv> localAppData_;
    std::unique_ptr<testkit::ScopedEnv> installDir_;
    std::wstring oldCurrent_;
    UserContext* context_ = nullptr;
    std::string cloudToken_;
};

}  // namespace zivratest
