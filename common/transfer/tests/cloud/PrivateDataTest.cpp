// What a signed-in run with an upload leaves in the user's data: every folder the system made is
// the owner's alone (0700) and every file in it (databases, their journals, logs, settings) too
// (0600). The transfer tables hold upload addresses whose key alone lists and writes an upload's
// parts; another account of the machine must not read them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "common/transfer/tests/cloud/CloudQueueSupport.h"

using namespace cloudqueue;

namespace {

struct Entry {
    std::string path;  // below the walked folder
    bool folder;
    unsigned mode;
};

std::vector<Entry> walk(const std::string& top) {
    std::vector<Entry> entries;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(top, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        struct stat st;
        if (lstat(it->path().c_str(), &st) != 0) continue;
        entries.push_back({it->path().string().substr(top.size()), S_ISDIR(st.st_mode), st.st_mode & 07777u});
    }
    return entries;
}

class PrivateDataTest : public CloudQueueTest {};

TEST_F(PrivateDataTest, ASignedInRunWithAnUploadLeavesOnlyPrivateFilesAndFolders) {
    // A file of several parts, so that its upload address and parts went through the tables.
    ASSERT_TRUE(writePattern(sub("docs/report.bin"), 3 * 1024 * 1024, 5));
    ASSERT_EQ(0, manager()->upload(L"report", local(L"C:\\docs\\report.bin", 1), remoteFolder(0), 1));
    ASSERT_TRUE(runUntilEmpty(std::chrono::seconds(120)));
    // And one that stays queued: its rows stay in the tables at the end of the run.
    ASSERT_TRUE(writePattern(sub("docs/later.bin"), 1024 * 1024, 6));
    manager()->changeWorkMode(1);
    ASSERT_EQ(0, manager()->upload(L"later", local(L"C:\\docs\\later.bin", 1), remoteFolder(0), 1));

    const std::string data = sub("local");
    const std::vector<Entry> entries = walk(data);
    ASSERT_FALSE(entries.empty());
    // The fixture made the application's folder and put the log configuration in it.
    const std::set<std::string> madeByTheTest = {"/Zivra", "/Zivra/log4cpp.conf"};
    bool sawTables = false;
    for (const Entry& e : entries) {
        const bool ours = madeByTheTest.count(e.path) == 0;
        std::printf("%04o %s %s%s\n", e.mode, e.folder ? "folder" : "file  ", e.path.c_str(),
                    ours ? "" : " (made by the test)");
        if (e.path.find("TransTaskTables") != std::string::npos) sawTables = true;
        if (ours) {
            EXPECT_EQ(e.mode, e.folder ? 0700u : 0600u) << e.path;
        }
    }
    EXPECT_TRUE(sawTables) << "the transfer tables were made under the user's data";
    // The user's hive of the registry is the user's alone as well.
    for (const Entry& e : walk(sub("registry"))) {
        std::printf("%04o %s registry%s\n", e.mode, e.folder ? "folder" : "file  ", e.path.c_str());
        if (e.path.find("HKCU") != std::string::npos || e.path.find("protect") != std::string::npos) {
            EXPECT_EQ(e.mode, e.folder ? 0700u : 0600u) << e.path;
        }
    }
}

}  // namespace
