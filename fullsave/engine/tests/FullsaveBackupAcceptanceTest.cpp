// Acceptance runs of the backup engine, signed in against the test cloud, with the change-journal
// service as a second process watching drive E:. A tree is entered into the volume's table by the
// full scan and brought to the cloud through "fullsave_group", then changed and followed by the
// incremental scan; once plainly, once with the cloud failing a tenth of the requests at random
// (failed rows re-armed as the diff processing re-arms them), once with a journal service of our
// own answering hostile records. Every pending row is handed to the remote execution as the diff
// processing hands it over.
//
// The backup's databases and upload listener are made once per process (as in the client), so
// each run is a process of its own; CTest runs every test that way.
#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/inotify.h>
#include <thrift/server/TThreadedServer.h>
#include <thrift/transport/TServerSocket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/foundation/Utility.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/IWorkModeChangeNotify.h"
#include "common/session/UserContext.h"
#include "tools/testkit/session/SessionTestSupport.h"
#include "common/transfer/AsyncTaskMgr.h"
#include "fullsave/db/FullsaveDbMgrImpl.h"
#include "fullsave/db/FullsaveLocalDb.h"
#include "fullsave/db/FullsaveTaskDb.h"
#include "fullsave/db/FullsaveTaskInfo.h"
#include "fullsave/engine/FullsaveFullScan.h"
#include "fullsave/engine/FullsaveIncScan.h"
#include "fullsave/engine/FullsaveLocalFileImpl.h"
#include "fullsave/engine/FullsaveMgrImpl.h"
#include "fullsave/engine/FullsaveTransTask.h"
#include "fullsave/engine/FullsaveUtility.h"
#include "fullsave/engine/MFTReader.h"
#include "platform/fs/DriveMap.h"
#include "platform/fs/FileSystem.h"
#include "tools/testkit/SqliteProbe.h"
#include "tools/testkit/CloudTree.h"
#include "tools/testkit/StressSize.h"
#include "tools/testkit/TreeCompare.h"
#include "usnwatch/tests/UsnwatchTestKit.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int64_t kAlice = sessiontest::kAlice;

using testkit::Tree;
using testkit::TreeEntry;

// A journal service of our own on the client's port, one thread per connection as the real one
// (the scan asks for a path by id while its reader's connection is open): answers what the test
// scripts.
class ScriptedJournal : public KestroThriftService::KestroThriftServiceIf {
public:
    int32_t CreateBackup(const std::string&) override { return 0; }
    int64_t GetNextUSN(const std::string&) override { return nextUsn; }
    void GetBackupNode(std::vector<KestroThriftService::KestroBackupNode>& out, const std::string&, int64_t) override {
        out = records;
    }
    void GetFullPathByFileId(std::string& out, const std::string&, int64_t id) override {
        auto found = paths.find(id);
        out = found == paths.end() ? std::string() : found->second;
    }
    void SetMFTMaxSize(const std::string&, int64_t) override {}

    int64_t nextUsn = 0;
    std::vector<KestroThriftService::KestroBackupNode> records;
    std::map<int64_t, std::string> paths;
};

class BackupAcceptance : public sessiontest::SessionTest {
protected:
    BackupAcceptance() : driveMap_("ZIVRA_DRIVES", "C=" + root() + ";E=" + volume_.path()) {}

    void SetUp() override {
        zplat::reloadDriveMap();
        SessionTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(signIn());
        ASSERT_EQ(0, first()->getConfigureMgr()->load());
        ASSERT_TRUE(startService());
        // The transfer manager on line, the backup's listener registered and its group open.
        transfers_ = first()->getAsyncTaskMgr();
        ASSERT_NE(nullptr, transfers_);
        ASSERT_EQ(0, transfers_->init());
        ASSERT_EQ(0, FullsaveTransTask::getInstance(first())->init());
        modes_ = dynamic_cast<IWorkModeChangeNotify*>(transfers_);
        ASSERT_NE(nullptr, modes_);
        ASSERT_EQ(0, modes_->changeWorkMode(0));
        ASSERT_EQ(0, transfers_->beginAddAsyncTasks(kFullsaveGroupId, first()->id.id, kFullsaveTaskType));
        databases_ = dynamic_cast<FullsaveDbMgrImpl*>(FullsaveDbMgr::getInstance(first()));
        ASSERT_NE(nullptr, databases_);
        ASSERT_FALSE(FullsaveMgr::hasInstance()) << "these runs drive the engine's parts themselves";
        files_.reset(new FullsaveLocalFileImpl(first()));
        // The backup's root folder on the server and the task that names it.
        FullsaveLocalNode computer;
        computer.path = L"ACCEPT-PC";
        ASSERT_EQ(0, files_->createFolder(0, computer));
        computerId_ = computer.remote_id;
        FullsaveTaskInfo task;
        task.remote_id = computerId_;
        ASSERT_EQ(0, databases_->getTaskDb()->addNode(task));
        token_ = cloud().signIn("alice", "alice-pass");
        ASSERT_FALSE(token_.empty());
        probe_.reset(new testkit::SqliteProbe(databases_->databaseFolder() + L"local_E.db"));
    }
    void TearDown() override {
        cloud().clearFaults();
        if (modes_) modes_->changeWorkMode(1);
        stopScriptedJournal();
        stopService();
        probe_.reset();
        files_.reset();
        SessionTest::TearDown();
    }

    // ---- the change-journal service ----
    bool startService() {
        if (usnwatchtest::runProgram({"install"}).lines != std::vector<std::string>{"ok"}) return false;
        if (usnwatchtest::runProgram({"start"}).lines != std::vector<std::string>{"start ok"}) return false;
        serviceRunning_ = true;
        return usnwatchtest::waitUntil([&] { return listening(); });
    }
    void stopService() {
        if (!serviceRunning_) return;
        usnwatchtest::stopAndUninstall();
        serviceRunning_ = false;
    }
    bool listening() { return usnwatchtest::Client(port_).open(); }
    void startScriptedJournal() {
        scripted_ = std::make_shared<ScriptedJournal>();
        auto socket = std::make_shared<apache::thrift::transport::TServerSocket>("127.0.0.1", port_);
        server_ = std::make_shared<apache::thrift::server::TThreadedServer>(
            std::make_shared<KestroThriftService::KestroThriftServiceProcessor>(scripted_), socket,
            std::make_shared<apache::thrift::transport::TBufferedTransportFactory>(),
            std::make_shared<apache::thrift::protocol::TBinaryProtocolFactory>());
        serverThread_ = std::thread([this] { server_->serve(); });
        ASSERT_TRUE(usnwatchtest::waitUntil([&] { return listening(); }));
    }
    void stopScriptedJournal() {
        if (!server_) return;
        server_->stop();
        serverThread_.join();
        server_.reset();
    }

    // ---- the volume ----
    std::string disk(const std::string& relative) const { return volume_.path() + "/" + relative; }
    static std::wstring windows(const std::string& relative) {
        std::string path = "E:\\" + relative;
        std::replace(path.begin(), path.end(), '/', '\\');
        return utf8ToWString(path);
    }
    int64_t idOf(const std::string& relative) const {
        return static_cast<int64_t>(zplat::fileIdOfLinuxPath(disk(relative)));
    }
    // Content of its own for each write, so that no upload is answered from content already held.
    std::string content(const std::string& relative) {
        const int n = ++writes_;
        return relative + " #" + std::to_string(n) + " " + std::string(static_cast<size_t>(n % 97), 'z');
    }
    void write(const std::string& relative) { ASSERT_TRUE(testkit::writeFile(disk(relative), content(relative))); }
    void folder(const std::string& relative) { ASSERT_TRUE(fs::create_directory(disk(relative))) << relative; }

    // The journal exists before the tree is made, as on a machine in use.
    void openJournal() {
        int64_t usn = -1;
        ASSERT_EQ(0, MFTReader::create(first(), L"E:\\")->getNextUsn(usn));
        ASSERT_GE(usn, 0);
    }
    // A tree of about `entries` items under E:\tree, a tenth of them folders up to four deep, with
    // the folders the changes rename, move and delete, and two mail archives; beside it E:\outside,
    // which is not selected.
    void makeTree(int entries) {
        folder("tree");
        const int folders = std::max(8, entries / 10);
        for (int f = 0; f < folders; ++f) {
            // Folder f hangs under folder (f - 1) / 4 until four levels, then under the top.
            std::string path = "tree/d" + std::to_string(f);
            if (f >= 4 && depthOf(f) < 4) path = folders_[static_cast<size_t>((f - 4) / 4)] + "/d" + std::to_string(f);
            folder(path);
            folders_.push_back(path);
        }
        const int files = entries - folders - 2;
        for (int i = 0; i < files; ++i) {
            const std::string path = folders_[static_cast<size_t>(i) % folders_.size()] + "/f" + std::to_string(i) + ".txt";
            write(path);
            files_list_.push_back(path);
        }
        write("tree/mail.pst");
        write("tree/Archive.PST");
        folder("outside");
        write("outside/secret.txt");
    }
    int depthOf(int f) const {
        int depth = 1;
        for (int at = f; at >= 4; at = (at - 4) / 4) ++depth;
        return depth;
    }
    // E:\tree is the task's selection, E: its volume.
    void select() {
        FullsaveTaskDb* task = databases_->getTaskDb();
        ASSERT_EQ(0, task->updatePathInfo({L"E:\\tree"}, {}, {}, {}));
        ASSERT_EQ(0, task->updateIdByPath(L"E:\\tree", Fullsave::getIdByPath(first(), L"E:\\tree")));
        ASSERT_EQ(0, task->updateVolumeInfo({L"E:"}, {}));
    }
    int64_t storedUsn() {
        std::map<std::wstring, int64_t> volumes;
        databases_->getTaskDb()->getVolumeInfo(volumes);
        return volumes.count(L"E:") ? volumes[L"E:"] : 0;
    }
    FullsaveLocalDb* local() { return databases_->getLocalDb(L"E:"); }

    // ---- the engine ----
    // Hands every pending row to the remote execution and waits until the uploads' outcomes are
    // stored; true once no row has work or an upload under way.
    bool drain(std::chrono::seconds deadline) {
        const auto end = Clock::now() + deadline;
        FullsaveLocalDb* db = local();
        while (Clock::now() < end) {
            int64_t lastId = -1;
            int lastOp = -1;
            FullsaveLocalNode row;
            while (Clock::now() < end && db->getNextNode(row) == 0) {
                // A row that comes back unchanged waits for the next pass.
                if (row.local_id == lastId && row.op_type == lastOp) break;
                lastId = row.local_id;
                lastOp = row.op_type;
                files_->backup(db, row);
            }
            readJournal();
            if (count("(op_type&4)<>0") == 0 && count("error_code=0 AND op_type>=8 AND (op_type&7)=0") == 0) {
                // Uploads that ended while the journal was being read (a read of thousands of
                // entries takes a while) made their requests after it: read it once more, now that
                // nothing is under way.
                readJournal();
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    int64_t count(const std::string& condition) {
        return probe_->scalar("SELECT COUNT(1) FROM tb_LocalInfo WHERE " + condition);
    }
    // The failed rows made pending again, as the diff processing does when a run resumes them.
    void resumeFailed() {
        const bool groupFailed = transfers_->getDetailTasksCount(kFullsaveGroupId, 16) > 0;
        ASSERT_EQ(0, local()->resumeError(groupFailed));
        transfers_->resumeTask(kFullsaveGroupId);
    }

    // ---- the cloud ----
    // The files of alice announced for upload since the last look (one by one or in a batch of a
    // folder), by file name.
    void readJournal() {
        const Json::Value entries = cloud().journal(journalSeq_);
        for (const Json::Value& entry : entries) {
            journalSeq_ = std::max<int64_t>(journalSeq_, entry["seq"].asInt64());
            if (entry["method"].asString() != "PUT") continue;
            const std::string path = entry["path"].asString();
            Json::Value body;
            if (path == "/ufm/api/v2/files/1001/") {
                Json::Reader().parse(entry["body"].asString(), body);
                ++preUploads_[body["name"].asString()];
            } else if (path == "/ufm/api/v2/files/1001/multi") {
                Json::Reader().parse(entry["body"].asString(), body);
                for (const Json::Value& file : body["files"]) ++preUploads_[file["name"].asString()];
            }
        }
    }
    void clearJournal() {
        readJournal();
        preUploads_.clear();
    }
    int64_t childId(int64_t folder, const std::string& name) {
        return testkit::cloudChildId(cloud(), token_, kAlice, folder, name);
    }
    // The server's copy of E:\tree: the backup root, the volume's folder, then the tree; a name
    // twice in a folder is a failure.
    Tree cloudTree() {
        const int64_t volume = childId(computerId_, "E");
        const int64_t top = volume < 0 ? -1 : childId(volume, "tree");
        if (top < 0) return Tree();
        std::vector<std::string> twice;
        Tree tree = testkit::cloudTree(cloud(), token_, kAlice, top, "tree", &twice);
        for (const std::string& place : twice) ADD_FAILURE() << "twice on the server: " << place;
        return tree;
    }
    // What E:\tree holds now.
    Tree diskTree() { return testkit::diskTree(disk("tree"), "tree"); }
    // The table's rows of the item's name, for the failure messages.
    std::string rowsOf(const std::string& place) {
        std::string text;
        for (const auto& row : probe_->rows("SELECT op_type, error_code, remote_id, path FROM tb_LocalInfo WHERE local_id=" +
                                            std::to_string(idOf(place))))
            text += "[" + row[0] + " " + row[1] + " " + row[2] + " " + row[3] + "]";
        return text.empty() ? "none" : text;
    }
    // Every local item at its place on the server with its content; `kept` names files whose
    // server copy is meant to stay as it was (their digest then).
    void expectCloudHolds(const Tree& local, const std::map<std::string, std::string>& kept = {}) {
        const Tree remote = cloudTree();
        Tree want = local;
        for (const auto& [place, sha1] : kept)
            if (want.count(place)) want[place].sha1 = sha1;
        // Only what the disk holds is looked for: what must be gone is looked at by expectGone.
        const testkit::TreeDifference difference = testkit::compareTrees(remote, want);
        std::vector<std::string> missing = difference.missing;
        missing.insert(missing.end(), difference.different.begin(), difference.different.end());
        std::sort(missing.begin(), missing.end());
        for (size_t i = 0; i < missing.size() && i < 10; ++i) {
            const std::string& place = missing[i];
            auto found = remote.find(place);
            std::ostringstream held;
            if (found == remote.end())
                held << "nothing";
            else
                held << found->second;
            ADD_FAILURE() << place << ": want " << want.at(place) << ", the server has " << held.str()
                          << "; its rows (op, error, remote id): " << rowsOf(place);
        }
        EXPECT_EQ(0u, missing.size()) << "of " << local.size() << " items";
    }

    testkit::TempDir volume_;
    testkit::ScopedEnv driveMap_;
    testkit::TempDir state_;
    testkit::ScopedEnv journals_{"ZIVRA_USNJOURNAL_DIR", state_.sub("journals")};
    int port_ = usnwatchtest::freePort();
    testkit::ScopedEnv portEnv_{"ZIVRA_USNWATCH_PORT", std::to_string(port_)};
    bool serviceRunning_ = false;
    std::shared_ptr<ScriptedJournal> scripted_;
    std::shared_ptr<apache::thrift::server::TThreadedServer> server_;
    std::thread serverThread_;

    AsyncTaskMgr* transfers_ = nullptr;
    IWorkModeChangeNotify* modes_ = nullptr;
    FullsaveDbMgrImpl* databases_ = nullptr;
    std::unique_ptr<FullsaveLocalFileImpl> files_;
    std::unique_ptr<testkit::SqliteProbe> probe_;
    int64_t computerId_ = -1;
    std::string token_;
    int64_t journalSeq_ = 0;
    std::map<std::string, int> preUploads_;
    int writes_ = 0;
    std::vector<std::string> folders_;
    std::vector<std::string> files_list_;
};

// What a run of changes did, for the checks after it.
struct ChangeLog {
    std::set<std::string> uploaded;  // names of files new or with new content
    std::set<std::string> gone;      // places that must not be on the server any more
};

// ---- runs ----

class BackupChanges : public BackupAcceptance {
protected:
    // The tree brought to the cloud: a full scan and every pending row executed.
    void bringTreeToCloud(int entries) {
        openJournal();
        makeTree(entries);
        select();
        clearJournal();
        FullsaveFullScan::create(first())->backupDisk(L"E:", 0, computerId_);
        ASSERT_GT(storedUsn(), 0) << "the full scan stores the journal position it read from";
        ASSERT_TRUE(drain(std::chrono::seconds(1500)));
        EXPECT_EQ(0, count("error_code<>0")) << "no row failed";
    }
    // `changes` changes spread over the tree: new files and folders, renames (also twice) and
    // moves of files, deletions, new content, a file written twice, and the two mail archives
    // written twice.
    ChangeLog change(int changes) {
        ChangeLog log;
        std::mt19937 random(4711);
        // The last two folders are renamed and moved after these changes (changeFolders); nothing
        // here happens inside them. The journal of the mapped drives can miss an item made in a
        // folder whose parent moves before its recorder has looked at the new folder.
        const size_t usable = folders_.size() - 2;
        std::vector<std::string> pool;
        for (const std::string& file : files_list_) {
            const std::string folder = file.substr(0, file.rfind('/'));
            if (folder != folders_[usable] && folder != folders_[usable + 1]) pool.push_back(file);
        }
        std::shuffle(pool.begin(), pool.end(), random);
        size_t next = 0;
        auto take = [&] { return pool.at(next++); };
        auto name = [](const std::string& path) { return path.substr(path.rfind('/') + 1); };
        auto parent = [](const std::string& path) { return path.substr(0, path.rfind('/')); };
        for (int i = 0; i < changes; ++i) {
            const std::string tag = std::to_string(i);
            switch (i % 9) {
                case 0: {  // a new file
                    const std::string path = folders_[static_cast<size_t>(i) % usable] + "/new" + tag + ".txt";
                    write(path);
                    log.uploaded.insert(name(path));
                    break;
                }
                case 1: {  // a new folder with a file in it
                    const std::string dir = folders_[static_cast<size_t>(i) % usable] + "/newdir" + tag;
                    folder(dir);
                    write(dir + "/in" + tag + ".txt");
                    log.uploaded.insert("in" + tag + ".txt");
                    break;
                }
                case 2: {  // a file renamed in place
                    const std::string from = take();
                    const std::string to = parent(from) + "/renamed" + tag + ".txt";
                    fs::rename(disk(from), disk(to));
                    log.gone.insert(from);
                    break;
                }
                case 3: {  // a file moved to another folder
                    const std::string from = take();
                    std::string into = folders_[static_cast<size_t>(i * 7 + 3) % usable];
                    if (into == parent(from)) into = "tree";
                    fs::rename(disk(from), disk(into + "/" + name(from)));
                    log.gone.insert(from);
                    break;
                }
                case 4: {  // a file moved and renamed
                    const std::string from = take();
                    std::string into = folders_[static_cast<size_t>(i * 5 + 1) % usable];
                    if (into == parent(from)) into = "tree";
                    fs::rename(disk(from), disk(into + "/both" + tag + ".txt"));
                    log.gone.insert(from);
                    break;
                }
                case 5: {  // a file deleted
                    fs::remove(disk(take()));
                    break;
                }
                case 6: {  // new content
                    const std::string path = take();
                    write(path);
                    log.uploaded.insert(name(path));
                    break;
                }
                case 7: {  // a file renamed twice
                    const std::string from = take();
                    fs::rename(disk(from), disk(parent(from) + "/first" + tag + ".txt"));
                    fs::rename(disk(parent(from) + "/first" + tag + ".txt"), disk(parent(from) + "/second" + tag + ".txt"));
                    log.gone.insert(from);
                    log.gone.insert(parent(from) + "/first" + tag + ".txt");
                    break;
                }
                case 8: {  // a file created and changed again before the scan
                    const std::string path = "tree/twice" + tag + ".txt";
                    write(path);
                    write(path);
                    log.uploaded.insert(name(path));
                    break;
                }
            }
        }
        // The mail archives, each written twice: the lower-case one was uploaded within the
        // upload filter period and waits; the other extension case is not a mail archive.
        write("tree/mail.pst");
        write("tree/mail.pst");
        write("tree/Archive.PST");
        write("tree/Archive.PST");
        log.uploaded.insert("Archive.PST");
        return log;
    }
    // Renames and moves of folders that were backed up before (their files stay as they are).
    void changeFolders(ChangeLog& log) {
        const std::string renamedFrom = folders_.back();
        const std::string renamedTo = renamedFrom.substr(0, renamedFrom.rfind('/')) + "/renamedDir";
        fs::rename(disk(renamedFrom), disk(renamedTo));
        log.gone.insert(renamedFrom);
        const std::string movedFrom = folders_[folders_.size() - 2];
        if (movedFrom.rfind("tree/d", 0) == 0 && movedFrom.find('/', 5) == std::string::npos) {
            fs::rename(disk(movedFrom), disk("tree/d0/" + movedFrom.substr(5)));
        } else {
            fs::rename(disk(movedFrom), disk("tree/" + movedFrom.substr(movedFrom.rfind('/') + 1)));
        }
        log.gone.insert(movedFrom);
    }
    // The incremental scan and every pending row executed.
    void followChanges() {
        const int64_t before = storedUsn();
        clearJournal();
        ASSERT_EQ(0, FullsaveIncScan::create(first())->incBackup(L"E:\\", before));
        EXPECT_GT(storedUsn(), before) << "the position moves on after a whole read";
        ASSERT_TRUE(drain(std::chrono::seconds(900)));
    }
    // Each new or changed file reached the server once, nothing else was sent again.
    void expectUploadedOnce(const ChangeLog& log) {
        std::map<std::string, int> want;
        for (const std::string& name : log.uploaded) want[name] = 1;
        EXPECT_EQ(want, preUploads_);
    }
    void expectGone(const ChangeLog& log) {
        const Tree remote = cloudTree();
        for (const std::string& place : log.gone) EXPECT_EQ(0u, remote.count(place)) << place << " stayed on the server";
    }
};

TEST_F(BackupChanges, ATreeAndItsChangesReachTheCloudOnce) {
    const int entries = testkit::stressSize(5000, 300);
    const int changes = testkit::stressSize(500, 54);
    ASSERT_NO_FATAL_FAILURE(bringTreeToCloud(entries));
    const Tree brought = diskTree();
    expectCloudHolds(brought);
    {
        std::map<std::string, int> want;
        for (const auto& [place, item] : brought)
            if (!item.folder) want[place.substr(place.rfind('/') + 1)] = 1;
        EXPECT_EQ(want, preUploads_) << "every file once";
    }
    const std::string archiveDigest = brought.at("tree/mail.pst").sha1;

    ChangeLog log = change(changes);
    changeFolders(log);
    const auto started = Clock::now();
    ASSERT_NO_FATAL_FAILURE(followChanges());
    std::printf("[ figures ] %d entries, %d changes: followed in %lld ms\n", entries, changes,
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count()));
    EXPECT_EQ(0, count("error_code<>0")) << "no row failed";
    // The archive uploaded within the filter period keeps its server copy until the period ends.
    expectCloudHolds(diskTree(), {{"tree/mail.pst", archiveDigest}});
    expectGone(log);
    expectUploadedOnce(log);
}

TEST_F(BackupChanges, RandomFaultsEndWithEveryRowUploadedOnce) {
    const int entries = testkit::stressSize(5000, 300);
    const int changes = testkit::stressSize(500, 45);
    Json::Value mode(Json::objectValue);
    mode["seed"] = 20261217;
    mode["rate"] = 0.1;
    for (const char* kind : {"500", "cut", "trickle", "expiredToken"}) mode["kinds"].append(kind);
    mode["routes"].append("/ufm/*");
    mode["routes"].append("/content/*");
    mode["trickleBytesPerSecond"] = 4096;

    openJournal();
    makeTree(entries);
    select();
    FullsaveFullScan::create(first())->backupDisk(L"E:", 0, computerId_);
    ASSERT_GT(storedUsn(), 0);
    // From the first folder creation on.
    ASSERT_TRUE(cloud().faults(mode));
    auto settle = [&](int& rounds) {
        for (rounds = 1; rounds <= 40; ++rounds) {
            ASSERT_TRUE(drain(std::chrono::seconds(900)));
            if (count("error_code<>0") == 0) return;
            resumeFailed();
        }
        FAIL() << count("error_code<>0") << " rows still failed";
    };
    int rounds = 0;
    ASSERT_NO_FATAL_FAILURE(settle(rounds));
    ChangeLog log = change(changes);
    changeFolders(log);
    const int64_t before = storedUsn();
    ASSERT_EQ(0, FullsaveIncScan::create(first())->incBackup(L"E:\\", before));
    int laterRounds = 0;
    ASSERT_NO_FATAL_FAILURE(settle(laterRounds));
    const Json::Value state = cloud().faultState();
    ASSERT_TRUE(cloud().clearFaults());
    std::printf("[ figures ] %d entries, %d changes under faults: %lld requests, %s injected; %d + %d rounds\n",
                entries, changes, static_cast<long long>(state["requests"].asInt64()),
                state["injected"].toStyledString().c_str(), rounds, laterRounds);
    EXPECT_GT(state["requests"].asInt64(), 0);
    // Everything at its place once (cloudTree fails on a twin), the mail archive kept as uploaded.
    EXPECT_EQ(0, count("(op_type&3)=0 AND ((op_type&4)<>0 OR op_type>=8 OR error_code<>0)")) << "rows left with work";
    EXPECT_EQ(0, count("type=1 AND (op_type&3)=0 AND remote_id=-1")) << "files without their server copy";
    const Tree now = diskTree();
    expectCloudHolds(now, {{"tree/mail.pst", cloudTree()["tree/mail.pst"].sha1}});
    expectGone(log);
}

TEST_F(BackupChanges, HostileJournalAnswersReachNothingOutsideTheSelection) {
    ASSERT_NO_FATAL_FAILURE(bringTreeToCloud(testkit::stressSize(500, 120)));
    const int64_t stored = storedUsn();

    // Without the service the journal position is unknown at once and the stored one stays.
    stopService();
    const auto asked = Clock::now();
    EXPECT_EQ(-1, FullsaveIncScan::create(first())->incBackup(L"E:\\", stored));
    EXPECT_LT(Clock::now() - asked, std::chrono::seconds(30)) << "nothing waits for a service that is not there";
    EXPECT_EQ(stored, storedUsn());
    int64_t next = 0;
    EXPECT_EQ(-1, MFTReader::create(first(), L"E:\\")->getNextUsn(next));

    // A journal service of our own answers names and paths that lead out of the selection, and
    // one real new file inside it.
    write("tree/d1/fine.txt");
    const int64_t outsideFolder = idOf("outside");
    const int64_t secret = idOf("outside/secret.txt");
    const int64_t top = idOf("tree");
    const int64_t d1 = idOf("tree/d1");
    ASSERT_NO_FATAL_FAILURE(startScriptedJournal());
    scripted_->nextUsn = stored + 4096;
    auto record = [](int64_t id, int64_t parent, const std::string& name, int attributes = 0x20,
                     int reason = 0x100) {
        KestroThriftService::KestroBackupNode n;
        n.localId = id;
        n.localParent = parent;
        n.fileAttribute = attributes;
        n.path = name;
        n.reason = reason;
        return n;
    };
    scripted_->records = {
        record(900001, top, ".."),                          // the selection's parent
        record(900002, top, "..\\outside\\secret.txt"),     // separators climbing out
        record(900003, top, "../outside"),                  // the other separator
        record(900004, top, "E:secret.txt"),                // a drive in the name
        record(secret, top, "secret.txt"),                  // an outside file under a selected folder
        record(outsideFolder, idOf(""), "outside", 0x10),   // an outside folder under its real parent
        record(900005, d1, "gone.txt"),                     // not on the disk: the service names a path
        record(900006, d1, "climb.txt"),                    // a path that climbs out
        record(idOf("tree/d1/fine.txt"), d1, "fine.txt"),   // the one real change
    };
    scripted_->paths = {
        {secret, "E:\\outside\\secret.txt"},
        {900005, "E:\\outside\\secret.txt"},
        {900006, "E:\\tree\\d1\\..\\..\\outside\\secret.txt"},
    };
    // A folder the journal shows renamed in without having been created on the volume: as on a
    // real journal it makes the pass fail, so it is answered on its own after the others.
    const auto folderRecord = record(900007, top, "outside", 0x10, 0x2000);

    // Every open of anything below E:\outside from now on is seen.
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, disk("outside").c_str(), IN_OPEN | IN_ACCESS), 0);
    clearJournal();
    ASSERT_EQ(0, FullsaveIncScan::create(first())->incBackup(L"E:\\", stored));
    EXPECT_EQ(stored + 4096, storedUsn());
    ASSERT_TRUE(drain(std::chrono::seconds(300)));
    scripted_->records = {folderRecord};
    scripted_->nextUsn = stored + 8192;
    EXPECT_EQ(-1, FullsaveIncScan::create(first())->incBackup(L"E:\\", stored + 4096))
        << "a folder that appears without being created makes the pass fail";
    EXPECT_EQ(stored + 4096, storedUsn()) << "and the position stays";
    ASSERT_TRUE(drain(std::chrono::seconds(300)));

    char events[4096];
    const ssize_t seen = read(watch, events, sizeof(events));
    close(watch);
    EXPECT_LE(seen, 0) << "something below E:\\outside was opened";
    for (int64_t id : {int64_t(900001), int64_t(900002), int64_t(900003), int64_t(900004), secret, outsideFolder,
                       int64_t(900005), int64_t(900006), int64_t(900007)})
        EXPECT_EQ(0, count("local_id=" + std::to_string(id))) << id << " entered the table";
    EXPECT_EQ(0, count("path LIKE '%secret%' OR path LIKE '%outside%'"));
    EXPECT_EQ((std::map<std::string, int>{{"fine.txt", 1}}), preUploads_) << "only the real change was sent";
    const int64_t volume = childId(computerId_, "E");
    EXPECT_EQ(-1, childId(volume, "outside"));
    EXPECT_EQ(-1, childId(computerId_, "outside"));
    expectCloudHolds(diskTree());
}

}  // namespace
