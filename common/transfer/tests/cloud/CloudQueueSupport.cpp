/*
 * Runs the real transfer manager against the test cloud and reads the results back from the
 * server. SetUp loads the settings, shrinks the part sizes and initialises the manager, in that
 * order. runUntilEmpty then sets work mode 0 and waits until the upload and backup groups are
 * gone, after which the server tree, the open uploads or the journal can be examined. TearDown
 * changes the work mode and undoes changes made to the cloud, which a later test may share.
 */
#include "common/transfer/tests/cloud/CloudQueueSupport.h"

#include <filesystem>
#include <fstream>
#include <thread>

#include "cloudwire/model/Configure.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/UserContext.h"
#include "common/transfer_tables/TransRecords.h"
#include "common/transfer_tables/TransTableMgr.h"
#include "platform/fs/DriveMap.h"
#include "platform/text/Text.h"
#include "tools/testkit/CloudTree.h"

namespace cloudqueue {

std::string linuxPathOf(const std::wstring& windowsPath) { return zplat::windowsToLinuxPath(windowsPath); }

bool writePattern(const std::string& linuxPath, int64_t size, unsigned seed) {
    std::filesystem::create_directories(std::filesystem::path(linuxPath).parent_path());
    std::ofstream out(linuxPath, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    for (int64_t at = 0; at < size; at += 1 << 20) {
        // Each MiB has its own seed: a 2.5 MiB file with seed 1 uses 7919, 7920 and 7921, the last
        // for 524288 bytes. Neighbouring seeds start 7919 apart, so files below that many MiB
        // share no chunk seed.
        const std::string chunk = remotetest::patternBytes(static_cast<size_t>(std::min<int64_t>(1 << 20, size - at)),
                                                           seed * 7919u + static_cast<unsigned>(at >> 20));
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
    return static_cast<bool>(out);
}

void CloudQueueTest::SetUp() {
    remotetest::RemoteTest::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so this one must check
    // before it touches the context.
    if (HasFatalFailure()) return;
    ConfigureMgr* configure = context()->getConfigureMgr();
    ASSERT_NE(configure, nullptr);
    configure->load();
    // Comes after load, so that the loaded settings do not replace these small sizes.
    setPartSizes(256 * 1024, 512 * 1024);
    // The cast gives null if the context holds another kind of manager, and the next line turns
    // that into a clear failure.
    manager_ = dynamic_cast<AsyncTaskMgrImpl*>(context()->getAsyncTaskMgr());
    ASSERT_NE(nullptr, manager_);
    ASSERT_EQ(0, manager_->init());
}

void CloudQueueTest::TearDown() {
    // manager_ is null when SetUp stopped early. The mode is changed while the session still
    // exists, before the base class takes it down.
    if (manager_) manager_->changeWorkMode(1);
    cloud().clearFaults();
    // The body limit belongs to the cloud and would outlast this test, so it is put back to 65536
    // bytes, but only if it was changed.
    if (bodiesDropped_) {
        Json::Value limit(Json::objectValue);
        limit["maxBody"] = 65536;
        cloud().request("PUT", "/__control/journal/bodies", Json::writeString(Json::StreamWriterBuilder(), limit));
    }
    remotetest::RemoteTest::TearDown();
}

void CloudQueueTest::setPartSizes(int64_t minPart, int64_t bigFile) {
    Configure* settings = context()->getConfigureMgr()->getConfigure();
    settings->MinPartSize = minPart;
    settings->BigFileSize = bigFile;
    // The largest part follows the smallest: 256 KiB gives 1 MiB.
    settings->MaxPartSize = 4 * minPart;
}

Path CloudQueueTest::local(const std::wstring& path, int type) {
    Path p;
    p.localPath = path;
    p.type = type;
    p.ownerId = sessiontest::kAlice;
    return p;
}

Path CloudQueueTest::remoteFolder(int64_t id) {
    Path p;
    p.id = id;
    p.type = 0;
    p.ownerId = sessiontest::kAlice;
    return p;
}

Path CloudQueueTest::remoteItem(int64_t id, const std::wstring& name, int type) {
    Path p = remoteFolder(id);
    p.name = name;
    // Replaces the folder type 0 that remoteFolder filled in.
    p.type = type;
    return p;
}

int CloudQueueTest::groupsLeft() {
    TransTableMgr* tables = manager_->tables();
    // Only upload and backup-upload groups count, so runUntilEmpty does not wait for groups of
    // other types.
    return tables->getRootTable(TTT_UPLOAD)->getNodesCount(-1) +
           tables->getRootTable(TTT_BACKUP_UPLOAD)->getNodesCount(-1);
}

bool CloudQueueTest::runUntilEmpty(std::chrono::milliseconds deadline) {
    // False means either that the mode change was refused or that the deadline passed with groups
    // left.
    if (manager_->changeWorkMode(0) != 0) return false;
    return waitFor([&] { return groupsLeft() == 0; }, deadline);
}

testkit::Tree CloudQueueTest::serverTree(int64_t folder) {
    return testkit::filesOf(testkit::cloudTree(cloud(), token_, sessiontest::kAlice, folder));
}

int64_t CloudQueueTest::putServerFile(int64_t parent, const std::string& name, const std::string& linuxSource) {
    std::ifstream in(linuxSource, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return uploadFile(parent, zplat::utf8ToWide(name), bytes);
}

Json::Value CloudQueueTest::openUploads() {
    return cloud().request("GET", "/__control/uploads").json()["uploads"];
}

Json::Value CloudQueueTest::downloadAddresses() {
    return cloud().request("GET", "/__control/downloads").json()["downloads"];
}

void CloudQueueTest::journalWithoutBodies() {
    const auto reply = cloud().request("PUT", "/__control/journal/bodies", "{\"maxBody\":0}");
    ASSERT_EQ(200, reply.status) << reply.body;
    // Reached only if the cloud accepted the change, since a failed ASSERT returns first; TearDown
    // relies on this flag.
    bodiesDropped_ = true;
}

std::vector<Json::Value> CloudQueueTest::journalSince(int64_t seq) {
    std::vector<Json::Value> out;
    const Json::Value journal = cloud().journal(seq);
    // Accepts a bare array or an object with an entries member. If that member is absent, the
    // const lookup gives a null value and the loop does not run.
    for (const auto& e : journal.isArray() ? journal : journal["entries"]) out.push_back(e);
    return out;
}

int64_t CloudQueueTest::lastSeq() {
    const std::vector<Json::Value> all = journalSince(0);
    // Takes the last entry as the newest. An empty journal gives 0, the same value that is passed
    // above to read the journal from its start.
    return all.empty() ? 0 : all.back()["seq"].asInt64();
}

}  // namespace cloudqueue
