#pragma once
// What the tests of the remote file objects and the facade share: a session signed in as alice on
// the test cloud (upload addresses there live two minutes of its clock, so a test can expire them
// without touching the session's token), paths of her space, uploads of chosen bytes through
// RestFile, and the server's own view of a folder read past the client.
#include <json/json.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cloudwire/codec/DataBuffer.h"
#include "cloudwire/model/FileItem.h"
#include "common/resources/Path.h"
#include "tools/testkit/TreeCompare.h"
#include "tools/testkit/session/SessionTestSupport.h"

namespace remotetest {

constexpr int64_t kUploadUrlLifetimeSeconds = 120;

class RemoteTest : public sessiontest::SessionTest {
protected:
    void SetUp() override;

    UserContext* context() { return first(); }
    // A path of alice's space.
    static Path remote(int64_t id, int64_t parent = -1, const std::wstring& name = std::wstring(),
                       int64_t owner = sessiontest::kAlice);
    // A folder made on the server through the raw API; its id, or -1.
    int64_t makeFolder(int64_t parent, const std::string& name);
    // A file of the bytes uploaded through RestFile (pre-upload, then one request); its id, or -1.
    int64_t uploadFile(int64_t parent, const std::wstring& name, const std::string& bytes);
    // The server's listing of a folder (every page), folders before files, as the API sends it.
    std::vector<Json::Value> serverListing(int64_t folder);
    // The whole content of a file read through the raw API.
    std::string serverContent(int64_t file);

    std::string token_;
};

// A reader for RestFile uploads over a string: the body's read position is its length member.
struct StringSource {
    const std::string* bytes;
    static int read(void* destination, unsigned count, DATA_BUFFER_STRU* body);
};

// Bytes of a repeating pattern.
std::string patternBytes(size_t size, unsigned seed);
using testkit::sha1Hex;

}  // namespace remotetest
