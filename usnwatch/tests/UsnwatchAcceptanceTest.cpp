// Acceptance runs of the service (label stress): a thousand changes read back through the
// protocol, and the service killed while files change.
#include <signal.h>
#include <sys/stat.h>

#include <map>
#include <set>

#include "platform/fs/FileSystem.h"
#include "platform/services/Services.h"
#include "platform/text/Text.h"
#include "platform/usnjournal/UsnJournal.h"
#include "tools/testkit/StressSize.h"
#include "usnwatch/tests/UsnwatchTestKit.h"

namespace {

using namespace usnwatchtest;
using KestroThriftService::KestroBackupNode;

class UsnwatchAcceptanceTest : public ServiceFixture {};

int64_t idOf(const std::string& path) { return static_cast<int64_t>(zplat::fileIdOfLinuxPath(path)); }

// What one entry's records say: its reasons joined, and its last parent and name.
struct Told {
    int32_t reasons = 0;
    int64_t parent = 0;
    std::string name;
    int32_t attributes = 0;
};
// Folds the records of one id in list order: reasons are joined with OR, the rest is overwritten.
// A create followed by a rename thus leaves both reason bits and the new name, so the list must be
// in USN order.
std::map<int64_t, Told> byId(const std::vector<KestroBackupNode>& nodes) {
    std::map<int64_t, Told> told;
    for (const auto& n : nodes) {
        Told& t = told[n.localId];
        t.reasons |= n.reason;
        t.parent = n.localParent;
        t.name = n.path;
        t.attributes = n.fileAttribute;
    }
    return told;
}

TEST_F(UsnwatchAcceptanceTest, ThousandChangesComeBackWithIdsParentsNamesAndReasons) {
    const int changes = testkit::stressSize(1000, 200);
    ASSERT_TRUE(startService());
    Client client(port);
    ASSERT_TRUE(client.open());
    ASSERT_EQ(client->CreateBackup("C:\\"), 0);
    // CreateBackup answers 0 even for a volume it cannot open, so this position is the real sign
    // that the journal is there.
    const int64_t start = client->GetNextUSN("C:\\");
    ASSERT_GE(start, 0);

    // reason holds the bits that must be among those recorded; others may be present too. For an
    // entry that is not alive, the parent is not checked and the path must be empty.
    struct Expect {
        std::string path;  // relative, after the change
        int64_t id;
        int32_t reason;
        bool alive;
        bool folder;
    };
    std::vector<Expect> expects;
    const std::string accents = "\xC3\xA9t\xC3\xA9-\xE6\x96\x87\xE4\xBB\xB6";  // "été-文件"
    // First every folder and file is made, and the service takes them in; then each gets its change.
    // (An entry made and changed again before the recorder sees it is recorded as the disk shows
    // it then: a file renamed at once is one made under its last name.)
    struct Made {
        std::string folder;
        std::string file;
        int64_t folderId;
        int64_t fileId;
    };
    std::vector<Made> made;
    int count = 0;
    // Each round counts three changes, so 1000 takes 334 rounds and 1002 changes.
    for (int i = 0; count < changes; ++i) {
        Made m;
        m.folder = "dir-" + std::to_string(i) + (i % 4 == 0 ? "-" + accents : "");
        ASSERT_EQ(mkdir((c + "/" + m.folder).c_str(), 0755), 0);
        m.folderId = idOf(c + "/" + m.folder);
        m.file = m.folder + "/file-" + std::to_string(i) + (i % 3 == 0 ? "-" + accents : "") + ".txt";
        ASSERT_TRUE(testkit::writeFile(c + "/" + m.file, std::string(10 + i % 20, 'x')));
        // Ids are taken now, because they outlast a rename while the old path does not, and a
        // deleted entry could no longer be asked.
        m.fileId = idOf(c + "/" + m.file);
        made.push_back(m);
        count += 3;  // two creates and, below, one change each
    }
    // One path of more than 300 UTF-16 units.
    std::string deep;
    for (int level = 0; level < 3; ++level) {
        deep += (level ? "/" : "") + std::string(100, static_cast<char>('p' + level));
        ASSERT_EQ(mkdir((c + "/" + deep).c_str(), 0755), 0);
    }
    // 100 + 1 + 100 + 1 + 100 + 1 + 16 units make 319, and "C:\" brings the path asked for below
    // to 322.
    const std::string longFile = deep + "/the-long-one.txt";
    ASSERT_TRUE(testkit::writeFile(c + "/" + longFile, "long"));
    expects.push_back({longFile, idOf(c + "/" + longFile), USN_REASON_FILE_CREATE, true, false});
    // Separates the two phases: a position past start shows that creates have reached the journal
    // before the first change is made.
    ASSERT_GT(client->GetNextUSN("C:\\"), start);

    for (size_t i = 0; i < made.size(); ++i) {
        const Made& m = made[i];
        const std::string renamedFolder = m.folder + "-renamed";
        switch (i % 5) {
            case 0:  // rewritten with more data; its folder renamed
                // Written before the folder is renamed, since m.file still names the old folder.
                // 500 bytes exceed the 10 to 29 written before, so the file grows.
                ASSERT_TRUE(testkit::writeFile(c + "/" + m.file, std::string(500, 'y')));
                ASSERT_EQ(rename((c + "/" + m.folder).c_str(), (c + "/" + renamedFolder).c_str()), 0);
                expects.push_back({renamedFolder, m.folderId,
                                   USN_REASON_FILE_CREATE | USN_REASON_RENAME_NEW_NAME, true, true});
                // Puts the new folder name before the rest of the old path: "dir-5/file-5.txt"
                // becomes "dir-5-renamed/file-5.txt". No rename is asked of the file, whose own
                // name did not change.
                expects.push_back({renamedFolder + m.file.substr(m.folder.size()), m.fileId,
                                   USN_REASON_FILE_CREATE | USN_REASON_DATA_EXTEND, true, false});
                break;
            case 1: {  // renamed in its folder
                const std::string renamed =
                    m.folder + "/renamed-" + std::to_string(i) + "-" + accents + ".txt";
                ASSERT_EQ(rename((c + "/" + m.file).c_str(), (c + "/" + renamed).c_str()), 0);
                expects.push_back({m.folder, m.folderId, USN_REASON_FILE_CREATE, true, true});
                expects.push_back(
                    {renamed, m.fileId, USN_REASON_FILE_CREATE | USN_REASON_RENAME_NEW_NAME, true, false});
                break;
            }
            case 2: {  // moved to the root
                const std::string moved = "moved-" + std::to_string(i) + ".txt";
                ASSERT_EQ(rename((c + "/" + m.file).c_str(), (c + "/" + moved).c_str()), 0);
                expects.push_back({moved, m.fileId, USN_REASON_RENAME_NEW_NAME, true, false});
                break;
            }
            case 3:  // overwritten in place, same size
                // i is the index the file was made with, so the length is the same again. Only the
                // create is demanded, not a record of the overwriting.
                ASSERT_TRUE(testkit::writeFile(c + "/" + m.file, std::string(10 + i % 20, 'z')));
                expects.push_back({m.file, m.fileId, USN_REASON_FILE_CREATE, true, false});
                break;
            default:  // deleted, with its folder
                // The file goes first, as rmdir takes only an empty folder.
                ASSERT_EQ(unlink((c + "/" + m.file).c_str()), 0);
                ASSERT_EQ(rmdir((c + "/" + m.folder).c_str()), 0);
                expects.push_back(
                    {m.file, m.fileId, USN_REASON_FILE_CREATE | USN_REASON_FILE_DELETE, false, false});
                expects.push_back(
                    {m.folder, m.folderId, USN_REASON_FILE_CREATE | USN_REASON_FILE_DELETE, false, true});
                break;
        }
    }
    // Must precede the read: GetBackupNode goes no further than the next USN of the last query, so
    // without this call the changes of the second phase would be left out.
    ASSERT_GT(client->GetNextUSN("C:\\"), start);
    std::vector<KestroBackupNode> nodes;
    client->GetBackupNode(nodes, "C:\\", start);
    const auto told = byId(nodes);
    for (const Expect& e : expects) {
        SCOPED_TRACE(e.path);
        auto t = told.find(e.id);
        ASSERT_TRUE(t != told.end());
        EXPECT_EQ(t->second.reasons & e.reason, e.reason);
        const std::string name = e.path.substr(e.path.rfind('/') + 1);
        EXPECT_EQ(t->second.name, name);
        const std::string parent =
            e.path.find('/') == std::string::npos ? "" : e.path.substr(0, e.path.rfind('/'));
        if (e.alive) {
            // An entry in the root has the root folder as parent, whose id is record 5 with
            // sequence number 5 in the top 16 bits.
            EXPECT_EQ(t->second.parent,
                      parent.empty() ? static_cast<int64_t>(0x0005000000000005ll) : idOf(c + "/" + parent));
        }
        EXPECT_EQ((t->second.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0, e.folder);
        std::string path;
        client->GetFullPathByFileId(path, "C:\\", e.id);
        if (e.alive) {
            std::string windows = "C:\\" + e.path;
            for (char& ch : windows)
                if (ch == '/') ch = '\\';
            EXPECT_EQ(path, windows);
        } else {
            EXPECT_EQ(path, "");
        }
    }
    std::printf("%zu changes, %zu records\n", expects.size(), nodes.size());
}

// Three outcomes count as no loss: no position after the restart, a failed read followed by an
// unknown position, or a create record for each file written.
TEST_F(UsnwatchAcceptanceTest, KilledServiceLosesNoChange) {
    const int files = testkit::stressSize(600, 150);
    ASSERT_TRUE(startService());
    int64_t stored = 0;
    {
        Client client(port);
        ASSERT_TRUE(client.open());
        ASSERT_EQ(client->CreateBackup("C:\\"), 0);
        stored = client->GetNextUSN("C:\\");
        ASSERT_GE(stored, 0);
    }
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE service = OpenServiceW(manager, L"usnwatch", SERVICE_QUERY_STATUS);
    ASSERT_NE(service, nullptr);
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    ASSERT_TRUE(QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&status),
                                     sizeof(status), &needed));
    ASSERT_NE(status.dwProcessId, 0u);
    std::set<int64_t> made;
    for (int i = 0; i < files; ++i) {
        const std::string path = c + "/f" + std::to_string(i);
        ASSERT_TRUE(testkit::writeFile(path, "data"));
        made.insert(idOf(path));
        // With 600 files the kill comes after the one at index 300; the 299 that follow are
        // written after it.
        if (i == files / 2) {
            ASSERT_EQ(kill(static_cast<pid_t>(status.dwProcessId), SIGKILL), 0);  // kill -9
        }
    }
    EXPECT_TRUE(waitUntil([&] {
        // SERVICE_STATUS_PROCESS begins with the fields of SERVICE_STATUS, so the cast lets the
        // shorter call fill dwCurrentState in place.
        return QueryServiceStatus(service, reinterpret_cast<SERVICE_STATUS*>(&status)) &&
               status.dwCurrentState == SERVICE_STOPPED;
    }));
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    ASSERT_EQ(runProgram({"start"}).lines, std::vector<std::string>{"start ok"});
    // A start that reports success need not mean that the port is open yet, so wait before
    // connecting.
    ASSERT_TRUE(waitUntil([&] { return listening(); }));
    Client client(port);
    ASSERT_TRUE(client.open());
    client->CreateBackup("C:\\");
    const int64_t next = client->GetNextUSN("C:\\");
    if (next == -1) {
        std::printf("after the kill: no position, the engine scans again\n");
        return;  // nothing is lost: the engine scans the volume again
    }
    std::vector<KestroBackupNode> nodes;
    client->GetBackupNode(nodes, "C:\\", stored);
    ASSERT_GE(next, stored);
    // A failed read leaves the reply as it was, here empty, and the next position then answers -1
    // once.
    if (nodes.empty()) {
        // The journal ended: the next position is unknown, and the engine hears so.
        EXPECT_EQ(client->GetNextUSN("C:\\"), -1);
        return;
    }
    std::printf("after the kill: %zu records from the stored position for %d files\n", nodes.size(), files);
    const auto told = byId(nodes);
    // Checks files from before and after the kill alike; each needs its create among the joined
    // reasons, whatever else was recorded.
    for (int64_t id : made) {
        auto t = told.find(id);
        ASSERT_TRUE(t != told.end()) << std::hex << id;
        EXPECT_NE(t->second.reasons & USN_REASON_FILE_CREATE, 0) << std::hex << id;
    }
}

}  // namespace
