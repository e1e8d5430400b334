/*
 * Drives a metadata cache against the test cloud and observes it from three sides: the requests
 * the cloud journals, the rows in the cache's SQLite file, and the messages and log lines it
 * produces. Server content is set up through control requests or the signed-in session, so the
 * cache has to learn of it by itself. The cache and the database probe are created on first use
 * and live until teardown or an explicit drop. Background work is awaited through log text or a
 * marker notification.
 */
#include "metastore/tests/support/MetaDataCloudTest.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "common/resources/SyncFileSystemMgr.h"
#include "common/session/NotifyMgr.h"
#include "common/session/NotifyMsg.h"
#include "metastore/CacheMgrImpl.h"

using namespace sessiontest;

namespace metastoretest {

namespace {

std::string compact(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

// A number no poster of the library uses: the marker that all earlier posts were delivered.
constexpr int kSentinel = 9990;

}  // namespace

// Log capture starts before the sign-in, and the window is registered before any cache exists, so
// neither misses what the cache emits from its construction on.
void MetaDataCloudTest::SetUp() {
    SessionTest::SetUp();
    log_.reset(new testkit::LogCapture());
    ASSERT_TRUE(signIn("alice"));
    window_.reset(new RecordingWindow());
    first()->getNotifyMgr()->addNotifyWnd(window_->handle());
}

// The cache was built on the session and goes before it; the log capture goes last, so it is still
// there while the session shuts down.
void MetaDataCloudTest::TearDown() {
    cache_.reset();
    probe_.reset();
    window_.reset();
    SessionTest::TearDown();
    log_.reset();
}

// After dropCache() the next call builds a new object on the same user folder, which lets a test
// reopen what an earlier cache stored.
CacheMetaDataImpl& MetaDataCloudTest::cache() {
    if (!cache_) cache_.reset(new CacheMetaDataImpl(first(), CacheMgrImpl::userFolder(first()), true));
    return *cache_;
}

std::wstring MetaDataCloudTest::dbPath() { return CacheMgrImpl::userFolder(first()) + L"\\cacheMetaData8.2.db"; }

testkit::SqliteProbe& MetaDataCloudTest::probe() {
    // Called for its effect: the cache object is constructed before the probe opens the database
    // file.
    cache();
    if (!probe_) probe_.reset(new testkit::SqliteProbe(dbPath()));
    return *probe_;
}

std::vector<int64_t> MetaDataCloudTest::addChildren(int64_t parent, int count, const std::string& prefix, int type,
                                                    int64_t owner) {
    Json::Value body;
    body["ownerId"] = static_cast<Json::Int64>(owner);
    body["parent"] = static_cast<Json::Int64>(parent);
    body["count"] = count;
    body["prefix"] = prefix;
    body["type"] = type;
    body["size"] = 100;
    // The checks are EXPECTs because ASSERT cannot be used in a function that returns a value; on
    // failure the caller gets whatever ids came back.
    const auto reply = cloud().request("POST", "/__control/nodes", compact(body));
    EXPECT_EQ(reply.status, 200) << reply.body;
    std::vector<int64_t> ids;
    const Json::Value answer = reply.json();
    for (const Json::Value& id : answer["ids"]) ids.push_back(id.asInt64());
    EXPECT_EQ(ids.size(), static_cast<size_t>(count)) << reply.body;
    return ids;
}

// parentId is 0 whatever the folder's real parent is; a test with a nested folder has to set it
// itself.
Path MetaDataCloudTest::folder(int64_t id, int64_t owner) {
    Path p;
    p.id = id;
    p.parentId = 0;
    p.ownerId = owner;
    p.type = 0;
    return p;
}

Path MetaDataCloudTest::file(int64_t id, int64_t parent, int64_t owner) {
    Path p;
    p.id = id;
    p.parentId = parent;
    p.ownerId = owner;
    p.type = 1;
    return p;
}

// A failing ASSERT leaves only this helper, and the calling test runs on.
void MetaDataCloudTest::renameOnServer(const Path& item, const std::wstring& name) {
    ASSERT_EQ(first()->getSyncFileSystemMgr()->rename(item, name, item.type == 0 ? 3 : 1), 0);
}

void MetaDataCloudTest::removeOnServer(const Path& item) {
    ASSERT_EQ(first()->getSyncFileSystemMgr()->remove(item, item.type == 0 ? 3 : 1), 0);
}

// Only the tail of the address, which listedOffsets compares with the end of a target and
// delayListing puts behind a star.
std::string MetaDataCloudTest::itemsPath(int64_t folderId, int64_t owner) const {
    return "/folders/" + std::to_string(owner) + "/" + std::to_string(folderId) + "/items";
}

std::vector<int64_t> MetaDataCloudTest::listedOffsets(int64_t folderId) {
    std::vector<int64_t> offsets;
    const std::string wanted = itemsPath(folderId);
    const Json::Value journal = cloud().journal();
    for (const Json::Value& entry : journal) {
        const std::string target = entry["target"].asString();
        // The tail holds owner and folder between slashes, so a listing of folder 17 is not taken
        // for one of folder 7.
        if (target.size() < wanted.size() || target.compare(target.size() - wanted.size(), wanted.size(), wanted) != 0)
            continue;
        Json::Value body;
        Json::CharReaderBuilder reader;
        std::string errors;
        std::istringstream text(entry["body"].asString());
        // An unreadable body counts as -1, so the request still appears in the list; a body
        // without an offset gives 0.
        offsets.push_back(Json::parseFromStream(reader, text, &body, &errors) ? body["offset"].asInt64() : -1);
    }
    return offsets;
}

void MetaDataCloudTest::delayListing(int64_t folderId, int delayMs, int count) {
    Json::Value s;
    s["method"] = "POST";
    s["path"] = "*" + itemsPath(folderId);
    s["delayMs"] = delayMs;
    s["count"] = count;
    script(s);
}

// The triggers live in the database itself, so they also see writes made through the cache's own
// connection. They are created only if absent, and the final DELETE discards earlier records, so a
// test may call this repeatedly.
void MetaDataCloudTest::recordWrites() {
    probe().exec("CREATE TABLE IF NOT EXISTS probe_writes(seq INTEGER PRIMARY KEY AUTOINCREMENT, what TEXT)");
    probe().exec(
        "CREATE TRIGGER IF NOT EXISTS probe_insert AFTER INSERT ON tb_CMD_v3 BEGIN INSERT INTO probe_writes(what) "
        "VALUES('write:' || new.id); END");
    probe().exec(
        "CREATE TRIGGER IF NOT EXISTS probe_delete AFTER DELETE ON tb_CMD_v3 BEGIN INSERT INTO probe_writes(what) "
        "VALUES('delete:' || old.id); END");
    // Fires whenever an UPDATE names the count column, even if the value stays the same; updates
    // of other columns leave no record.
    probe().exec(
        "CREATE TRIGGER IF NOT EXISTS probe_count AFTER UPDATE OF count ON tb_CMD_v3 BEGIN INSERT INTO "
        "probe_writes(what) VALUES('count:' || new.id); END");
    probe().exec("DELETE FROM probe_writes");
}

// Reading and emptying are two statements, so call this once the cache has finished writing.
std::vector<std::string> MetaDataCloudTest::takeWrites() {
    std::vector<std::string> out = probe().column("SELECT what FROM probe_writes ORDER BY seq");
    probe().exec("DELETE FROM probe_writes");
    return out;
}

// Posts a marker behind the earlier notifications and waits for it to arrive. The increasing
// number makes each marker unique: the second call waits for "2" and is not satisfied by the "1"
// still recorded.
std::vector<RecordingWindow::Received> MetaDataCloudTest::delivered(int number) {
    const std::wstring mark = std::to_wstring(++sentinel_);
    first()->getNotifyMgr()->notify(NotifyMsg(kSentinel, mark));
    // The mark consists of digits only, so copying it character by character into UTF-16 loses
    // nothing.
    const std::u16string mark16(mark.begin(), mark.end());
    EXPECT_TRUE(waitFor(
        [&] {
            for (const auto& r : window_->received())
                if (r.number == kSentinel && !r.strings.empty() && r.strings[0] == mark16) return true;
            return false;
        },
        std::chrono::seconds(30)));
    // Collects from everything the window has recorded, so a later call returns the earlier
    // matches again.
    std::vector<RecordingWindow::Received> out;
    for (const auto& r : window_->received())
        if (r.number == number) out.push_back(r);
    return out;
}

// Counts matches that do not overlap: "aa" occurs twice in "aaaa". The text must not be empty, or
// the search would never advance.
size_t MetaDataCloudTest::logCount(const std::string& text) {
    const std::string all = log_->text();
    size_t count = 0;
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size())) ++count;
    return count;
}

// The count runs from the start of the capture, so waiting for a second occurrence needs times =
// 2.
bool MetaDataCloudTest::waitForLog(const std::string& text, size_t times, int seconds) {
    return waitFor([&] { return logCount(text) >= times; }, std::chrono::seconds(seconds));
}

std::vector<std::string> MetaDataCloudTest::cachedNames(int64_t folderId) {
    return probe().column("SELECT name FROM tb_CMD_v3 WHERE parent = " + std::to_string(folderId) + " ORDER BY name");
}

// Reads the count column of the folder's own row, which is independent of how many child rows
// cachedNames finds.
int64_t MetaDataCloudTest::storedCount(int64_t folderId) {
    return probe().scalar("SELECT count FROM tb_CMD_v3 WHERE id = " + std::to_string(folderId));
}

}  // namespace metastoretest
