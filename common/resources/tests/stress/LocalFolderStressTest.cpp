// Acceptance run of the local folder listing: a folder and a drive root of many entries (20 000 at
// full size with ZIVRA_STRESS_FULL=1, a tenth otherwise), some marked hidden and excluded by the
// server's attribute mask.
#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/stat.h>

#include <list>
#include <set>
#include <string>

#include "common/foundation/ResultCodes.h"
#include "common/resources/LocalFolder.h"
#include "common/resources/tests/support/FolderTree.h"
#include "tools/testkit/session/SessionTestSupport.h"
#include "tools/testkit/StressSize.h"
#include "tools/testkit/TempDir.h"

namespace {

// Signs in and scripts the server's exclusion rule before a folder is listed, so both tests run
// under the same rule.
class LocalFolderStressTest : public sessiontest::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        ASSERT_TRUE(signIn());
        Json::Value option(Json::objectValue);
        option["option"] = "backupForbiddenRule";
        option["value"] = "BackupDisableAttr:2>";
        Json::Value list(Json::arrayValue);
        // The configuration answer is an array of option objects, here with a single one.
        list.append(option);
        Json::StreamWriterBuilder writer;
        scriptReply("GET", "/uam/api/v2/config", 200, Json::writeString(writer, list), 1);
    }

    // 2 000 sub-folders, 18 000 files and 100 hidden entries at full size.
    static foldertest::TreeShape shape() {
        // The scale is 10 at full size and 1 otherwise, so a reduced run makes 200 folders, 1 800
        // files and 10 hidden entries.
        const int scale = testkit::stressSize(10, 1);
        return foldertest::TreeShape{200 * scale, 1800 * scale, 10 * scale};
    }
};

TEST_F(LocalFolderStressTest, LargeFolderListsFoldersFirstWithoutExcludedEntries) {
    ASSERT_EQ(0, mkdir(sub("big").c_str(), 0700));
    // The tree is made on the real directory, while the returned names are those the listing has
    // to show, without the hidden ones.
    const std::set<std::wstring> visible = foldertest::makeTree(sub("big"), L"C:\\big", shape());
    LocalFolder folder(Path(), first());
    folder.localPath = L"C:\\big";
    // The same id is handed to the comparison below, so the two must be changed together.
    folder.info.id = 77;
    std::list<FILE_DIR_INFO> out;
    ASSERT_EQ(resultcode::kOk, folder.listFolder(out));
    // The expected names form a set, so an entry listed twice would make the listing longer.
    EXPECT_EQ(visible.size(), out.size());
    foldertest::expectListingMatchesDisk(out, L"C:\\big", visible, 77);
}

TEST_F(LocalFolderStressTest, LargeDriveRootListsFoldersFirstWithoutExcludedEntries) {
    testkit::TempDir other;
    // Drive D gets a directory of its own so that the tree lies directly in a drive root. Being
    // declared after the directory, the setting is given up before the directory is.
    testkit::ScopedEnv drives("ZIVRA_DRIVES", "C=" + root() + ";D=" + other.path());
    const std::set<std::wstring> visible = foldertest::makeTree(other.path(), L"D:", shape());
    LocalFolder folder(Path(), first());
    // The root is spelled without a trailing backslash, and its id is 0.
    folder.localPath = L"D:";
    folder.info.id = 0;
    std::list<FILE_DIR_INFO> out;
    ASSERT_EQ(resultcode::kOk, folder.listFolder(out));
    EXPECT_EQ(visible.size(), out.size());
    foldertest::expectListingMatchesDisk(out, L"D:", visible, 0);
}

}  // namespace
