/*
 * Prepares a transfer manager for tests, writes groups straight into its tables and waits for them
 * to drain. SetUp must succeed first, because the helpers reach the tables through manager_. A
 * typical test makes pattern files, queues them with queueCopies or queueCopy, calls runUntilEmpty
 * and compares contents through Linux paths. Files are created by Linux path but queued by Windows
 * path, so the drive root given must be the folder behind C:.
 */
#include "common/transfer/tests/AsyncTaskMgrSupport.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "cloudwire/model/Configure.h"
#include "common/foundation/Utility.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/UserContext.h"
#include "platform/fs/DriveMap.h"

namespace transfertest {

void AsyncTaskMgrTest::SetUp() {
    TransferEventsTest::SetUp();
    Transmitters::reset();
    // The cast gives null for any other implementation, and the assertion below then stops the
    // set-up.
    manager_ = dynamic_cast<AsyncTaskMgrImpl*>(context()->getAsyncTaskMgr());
    ASSERT_NE(nullptr, manager_);
    ASSERT_EQ(0, manager_->init());
    ASSERT_NE(nullptr, manager_->tables());
}

void AsyncTaskMgrTest::TearDown() {
    // The mode is changed while the session still exists, before the base TearDown. manager_ is
    // null if the cast in SetUp failed, as TearDown runs even then.
    if (manager_) manager_->changeWorkMode(1);
    Transmitters::reset();
    TransferEventsTest::TearDown();
}

Path AsyncTaskMgrTest::local(const std::wstring& path, int type) {
    Path p;
    p.localPath = path;
    p.type = type;
    p.ownerId = sessiontest::kAlice;
    return p;
}

Path AsyncTaskMgrTest::remoteFolder(int64_t id) {
    Path p;
    p.id = id;
    p.type = 0;
    p.ownerId = sessiontest::kAlice;
    return p;
}

void AsyncTaskMgrTest::queueCopies(const std::wstring& groupId, int type,
                                   const std::vector<std::wstring>& files, const std::wstring& out) {
    // A failed ASSERT returns only from this helper; the calling test goes on unless it checks for
    // fatal failures.
    ASSERT_EQ(0, createDirectories(out));
    std::shared_ptr<st_AsyncTransRootNode> g(new st_AsyncTransRootNode);
    g->groupId = groupId;
    g->source = L"C:\\src";
    g->parent = out;
    g->name = L"src";
    g->type = type;
    // Any fileType but 1 marks a folder group, whose files are rows of its own detail table.
    g->fileType = 0;
    g->userId = sessiontest::kAlice;
    g->userType = 1;
    g->status = TTS_WAITING;
    std::shared_ptr<TransDetailTable> details = managerTables()->createDetailTable(groupId);
    ASSERT_TRUE(details != nullptr);
    TransDetailTable::Nodes rows;
    for (const std::wstring& file : files) {
        std::shared_ptr<st_AsyncTransDetailNode> row(new st_AsyncTransDetailNode);
        row->source = file;
        row->parent = out;
        row->name = getFileName(file);
        row->fileType = 1;
        row->status = TTS_WAITING;
        row->size = static_cast<int64_t>(getFileSize(file));
        // Each row points to the same group object, through which the scheduler reads the group's
        // id and type.
        row->root = g;
        rows.push_back(row);
    }
    ASSERT_EQ(0, details->addNodes(rows));
    // The group row is added last, so a group found in the root table already has all its items.
    ASSERT_EQ(0, managerTables()->getRootTable(type)->addNode(g));
}

void AsyncTaskMgrTest::queueCopy(const std::wstring& groupId, int type, const std::wstring& file,
                                 const std::wstring& out) {
    ASSERT_EQ(0, createDirectories(out));
    std::shared_ptr<st_AsyncTransRootNode> g(new st_AsyncTransRootNode);
    g->groupId = groupId;
    g->source = file;
    g->parent = out;
    g->name = getFileName(file);
    g->type = type;
    // A single-file group needs no detail table: the root row itself carries the source, name and
    // size.
    g->fileType = 1;
    g->size = static_cast<int64_t>(getFileSize(file));
    g->userId = sessiontest::kAlice;
    g->userType = 1;
    g->status = TTS_WAITING;
    ASSERT_EQ(0, managerTables()->getRootTable(type)->addNode(g));
}

std::vector<std::wstring> makePatternFiles(const std::string& driveRoot, const std::string& folder,
                                           const std::vector<int64_t>& sizes) {
    std::vector<std::wstring> out;
    std::filesystem::create_directories(driveRoot + "/" + folder);
    for (size_t i = 0; i < sizes.size(); ++i) {
        const std::string name = folder + "/f" + std::to_string(i) + ".bin";
        // EXPECT is used because ASSERT needs a function returning void. The last argument differs
        // for each file: 7 for f0, 8 for f1.
        EXPECT_TRUE(writePatternFile(driveRoot + "/" + name, sizes[i], static_cast<unsigned>(i + 7)));
        std::string windows = "C:\\" + name;
        // With folder "a/b", the first file becomes C:\a\b\f0.bin.
        for (char& c : windows) {
            if (c == '/') c = '\\';
        }
        out.push_back(utf8ToWString(windows));
    }
    return out;
}

std::string linuxPathOf(const std::wstring& windowsPath) { return zplat::windowsToLinuxPath(windowsPath); }

bool sameFileContent(const std::string& a, const std::string& b) {
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    // A file that cannot be opened counts as different, so two missing files never compare equal.
    if (!x || !y) return false;
    // The form with both end iterators also reports a difference when one file is merely a prefix
    // of the other.
    return std::equal(std::istreambuf_iterator<char>(x), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(y), std::istreambuf_iterator<char>());
}

std::vector<std::wstring> AsyncTaskMgrTest::makeFiles(const std::string& folder,
                                                      const std::vector<int64_t>& sizes) {
    return makePatternFiles(root(), folder, sizes);
}

std::string AsyncTaskMgrTest::linuxPath(const std::wstring& windowsPath) { return linuxPathOf(windowsPath); }

bool AsyncTaskMgrTest::sameContent(const std::string& a, const std::string& b) {
    return sameFileContent(a, b);
}

int AsyncTaskMgrTest::groupsLeft() {
    // Only the upload and backup tables are counted, so a group queued as a download does not hold
    // up runUntilEmpty.
    return managerTables()->getRootTable(TTT_UPLOAD)->getNodesCount(-1) +
           managerTables()->getRootTable(TTT_BACKUP_UPLOAD)->getNodesCount(-1);
}

bool AsyncTaskMgrTest::runUntilEmpty(std::chrono::milliseconds deadline) {
    if (manager_->changeWorkMode(0) != 0) return false;
    // False means the deadline passed with groups still stored; a group that stays in its table
    // after an error also ends this way.
    return waitFor([&] { return groupsLeft() == 0; }, deadline);
}

std::shared_ptr<st_AsyncTransRootNode> AsyncTaskMgrTest::group(const std::wstring& groupId) {
    TransRootTable* roots = managerTables()->getRootTable(groupId);
    std::shared_ptr<st_AsyncTransRootNode> out;
    // An id that no root table knows and a failed read both give null.
    if (!roots || roots->getNode(groupId, out) != 0) return nullptr;
    return out;
}

std::shared_ptr<st_AsyncTransDetailNode> AsyncTaskMgrTest::item(const std::wstring& groupId,
                                                                const std::wstring& source) {
    std::shared_ptr<TransDetailTable> details = managerTables()->getDetailTable(groupId, false);
    std::shared_ptr<st_AsyncTransDetailNode> out;
    if (!details || details->getNode(source, out) != 0) return nullptr;
    return out;
}

}  // namespace transfertest
