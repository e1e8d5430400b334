// Acceptance runs of the full backup: a real tree on a mapped drive put under backup by a second
// program signed in to the test cloud (the main program's part), with the change-journal service
// running as a third; the server's tree, listed and downloaded as a user would, is compared with
// the disk. Sizes: the full ones with ZIVRA_STRESS_FULL=1, small ones by default.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include "cloudwire/client/RestClient.h"
#include "cloudwire/model/Configure.h"
#include "cloudwire/model/FileItem.h"
#include "common/foundation/Utility.h"
#include "common/resources/Path.h"
#include "common/resources/SyncFileSystemMgr.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/IWorkModeChangeNotify.h"
#include "common/session/NetworkMgr.h"
#include "common/session/PathMgr.h"
#include "common/session/UserContext.h"
#include "common/session/WorkModeMgr.h"
#include "tools/testkit/session/SessionTestSupport.h"
#include "fullsave/db/FullsaveDbMgrImpl.h"
#include "fullsave/db/FullsaveLocalDb.h"
#include "fullsave/db/FullsaveTaskDb.h"
#include "fullsave/db/FullsaveTaskInfo.h"
#include "fullsave/engine/FullsaveMgr.h"
#include "platform/fs/FileSystem.h"
#include "tools/testkit/ChildProcess.h"
#include "tools/testkit/StressSize.h"
#include "tools/testkit/TempDir.h"
#include "tools/testkit/TreeCompare.h"
#include "usnwatch/tests/UsnwatchTestKit.h"

using namespace sessiontest;
namespace fs = std::filesystem;

namespace {

constexpr int kKindRemoteFolder = 3;

using testkit::Tree;

class FullsaveBackupCloudStressTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        ASSERT_EQ(0, mkdir(eDrive_.c_str(), 0755));
        ASSERT_TRUE(signIn());
        ASSERT_EQ(0, first()->getConfigureMgr()->load());
        // Online, so that the session renews its token during a long run.
        // The test's session has no transfer manager to agree to the switch: a listener that does.
        WorkModeMgr* modes = first()->getWorkmodeMgr();
        modes->addNotify(&agree_);
        ASSERT_EQ(0, modes->changeWorkMode(WorkMode_Online));
        ASSERT_TRUE(waitFor([&] { return modes->getWorkMode() == WorkMode_Online; }, std::chrono::seconds(60)));
        ASSERT_TRUE(startJournal());
    }
    void TearDown() override {
        stopHost();
        stopJournal();
        SessionTest::TearDown();
    }

    // ---- the change-journal service ----
    bool startJournal() {
        usnwatchtest::ProgramRun install = usnwatchtest::runProgram({"install"});
        if (install.lines != std::vector<std::string>{"ok"}) return false;
        usnwatchtest::ProgramRun start = usnwatchtest::runProgram({"start"});
        if (start.lines != std::vector<std::string>{"start ok"}) return false;
        return usnwatchtest::waitUntil([&] { return journalListening(); }, 60000);
    }
    void stopJournal() { usnwatchtest::stopAndUninstall(); }
    bool journalListening() {
        usnwatchtest::Client probe(port_);
        return probe.open();
    }

    // ---- the host program ----
    void startHost(const std::vector<std::string>& arguments) {
        std::vector<std::string> all{"C:\\install"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        host_.reset(new testkit::ChildProcess(FULLSAVE_HOST, all));
        hostOutput_.clear();
        ASSERT_TRUE(host_->started());
    }
    // Reads the host's lines until one begins with the prefix; false at its end or the deadline.
    bool waitForLine(const std::string& prefix, std::string& found, int milliseconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        std::string line;
        for (;;) {
            const int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
            if (left <= 0 || !host_->readLine(line, left)) return false;
            hostOutput_ += line + "\n";
            if (line.rfind(prefix, 0) == 0) {
                found = line;
                return true;
            }
        }
    }
    // The host's "ended <state>" line; -1 when it ended without one.
    int waitHostEnd(int seconds) {
        std::string line;
        if (!waitForLine("ended ", line, seconds * 1000)) {
            ADD_FAILURE() << "the host did not end its run:\n" << hostOutput_;
            return -1;
        }
        host_->wait(seconds * 1000);
        return std::atoi(line.c_str() + 6);
    }
    void killHost() {
        if (host_) host_->kill9();
        host_.reset();
    }
    void stopHost() { killHost(); }
    std::string hostLog() { return testkit::readFile(sub("local/Zivra/Fullsave.log")); }
    static size_t occurrences(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }

    // ---- the local tree ----
    std::string disk(const std::string& relative) { return eDrive_ + "/" + relative; }
    static std::wstring windows(const std::string& relative) {
        std::wstring path = L"E:\\" + utf8ToWString(relative);
        for (wchar_t& c : path)
            if (c == L'/') c = L'\\';
        return path;
    }
    void writeFile(const std::string& relative, const std::string& content) {
        ASSERT_TRUE(testkit::writeFile(disk(relative), content)) << relative;
    }
    // A tree of about that many entries in three levels under "tree", with a filtered
    // subfolder, a hidden file, a system folder (both excluded by the settings' attribute mask)
    // and a mail archive.
    void buildTree(int entries) {
        const int tops = 10;
        const int subs = std::max(2, entries / 500);
        const int files = std::max(1, (entries - tops - tops * subs) / (tops * subs));
        for (int t = 0; t < tops; ++t) {
            for (int s = 0; s < subs; ++s) {
                const std::string folder = "tree/t" + std::to_string(t) + "/s" + std::to_string(s);
                fs::create_directories(disk(folder));
                for (int f = 0; f < files; ++f) {
                    const std::string name = folder + "/f" + std::to_string(f) + ".txt";
                    writeFile(name, "content of " + name);
                }
            }
        }
        fs::create_directories(disk("tree/t0/skip/deep"));
        writeFile("tree/t0/skip/no.txt", "filtered");
        writeFile("tree/t0/skip/deep/no.txt", "filtered");
        writeFile("tree/t1/hid.txt", "hidden");
        ASSERT_TRUE(SetFileAttributesW(L"E:\\tree\\t1\\hid.txt", FILE_ATTRIBUTE_HIDDEN));
        fs::create_directories(disk("tree/t2/sys"));
        writeFile("tree/t2/sys/no.txt", "system");
        ASSERT_TRUE(SetFileAttributesW(L"E:\\tree\\t2\\sys", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY));
        writeFile("tree/t3/mail.pst", std::string(3000, 'm'));
    }
    // What the backup should hold: the tree less the filtered, hidden and system items.
    Tree expectedTree() {
        return testkit::diskTree(disk("tree"), "", [](const std::string& place) {
            return place == "t0/skip" || place == "t2/sys" || place == "t1/hid.txt";
        });
    }

    // ---- the server's tree ----
    std::list<FILE_DIR_INFO> children(int64_t folder) {
        Path path = first()->getPathMgr()->makePath();
        path.id = folder;
        std::list<FILE_DIR_INFO> out;
        EXPECT_EQ(0, first()->getSyncFileSystemMgr()->listFolder(path, out, kKindRemoteFolder)) << folder;
        return out;
    }
    int64_t child(int64_t folder, const std::wstring& name) {
        for (const FILE_DIR_INFO& info : children(folder))
            if (info.name == name) return info.id;
        return -1;
    }
    std::string download(int64_t id) {
        RestClient* client = first()->getNetworkMgr()->getRestClient(0);
        std::string url;
        std::string content;
        if (client->getDownloadUrl(kAlice, id, url) == 0 &&
            client->downloadByUrl(url, "C:\\download.bin") == 0) {
            content = testkit::readFile(sub("download.bin"));
        }
        first()->getNetworkMgr()->releaseRestClient(client);
        return content;
    }
    // The tree the server holds for E:\tree under the backup root, listed and downloaded through
    // the client; duplicate names count as a fault of their own.
    Tree remoteTree(int* duplicates) {
        const int64_t root = child(0, L"MY-PC");
        const int64_t volume = root == -1 ? -1 : child(root, L"E");
        const int64_t top = volume == -1 ? -1 : child(volume, L"tree");
        EXPECT_NE(-1, top) << "the backup's top folder on the server";
        if (top == -1) return Tree();
        std::vector<std::string> twice;
        const Tree tree = testkit::readTree(
            top,
            [&](int64_t folder) {
                std::vector<testkit::ListedEntry> entries;
                for (const FILE_DIR_INFO& info : children(folder)) {
                    testkit::ListedEntry entry;
                    entry.id = info.id;
                    entry.name = wstringToUtf8(info.name);
                    entry.folder = info.type == FILE_TYPE_DIR;
                    if (!entry.folder) entry.sha1 = testkit::sha1Hex(download(info.id));
                    entries.push_back(entry);
                }
                return entries;
            },
            "", &twice);
        if (duplicates) *duplicates += static_cast<int>(twice.size());
        return tree;
    }
    // Every local item at its place with its content. The backup keeps the server's copies of
    // items deleted or taken out of the backup (left: those paths and what lies below them); any
    // other item only on the server is a fault, such as a renamed or moved item under its old name.
    void expectServerHoldsTheTree(const std::set<std::string>& left = {}) {
        int duplicates = 0;
        const Tree remote = remoteTree(&duplicates);
        const Tree local = expectedTree();
        EXPECT_EQ(0, duplicates) << "no name twice in a folder";
        testkit::TreeDifference difference = testkit::compareTrees(remote, local);
        auto kept = [&](const std::string& place) {
            for (const std::string& l : left)
                if (place == l || place.rfind(l + "/", 0) == 0) return true;
            return false;
        };
        difference.extra.erase(std::remove_if(difference.extra.begin(), difference.extra.end(), kept),
                               difference.extra.end());
        EXPECT_TRUE(difference.empty()) << "missing, different or only on the server:\n"
                                        << testkit::describe(difference, remote, local, 100);
    }

    // ---- the stored task ----
    // The stored journal position of E: among the volumes walked in full (-1: not walked).
    int64_t storedUsn() {
        Configure configure;
        first()->getConfigureMgr()->copyConfigure(configure);
        FullsaveDbMgrImpl databases(nullptr, configure);
        std::map<std::wstring, int64_t> volumes;
        databases.getTaskDb()->getVolumeInfo(volumes, 1);
        return volumes.count(L"E:") ? volumes[L"E:"] : -1;
    }

    void defineAndRun(int entries) {
        buildTree(entries);
        startHost({"define", "MY-PC", "E:\\tree", "--", "E:\\tree\\t0\\skip"});
        ASSERT_EQ(FULLSAVE_FINISHED, waitHostEnd(testkit::stressSize(3000, 300)));
    }

    testkit::TempDir eDir_;
    std::string eDrive_ = eDir_.sub("e");
    testkit::ScopedEnv drives_{"ZIVRA_DRIVES", "C=" + root() + ";E=" + eDrive_};
    testkit::ScopedEnv journals_{"ZIVRA_USNJOURNAL_DIR", sub("journals")};
    int port_ = usnwatchtest::freePort();
    testkit::ScopedEnv portEnv_{"ZIVRA_USNWATCH_PORT", std::to_string(port_)};
    std::unique_ptr<testkit::ChildProcess> host_;
    std::string hostOutput_;
    IWorkModeChangeNotify agree_;
};

TEST_F(FullsaveBackupCloudStressTest, AFullRunThenChangesBringTheTreeToTheServer) {
    defineAndRun(testkit::stressSize(20000, 150));
    expectServerHoldsTheTree();
    const int64_t firstUsn = storedUsn();
    EXPECT_GE(firstUsn, 0) << "the walk is complete";
    const size_t walks = occurrences(hostLog(), "backupDisk E:");

    // Changes of every kind, then a run now.
    const int changes = testkit::stressSize(1000, 24);
    std::set<std::string> left;
    for (int i = 0; i < changes; ++i) {
        const std::string folder = "tree/t" + std::to_string(4 + i % 6) + "/s" + std::to_string(i % 2);
        const std::string other = "tree/t" + std::to_string(4 + (i + 1) % 6) + "/s" + std::to_string(i % 2);
        const std::string name = "f" + std::to_string(i / 12) + ".txt";
        switch (i % 6) {
            case 0: writeFile(folder + "/new" + std::to_string(i) + ".txt", "new " + std::to_string(i)); break;
            case 1:
                if (fs::exists(disk(folder + "/" + name)))
                    fs::rename(disk(folder + "/" + name), disk(folder + "/renamed" + std::to_string(i) + ".txt"));
                break;
            case 2:
                if (fs::exists(disk(folder + "/" + name)))
                    fs::rename(disk(folder + "/" + name), disk(other + "/moved" + std::to_string(i) + ".txt"));
                break;
            case 3:
                if (fs::remove(disk(folder + "/" + name))) left.insert((folder + "/" + name).substr(5));
                break;
            case 4:
                if (fs::exists(disk(folder + "/" + name))) writeFile(folder + "/" + name, "changed " + std::to_string(i));
                break;
            case 5: fs::create_directories(disk(folder + "/made" + std::to_string(i))); break;
        }
    }
    // A folder moved into the filtered one leaves the backup.
    fs::rename(disk("tree/t9/s1"), disk("tree/t0/skip/s1"));
    left.insert("t9/s1");
    startHost({"restart"});
    ASSERT_EQ(FULLSAVE_FINISHED, waitHostEnd(testkit::stressSize(3000, 300)));
    expectServerHoldsTheTree(left);
    EXPECT_GT(storedUsn(), firstUsn) << "the journal was read on";
    EXPECT_EQ(walks, occurrences(hostLog(), "backupDisk E:")) << "no full walk";
}

// Two quick definitions (a folder taken back into the backup just after the first): the second
// stops the first run's scan and diff thread before that thread opened the transfer batch, and
// starts them over. The files must still reach the server, each handed over and uploaded once.
TEST_F(FullsaveBackupCloudStressTest, AFirstRunStartedOverByASecondDefinitionUploadsEveryFileOnce) {
    buildTree(testkit::stressSize(20000, 300));
    startHost({"define", "MY-PC", "E:\\tree", "--", "E:\\tree\\t0\\skip", "E:\\tree\\t9", "++",
               "E:\\tree\\t0\\skip"});
    ASSERT_EQ(FULLSAVE_FINISHED, waitHostEnd(testkit::stressSize(3000, 300)));
    expectServerHoldsTheTree();
    const std::string log = hostLog();
    EXPECT_EQ(2u, occurrences(log, "setBackupTask Entered")) << "the run was started over";
    std::map<std::string, int> uploads;
    const std::regex line("\\) upload path: E:\\\\tree\\\\(.*)\\.\\[");
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it) {
        std::string place = (*it)[1];
        std::replace(place.begin(), place.end(), '\\', '/');
        ++uploads[place];
    }
    for (const auto& file : testkit::filesOf(expectedTree())) {
        EXPECT_EQ(1, uploads[file.first]) << file.first << " uploaded once";
    }
}

TEST_F(FullsaveBackupCloudStressTest, AKilledRunResumesAndHoldsNoFileTwice) {
    buildTree(testkit::stressSize(20000, 300));
    // At full size the kills fall anywhere in the walk and the uploads; the small run kills during
    // the walk and the first folders, so that it stays short (a kill between an upload's end and
    // the storing of its outcome leaves the row to the stall release, a minute later).
    std::mt19937 random(11);
    std::uniform_int_distribution<int> delay(testkit::stressSize(200, 0), testkit::stressSize(20000, 150));
    startHost({"define", "MY-PC", "E:\\tree", "--", "E:\\tree\\t0\\skip"});
    std::string line;
    ASSERT_TRUE(waitForLine("state 1", line, 120000)) << hostOutput_;
    for (int kill = 0; kill < 5; ++kill) {
        std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
        killHost();
        startHost({"resume"});
        ASSERT_TRUE(waitForLine("signed in", line, 120000)) << hostOutput_;
    }
    int end = waitHostEnd(testkit::stressSize(3000, 300));
    if (end == FULLSAVE_FINISHED_WITH_FAILURES) {
        // The transfer engine resumes an upload of a killed process through the address it had
        // stored; when that upload had already been completed on the server, the address is gone
        // ("no such upload", -1404) and the item fails instead of being prepared again. The
        // backup's next run tries the row again.
        Configure configure;
        first()->getConfigureMgr()->copyConfigure(configure);
        FullsaveDbMgrImpl databases(nullptr, configure);
        std::list<FullsaveLocalNode> failed;
        databases.getLocalDb(L"E:")->getFailedNodes(failed, 0, -1);
        for (const FullsaveLocalNode& row : failed) EXPECT_EQ(-1404, row.error_code) << wstringToUtf8(row.path);
        startHost({"restart"});
        end = waitHostEnd(testkit::stressSize(3000, 300));
    }
    ASSERT_EQ(FULLSAVE_FINISHED, end);
    expectServerHoldsTheTree();
    EXPECT_GE(storedUsn(), 0) << "the walk is complete";
}

TEST_F(FullsaveBackupCloudStressTest, AJournalServiceRestartedBetweenRunsLosesNoChange) {
    defineAndRun(testkit::stressSize(2000, 100));
    stopJournal();
    writeFile("tree/t5/s0/while-away.txt", "written while the journal service was down");
    ASSERT_TRUE(fs::remove(disk("tree/t6/s1/f0.txt")));
    fs::rename(disk("tree/t7/s0/f0.txt"), disk("tree/t7/s0/renamed-away.txt"));
    ASSERT_TRUE(startJournal());
    writeFile("tree/t8/s0/after.txt", "written after the restart");
    startHost({"restart"});
    ASSERT_EQ(FULLSAVE_FINISHED, waitHostEnd(testkit::stressSize(3000, 300)));
    expectServerHoldsTheTree({"t6/s1/f0.txt"});
}

}  // namespace
