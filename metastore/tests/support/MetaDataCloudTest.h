#pragma once
// What the metadata cache tests against the test cloud share: alice signed in, a window that
// records notifications, children made on the server in one request, the listing requests of a
// folder as the server saw them, rows written to the cache as triggers record them, and the
// cache's own log.
#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

#include "common/resources/Path.h"
#include "metastore/CacheMetaDataImpl.h"
#include "tools/testkit/LogCapture.h"
#include "tools/testkit/SqliteProbe.h"
#include "tools/testkit/session/RecordingWindow.h"
#include "tools/testkit/session/SessionTestSupport.h"

namespace metastoretest {

class MetaDataCloudTest : public sessiontest::SessionTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The signed-in user's own cache, made on first use.
    CacheMetaDataImpl& cache();
    void dropCache() { cache_.reset(); }
    std::wstring dbPath();

    // Children of an owner's folder made on the server: ids in name order prefix0, prefix1, ...
    std::vector<int64_t> addChildren(int64_t parent, int count, const std::string& prefix, int type = 1,
                                     int64_t owner = sessiontest::kAlice);
    int64_t newFolder(const std::string& name, int64_t owner = sessiontest::kAlice) {
        return addChildren(0, 1, name, 0, owner).at(0);
    }
    static Path folder(int64_t id, int64_t owner = sessiontest::kAlice);
    static Path file(int64_t id, int64_t parent, int64_t owner = sessiontest::kAlice);
    // Renames or removes on the server through the signed-in session.
    void renameOnServer(const Path& item, const std::wstring& name);
    void removeOnServer(const Path& item);

    // The offsets of the listing requests of the folder the server received, in order.
    std::vector<int64_t> listedOffsets(int64_t folderId);
    size_t listings(int64_t folderId) { return listedOffsets(folderId).size(); }
    // The next count listing replies of the folder come delayMs late (the listing itself is read
    // when the request arrives).
    void delayListing(int64_t folderId, int delayMs, int count = 1);
    std::string itemsPath(int64_t folderId, int64_t owner = sessiontest::kAlice) const;

    // From now on every row the cache writes or deletes and every count it sets is recorded.
    void recordWrites();
    // "write:<id>", "delete:<id>", "count:<id>" in the order they happened; the record is emptied.
    std::vector<std::string> takeWrites();

    // Waits until every notification posted so far has reached the window; those of the number.
    std::vector<sessiontest::RecordingWindow::Received> delivered(int number);
    // Waits until the cache's log holds the text at least times times.
    bool waitForLog(const std::string& text, size_t times = 1, int seconds = 60);
    size_t logCount(const std::string& text);
    // Waits until the worker of a background refresh of the folder ended times times.
    bool waitForWorker(int64_t folderId, size_t times = 1) {
        return waitForLog("saveCacheAsync id:" + std::to_string(folderId) + " Exited", times);
    }

    // Names of the cached children of a folder, as the table holds them, sorted.
    std::vector<std::string> cachedNames(int64_t folderId);
    int64_t storedCount(int64_t folderId);
    testkit::SqliteProbe& probe();

    std::unique_ptr<testkit::LogCapture> log_;
    std::unique_ptr<sessiontest::RecordingWindow> window_;
    std::unique_ptr<CacheMetaDataImpl> cache_;
    std::unique_ptr<testkit::SqliteProbe> probe_;
    int sentinel_ = 0;
};

}  // namespace metastoretest
