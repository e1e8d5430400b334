/*
 * Builds a signed-in session around each window test and takes it down again. SetUp goes from the
 * base fixture to the shared cloud, the environment and folders, the current directory, and last
 * the user context with its sign-in, since each step relies on those before it. TearDown removes
 * windows before the session objects they show, then restores the directory and environment. The
 * cloud outlives the single test, so its scripts and journal are cleared here to keep one case
 * from affecting the next.
 */
#include "zivra/testkit/SignedInWindowTest.h"

#include "common/session/UserContext.h"
#include "common/session/UserContextMgr.h"
#include "common/session/UserInfoMgr.h"
#include "common/foundation/Utility.h"
#include "zivra/ui_kit/RegistryAccess.h"
#include "zivra/ui_kit/UserConfig.h"
#include "metastore/ThumbMgr.h"
#include "platform/fs/FileSystem.h"
#include "tools/testkit/session/SessionTestSupport.h"
#include "tools/testkit/session/TestUserInfoMgr.h"

namespace zivratest {

void SignedInWindowTest::SetUp() {
    ProgramWindowTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so it has to be
    // checked here before going on.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(sessiontest::SharedCloud::get().started) << "the test cloud did not start";
    ASSERT_TRUE(cloud().reset());
    cloud().clearScripts();
    // The core library logs below C:\local and loads outside libraries from the install folder.
    localAppData_ = std::make_unique<testkit::ScopedEnv>("ZIVRA_LOCALAPPDATA", drivePath("local"));
    installDir_ = std::make_unique<testkit::ScopedEnv>("ZIVRA_INSTALL_DIR", installPath(""));
    ASSERT_TRUE(sessiontest::prepareClientFolders(installPath(""), drivePath("local")));
    wchar_t old[1024] = {};
    GetCurrentDirectoryW(1024, old);
    // Stays empty when SetUp stopped earlier, which tells TearDown that there is no directory to
    // restore.
    oldCurrent_ = old;
    ASSERT_TRUE(SetCurrentDirectoryW(installFolder().c_str()));
    context_ = UserContextMgr::getInstance()->createUserContext(sessiontest::kMainWindow);
    ASSERT_NE(context_, nullptr);
    if (signsInFirst()) {
        ASSERT_EQ(sessiontest::testAccountOf(context_)->signIn(account(), account() + "-pass"), 0)
            << "sign-in of " << account();
    }
    // Drops the requests made by the sign-in, so the journal a test reads starts with its own.
    cloud().clearJournal();
}

// GoogleTest runs this even after SetUp failed halfway, so each step has to cope with members that
// were never set.
void SignedInWindowTest::TearDown() {
    // The test's windows go first; then the contexts they were shown for.
    ProgramWindowTest::TearDown();
    // The thumbnail cache is bound to the session: the next test signs in anew.
    ThumbMgr::releaseInstance();
    UserContextMgr::releaseInstance();
    // The context belonged to the manager just released; the pointer must not outlive it.
    context_ = nullptr;
    cloudToken_.clear();
    cloud().clearScripts();
    if (!oldCurrent_.empty()) SetCurrentDirectoryW(oldCurrent_.c_str());
    installDir_.reset();
    localAppData_.reset();
}

testcloud::TestCloud& SignedInWindowTest::cloud() { return sessiontest::SharedCloud::get().cloud; }

const std::string& SignedInWindowTest::cloudToken() {
    // A failed sign-in leaves the token empty, so the next call asks the cloud again; a token once
    // obtained is reused until TearDown.
    if (cloudToken_.empty()) cloudToken_ = cloud().signIn(account(), account() + "-pass");
    return cloudToken_;
}

void SignedInWindowTest::useOwnSettingsFile() {
    ASSERT_NE(context_, nullptr);
    const int64_t id = context_->getUserInfoMgr()->getUserId();
    // The id is recorded before the path is asked for, because the settings path is the signed-in
    // user's own.
    ASSERT_EQ(0, Vessa::writeRegistryValue(Vessa::kSettingKey, L"UserID", std::to_wstring(id)));
    ASSERT_FALSE(Vessa::getUserConfigPath().empty());
    // Makes the folder alone; the settings file itself is not created here.
    ASSERT_EQ(0, createDirectories(getParentPath(Vessa::getUserConfigPath())));
}

}  // namespace zivratest
