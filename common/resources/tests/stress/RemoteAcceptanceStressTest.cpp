// Acceptance runs of the remote file objects and the facade against the test cloud: a tree made,
// changed and listed back; a large multipart upload from three threads across expiring upload
// addresses; and a listing of hostile names that must not reach the disk.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "common/foundation/ResultCodes.h"
#include "common/resources/RestFile.h"
#include "common/resources/SyncFileSystemMgr.h"
#include "common/resources/tests/RemoteTestSupport.h"
#include "platform/text/Text.h"
#include "tools/testkit/StressSize.h"

namespace {

using remotetest::RemoteTest;
using sessiontest::kAlice;

// Runs the facade and the remote file objects against the test cloud, and takes the server's own
// listing as the truth.
class RemoteAcceptanceTest : public RemoteTest {
protected:
    SyncFileSystemMgr* fs() { return context()->getSyncFileSystemMgr(); }

    // The client's listing of the folder equals the server's own: ids, names, sizes, fingerprints.
    void expectListingMatches(int64_t folder) {
        std::list<FILE_DIR_INFO> mine;
        ASSERT_EQ(fs()->listFolder(remote(folder, -1), mine, SyncFileSystemMgr::REMOTE_FOLDER), 0) << folder;
        const std::vector<Json::Value> theirs = serverListing(folder);
        // This must stop the check on a difference, because the loop below advances the client's
        // iterator without testing for its end.
        ASSERT_EQ(mine.size(), theirs.size()) << "folder " << folder;
        auto it = mine.begin();
        for (const Json::Value& v : theirs) {
            EXPECT_EQ(it->id, v["id"].asInt64());
            EXPECT_EQ(zplat::wideToUtf8(it->name), v["name"].asString());
            EXPECT_EQ(it->type, v["type"].asInt());
            EXPECT_EQ(it->size, v["size"].asInt64());
            // SHA-1 is preferred and MD5 taken otherwise. An entry with neither gives an empty
            // string, so the client's fingerprint has to be empty too.
            const std::string digest = v.isMember("sha1") ? v["sha1"].asString() : v["md5"].asString();
            EXPECT_EQ(it->fingerprint.fingerprint, digest) << zplat::wideToUtf8(it->name);
            ++it;
        }
    }
};

TEST_F(RemoteAcceptanceTest, ATreeMadeChangedAndListedBackAsTheServerHoldsIt) {
    const int items = testkit::stressSize(5000, 240);
    // Three levels: top folders, their sub-folders, files in each sub-folder.
    const int tops = 4, subs = 5;
    // At 240 items this gives (240 - 4 - 20) / 20 = 10 files for each sub-folder, at 5000 it gives
    // 248.
    const int filesPer = std::max(1, (items - tops - tops * subs) / (tops * subs));
    std::vector<int64_t> folders;
    std::vector<int64_t> files;
    FILE_DIR_INFO out;
    for (int t = 0; t < tops; ++t) {
        ASSERT_EQ(fs()->create(remote(0, -1), L"top" + std::to_wstring(t), out, SyncFileSystemMgr::REMOTE_FOLDER), 0);
        const int64_t top = out.id;
        // Each top folder is followed by its five sub-folders, so index 0 is top0, 1 to 5 are its
        // sub-folders, and 6 is top1. The fixed indices further down depend on this order.
        folders.push_back(top);
        for (int s = 0; s < subs; ++s) {
            ASSERT_EQ(fs()->create(remote(top, 0), L"sub" + std::to_wstring(s), out, SyncFileSystemMgr::REMOTE_FOLDER),
                      0);
            const int64_t sub = out.id;
            folders.push_back(sub);
            for (int f = 0; f < filesPer; ++f) {
                // Sizes grow by 7 bytes from 100, so the files of one folder differ in length as
                // well as in content.
                const std::string bytes = remotetest::patternBytes(100 + f * 7, static_cast<unsigned>(sub + f));
                const int64_t id = uploadFile(sub, L"file" + std::to_wstring(f) + L".bin", bytes);
                ASSERT_GT(id, 0);
                files.push_back(id);
            }
        }
    }
    // Part of it renamed, moved and copied.
    for (size_t i = 0; i < files.size(); i += 7) {
        ASSERT_EQ(fs()->rename(remote(files[i], -1), L"renamed" + std::to_wstring(i) + L".bin",
                               SyncFileSystemMgr::REMOTE_FILE),
                  0);
    }
    for (size_t i = 3; i < files.size(); i += 11) {
        // Names may meet in the target. At the reduced size files 3 and 113 are both file3.bin and
        // both go to the same folder, yet each call has to succeed.
        ASSERT_EQ(fs()->move(remote(files[i], -1), remote(folders[0], 0), true, SyncFileSystemMgr::REMOTE_FILE), 0);
    }
    for (size_t i = 5; i < files.size(); i += 13) {
        ASSERT_EQ(fs()->copy(remote(files[i], -1), remote(folders[1], 0), true, SyncFileSystemMgr::REMOTE_FILE), 0);
    }
    ASSERT_EQ(fs()->copy(remote(folders[2], 0), remote(folders[3], 0), true, SyncFileSystemMgr::REMOTE_FOLDER), 0);
    ASSERT_EQ(fs()->move(remote(folders[4], 0), remote(folders[0], 0), true, SyncFileSystemMgr::REMOTE_FOLDER), 0);

    std::vector<int64_t> all{0};
    // Walks the whole tree from the root, level by level. The vector grows during the loop, so it
    // is indexed, as iterators would not survive a reallocation.
    for (size_t i = 0; i < all.size(); ++i) {
        expectListingMatches(all[i]);
        for (const Json::Value& v : serverListing(all[i])) {
            if (v["type"].asInt() == 0) all.push_back(v["id"].asInt64());
        }
    }
    EXPECT_GT(all.size(), folders.size()) << "the copied folder is listed too";

    // Free names never collide with a child.
    for (int64_t folder : {folders[0], folders[1], folders[5]}) {
        std::set<std::string> taken;
        for (const Json::Value& v : serverListing(folder)) taken.insert(v["name"].asString());
        for (const std::string& existing : std::vector<std::string>(taken.begin(), taken.end())) {
            std::wstring name = zplat::utf8ToWide(existing);
            // The name goes in as one that is taken and comes back as the free one.
            ASSERT_EQ(fs()->getNewName(remote(-1, folder), name), 0);
            EXPECT_EQ(taken.count(zplat::wideToUtf8(name)), 0u) << existing << " became a taken name";
        }
    }
}

TEST_F(RemoteAcceptanceTest, ALargeUploadFromThreeThreadsOutlivesItsExpiringAddress) {
    const int64_t partSize = 5 * 1024 * 1024;
    const int64_t size = testkit::stressSize<int64_t>(64, 16) * 1024 * 1024;
    const std::string bytes = remotetest::patternBytes(static_cast<size_t>(size), 64);
    RestFile file(remote(-1, 0, L"large.bin"), context());
    FILE_DIR_INFO local;
    local.size = size;
    local.fingerprint.algorithm = Fingerprint::SHA1;
    local.fingerprint.fingerprint = remotetest::sha1Hex(bytes);
    file.setInfo(local, 0x110);
    ASSERT_EQ(file.preUpload(), 0);
    ASSERT_NE(file.lastError, -1005);

    // Rounds up: 64 MiB gives 13 parts with a last one of 4 MiB, 16 MiB gives 4 with a last one of
    // 1 MiB.
    const int parts = static_cast<int>((size + partSize - 1) / partSize);
    std::atomic<int> next{0};
    std::atomic<int> failures{0};
    std::atomic<int> renewals{0};
    // The clock moves past the address's life twice while the parts go up.
    const int expireAt[] = {parts / 3, 2 * parts / 3};
    std::mutex clockMutex;
    std::set<int> expired;
    auto worker = [&] {
        for (int i = next++; i < parts; i = next++) {
            {
                std::lock_guard<std::mutex> guard(clockMutex);
                for (int at : expireAt) {
                    // The insert succeeds once for each mark, so under the lock just one thread
                    // moves the clock, even if several are past the mark.
                    if (i >= at && expired.insert(at).second) {
                        cloud().advanceClock(remotetest::kUploadUrlLifetimeSeconds + 1);
                    }
                }
            }
            const int64_t offset = i * partSize;
            // The last part comes out shorter because substr stops at the end of the data.
            const std::string part = bytes.substr(static_cast<size_t>(offset), static_cast<size_t>(partSize));
            int32_t result = -1;
            for (int attempt = 0; attempt < 4; ++attempt) {
                // Each attempt gets a new source so that it sends the part from its first byte.
                remotetest::StringSource source{&part};
                std::wstring sentTo;
                result = file.uploadPart(remotetest::StringSource::read, &source, i,
                                         static_cast<int64_t>(part.size()), nullptr, nullptr, &sentTo);
                if (result == 0) break;
                // An address another thread renewed meanwhile is simply gone: try the new one.
                if (result != -1403 && sentTo == file.getUploadUrl()) break;
                if (result == -1403) {
                    ++renewals;
                    // The address that failed is passed along, as another thread may have renewed
                    // it already. If the renewal fails, the result is still an error and the part
                    // is counted as failed below.
                    if (file.refreshUploadURL(sentTo) != 0) break;
                }
            }
            // Worker threads count failures, and the test asserts on the count after the join.
            if (result != 0) ++failures;
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) threads.emplace_back(worker);
    for (auto& t : threads) t.join();
    ASSERT_EQ(failures.load(), 0);
    EXPECT_EQ(expired.size(), 2u);
    // The exact number is open, since several threads may meet the same expired address.
    EXPECT_GE(renewals.load(), 1);

    std::vector<PartInfo> held;
    ASSERT_EQ(file.getUploadParts(held), 0);
    ASSERT_EQ(static_cast<int>(held.size()), parts) << "every part landed";
    std::list<int32_t> ids;
    // Parts are completed by numbers from 1, whereas uploadPart was given indices from 0.
    for (int i = 1; i <= parts; ++i) ids.push_back(i);
    ASSERT_EQ(file.completeUploadPart(ids), 0);

    // Back through the download path of RestFile, in one range.
    struct Sink {
        std::string got;
        // A static function because download takes a plain callback; the sink travels in the
        // buffer structure's data pointer. Returning the full count reports that everything was
        // taken.
        static int write(const void* source, unsigned count, DATA_BUFFER_STRU* target) {
            auto* self = static_cast<Sink*>(static_cast<void*>(target->data));
            self->got.append(static_cast<const char*>(source), count);
            return static_cast<int>(count);
        }
    } sink;
    // A second object, built from the id that the upload left in file.info, reads the content
    // back.
    RestFile reader(remote(file.info.id, 0), context());
    ASSERT_EQ(reader.download(Sink::write, &sink, 0, size, nullptr, nullptr), 0);
    EXPECT_EQ(remotetest::sha1Hex(sink.got), local.fingerprint.fingerprint);
}

// Every file and folder under the path, with its size, as a map.
std::map<std::string, uintmax_t> snapshot(const std::string& top) {
    std::map<std::string, uintmax_t> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(top)) {
        // Folders are entered as 0 because file_size is not meaningful for them. Comparing two
        // maps shows entries added, removed or resized.
        out[e.path().string()] = e.is_regular_file() ? e.file_size() : 0;
    }
    return out;
}

TEST_F(RemoteAcceptanceTest, HostileNamesOfAListingNeverBecomeLocalPaths) {
    // The names cover steps upward, absolute and network paths, a separator inside a name,
    // reserved device names and an embedded zero byte. The last needs its explicit length, or the
    // string would end at the zero.
    const std::vector<std::string> hostile = {"..",  "..\\..\\x", "C:\\x", "\\\\srv\\s\\x", "a/b",
                                              "CON", "nul.txt",    std::string("x\0y", 3)};
    Json::Value page(Json::objectValue);
    page["totalCount"] = static_cast<int>(hostile.size());
    Json::Value folders(Json::arrayValue);
    int64_t id = 900;
    for (const std::string& name : hostile) {
        Json::Value f(Json::objectValue);
        // The ids run from 901 to 908.
        f["id"] = static_cast<Json::Int64>(++id);
        f["type"] = 0;
        f["name"] = name;
        f["parent"] = 88;
        folders.append(f);
    }
    page["folders"] = folders;
    page["files"] = Json::Value(Json::arrayValue);
    Json::StreamWriterBuilder writer;
    scriptReply("POST", "/ufm/api/v2/folders/1001/88/items", 200, Json::writeString(writer, page));

    // The target has neighbours inside the watched directory, so that something created one level
    // up would show in the snapshot.
    std::filesystem::create_directories(sub("around/target"));
    std::filesystem::create_directories(sub("around/sibling"));
    ASSERT_TRUE(testkit::writeFile(sub("around/keep.txt"), "keep"));
    const auto before = snapshot(sub("around"));

    std::list<FILE_DIR_INFO> listed;
    ASSERT_EQ(fs()->listFolder(remote(88, 0), listed, SyncFileSystemMgr::REMOTE_FOLDER), 0);
    // The listing itself passes on all eight entries; the names are refused when a local folder is
    // to be made from them.
    ASSERT_EQ(listed.size(), hostile.size());
    Path target;
    target.id = 1;
    target.localPath = L"C:\\around\\target";
    for (const FILE_DIR_INFO& entry : listed) {
        FILE_DIR_INFO out;
        EXPECT_EQ(fs()->create(target, entry.name, out, SyncFileSystemMgr::LOCAL_FOLDER),
                  resultcode::kInvalidName)
            << zplat::wideToUtf8(entry.name);
    }
    // Checks the disk as well as the return codes, since a refusal must also leave nothing behind.
    EXPECT_EQ(snapshot(sub("around")), before);
}

}  // namespace
