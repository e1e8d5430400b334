#pragma once
// The transfer manager with the real transmitters against the test cloud: alice signed in, small
// part and block sizes (so that files of a few MiB have several), the manager initialised on her
// user-data folder, and what the tests read back from the server (listings of whole trees, the
// open uploads and the download addresses handed out, content digests).
#include <json/json.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/resources/tests/RemoteTestSupport.h"
#include "common/transfer/AsyncTaskMgrImpl.h"
#include "tools/testkit/TreeCompare.h"

namespace cloudqueue {

// The Linux path of a Windows path on the test's drive.
std::string linuxPathOf(const std::wstring& windowsPath);
// Writes size bytes of the seed's pattern; false when the file cannot be written.
bool writePattern(const std::string& linuxPath, int64_t size, unsigned seed);
// SHA-1 (hex) of a file's bytes; empty when it cannot be read.
using testkit::sha1OfFile;

class CloudQueueTest : public remotetest::RemoteTest {
protected:
    void SetUp() override;
    void TearDown() override;

    AsyncTaskMgrImpl* manager() { return manager_; }
    // Sizes the transmitters use in these tests (the settings of the signed-in context).
    void setPartSizes(int64_t minPart, int64_t bigFile);

    static Path local(const std::wstring& path, int type);
    static Path remoteFolder(int64_t id);
    static Path remoteItem(int64_t id, const std::wstring& name, int type);

    // Groups left in both group tables.
    int groupsLeft();
    // Switches the transfers on and waits until no group is left.
    bool runUntilEmpty(std::chrono::milliseconds deadline);

    // Every file below the server folder, by relative path (listings of every page), with its id,
    // its folder's id, its size and the server's content key.
    testkit::Tree serverTree(int64_t folder);
    // A file uploaded through the raw API (pre-upload with its digest, then the content in one
    // request); its id, or -1.
    int64_t putServerFile(int64_t parent, const std::string& name, const std::string& linuxSource);

    // The cloud's open uploads and the download addresses it handed out (control API).
    Json::Value openUploads();
    Json::Value downloadAddresses();
    // Keeps no body in the journal (the default run of the cloud keeps 64 KiB of each).
    void journalWithoutBodies();
    // The journal's entries after seq, and the last sequence number in it.
    std::vector<Json::Value> journalSince(int64_t seq);
    int64_t lastSeq();

private:
    AsyncTaskMgrImpl* manager_ = nullptr;
    bool bodiesDropped_ = false;
};

}  // namespace cloudqueue
