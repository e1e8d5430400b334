// The data folder the test cloud keeps its accounts in: made private when missing, and refused when
// another user owns it or others can write it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "tools/testcloud/CloudServer.h"

namespace testcloud {
namespace {

class DataFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/testcloud-data-XXXXXX";
        // mkdtemp replaces the X's in place, so it needs a writable string, which afterwards holds
        // the real folder name.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        // Takes an error code so that a failed removal does not throw out of the tear-down.
        std::filesystem::remove_all(dir_, ec);
    }
    // The start's failure text, or "" when the server started.
    static std::string startIn(const std::string& dataDir) {
        ServerOptions options;
        options.dataDir = dataDir;
        options.plain = true;
        // Local to this call, so the server is gone when the text is returned and the test can
        // look at the folder.
        CloudServer server(options);
        try {
            server.start();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }
    static unsigned modeOf(const std::string& path) {
        struct stat st {};
        // The mask keeps the sticky and set-id bits along with the permissions. 0xFFFF lies
        // outside it, so a failed stat never equals a real mode.
        return ::stat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0xFFFFu;
    }
    std::string dir_;
};

TEST_F(DataFolderTest, AMissingFolderIsMadePrivate) {
    // The parents "a" and "b" are missing as well, so the start has to make the whole path.
    std::string data = dir_ + "/a/b/cloud";
    EXPECT_EQ(startIn(data), "");
    EXPECT_EQ(modeOf(data), 0700u);
    EXPECT_TRUE(std::filesystem::exists(data + "/cloud.db"));
}

// What decides is write permission for the group or for others: 0755 passes, while 0770 and 0707
// fail. The sticky bit does not excuse it, so 01777 fails too.
TEST_F(DataFolderTest, AFolderOthersCanWriteIsRefused) {
    struct Row {
        unsigned mode;
        bool refused;
    };
    const Row rows[] = {{0700, false}, {0750, false}, {0755, false}, {0770, true},
                        {0707, true},  {0777, true},  {01777, true}};
    for (const Row& row : rows) {
        std::string data = dir_ + "/mode-" + std::to_string(row.mode);
        ASSERT_EQ(::mkdir(data.c_str(), 0700), 0);
        // Set separately because the umask may strip bits from the mode given to mkdir.
        ASSERT_EQ(::chmod(data.c_str(), row.mode), 0);
        std::string failure = startIn(data);
        if (row.refused) {
            EXPECT_NE(failure.find("others can write"), std::string::npos)
                << std::oct << row.mode << " " << failure;
            // The refusal must come before the database is created, so the folder stays untouched.
            EXPECT_FALSE(std::filesystem::exists(data + "/cloud.db")) << std::oct << row.mode;
        } else {
            EXPECT_EQ(failure, "") << std::oct << row.mode;
        }
    }
}

TEST_F(DataFolderTest, AFolderAnotherUserOwnsIsRefused) {
    // The root folder belongs to root; as root, a folder given to nobody stands for another user's.
    std::string data = "/";
    if (::geteuid() == 0) {
        data = dir_ + "/nobodys";
        ASSERT_EQ(::mkdir(data.c_str(), 0700), 0);
        // Giving a folder to another user takes root's rights, hence the two ways of running this
        // test.
        ASSERT_EQ(::chown(data.c_str(), 65534, 65534), 0);
    }
    std::string failure = startIn(data);
    EXPECT_NE(failure.find("belongs to uid"), std::string::npos) << failure;
    EXPECT_FALSE(std::filesystem::exists(data + "/cloud.db"));
}

TEST_F(DataFolderTest, AFileInsteadOfAFolderIsRefused) {
    std::string data = dir_ + "/file";
    FILE* f = std::fopen(data.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_NE(startIn(data).find("is not a folder"), std::string::npos);
}

}  // namespace
}  // namespace testcloud
