// The patch data store over the signed-in user's version file: new data need nothing, older data
// are upgraded once, the test switch makes an upgrade fail or wait for its gate.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <thread>

#include "cloudwire/model/Configure.h"
#include "common/session/ConfigureMgr.h"
#include "platform/fs/DriveMap.h"
#include "platform/fs/FileSystem.h"
#include "platform/ini/Ini.h"
#include "platform/kobj/KernelObjects.h"
#include "tools/testkit/TempDir.h"
#include "tools/testkit/session/SessionTestSupport.h"
#include "zivra/patchstore/PatchstoreMgr.h"

namespace {

// Signs alice in for each test and derives the version file's path separately from the store, so
// the checks read the file itself rather than trust the store's answers.
class PatchstoreMgrTest : public sessiontest::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        ASSERT_TRUE(signIn("alice"));
        const std::wstring userFile = first()->getConfigureMgr()->getConfigure()->UserConfigPath;
        ASSERT_FALSE(userFile.empty());
        versionFile_ = userFile.substr(0, userFile.find_last_of(L'\\') + 1) + patchstore::kVersionFileName;
    }
    void TearDown() override {
        // The store outlives a test unless released, and it keeps the path it was built with; the
        // next test would otherwise be given this one's object.
        PatchstoreMgr::release();
        SessionTest::TearDown();
    }
    // The default of -1 tells a missing file or key from a stored number.
    int version() const { return static_cast<int>(GetPrivateProfileIntW(L"DATA", L"Version", -1, versionFile_.c_str())); }
    void setVersion(int v) {
        ASSERT_TRUE(WritePrivateProfileStringW(L"DATA", L"Version", std::to_wstring(v).c_str(), versionFile_.c_str()));
    }

    std::wstring versionFile_;
};

TEST_F(PatchstoreMgrTest, NewDataStartAtTheCurrentVersion) {
    PatchstoreMgr* store = PatchstoreMgr::getInstance(first());
    ASSERT_NE(nullptr, store);
    EXPECT_EQ(store, PatchstoreMgr::getInstance(nullptr)) << "one object for the process";
    EXPECT_FALSE(store->needsUpgrade());
    EXPECT_EQ(patchstore::kDataVersion, version());
    // The first call wrote the file, so this one takes the other path: it reads 2 and compares.
    EXPECT_FALSE(store->needsUpgrade());
    // Among the user's settings, the owner's alone, its lock too.
    const std::string path = zplat::windowsToLinuxPath(versionFile_);
    for (const std::string& file : {path, path + ".lock"}) {
        struct stat st;
        ASSERT_EQ(0, stat(file.c_str(), &st)) << file;
        // The mask drops the file type bits; 0600 leaves reading and writing to the owner and
        // nothing to others.
        EXPECT_EQ(0600u, st.st_mode & 0777u) << file;
    }
}

TEST_F(PatchstoreMgrTest, OlderDataAreUpgradedOnce) {
    // Stores 1 while kDataVersion is 2, the case just below the limit.
    setVersion(patchstore::kDataVersion - 1);
    PatchstoreMgr* store = PatchstoreMgr::getInstance(first());
    EXPECT_TRUE(store->needsUpgrade());
    EXPECT_TRUE(store->runUpgrade());
    EXPECT_EQ(patchstore::kDataVersion, version());
    EXPECT_FALSE(store->needsUpgrade());
    PatchstoreMgr::release();
    EXPECT_EQ(nullptr, PatchstoreMgr::getInstance(nullptr)) << "released, and no context to make one";
}

TEST_F(PatchstoreMgrTest, FailingUpgradeLeavesTheDataAsTheyWere) {
    testkit::ScopedEnv fail("ZIVRA_PATCHSTORE_TEST", "fail");
    setVersion(1);
    PatchstoreMgr* store = PatchstoreMgr::getInstance(first());
    EXPECT_TRUE(store->needsUpgrade());
    EXPECT_FALSE(store->runUpgrade());
    EXPECT_EQ(1, version());
    // The switch acts on runUpgrade only, so needsUpgrade still compares the untouched 1 with 2.
    EXPECT_TRUE(store->needsUpgrade());
}

TEST_F(PatchstoreMgrTest, SlowUpgradeEndsWhenItsGateOpens) {
    testkit::ScopedEnv slow("ZIVRA_PATCHSTORE_TEST", "slow");
    // Created before the thread starts and held until after the join, so both sides share one
    // event. Being manual-reset it stays signalled, and SetEvent counts even if the worker has not
    // begun to wait.
    HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, L"ZivraPatchstoreGate");
    ASSERT_NE(nullptr, gate);
    setVersion(1);
    PatchstoreMgr* store = PatchstoreMgr::getInstance(first());
    bool result = false;
    std::thread upgrade([&] { result = store->runUpgrade(); });
    // Holds whether or not the thread has reached the gate yet, since the write comes after the
    // wait.
    EXPECT_EQ(1, version()) << "nothing is written before the gate opens";
    SetEvent(gate);
    // The join also makes the worker's write to result visible here; result must not be read
    // earlier.
    upgrade.join();
    EXPECT_TRUE(result);
    EXPECT_EQ(patchstore::kDataVersion, version());
    CloseHandle(gate);
}

}  // namespace
