/*
 * Prepares a test cloud with known users and gives tests two ways to it. SetUp seeds the cloud,
 * signs the client in as alice and then signs her in once more directly, keeping that token in
 * token_. Uploads go through the client's RestFile, while folders, listings and contents are
 * requested from the cloud with token_, so a test can hold the client's result against the
 * server's. The raw helpers therefore need SetUp to have succeeded.
 */
#include "common/resources/tests/RemoteTestSupport.h"

#include <algorithm>
#include <cstring>

#include "cloudwire/codec/DataBuffer.h"
#include "common/resources/RestFile.h"
#include "common/session/NetworkMgr.h"
#include "platform/text/Text.h"
#include "tools/testkit/CloudTree.h"

namespace remotetest {

namespace {

std::string seedText() {
    Json::Value seed(Json::objectValue);
    seed["settings"]["tokenLifetimeSeconds"] = 36000;
    seed["settings"]["uploadUrlLifetimeSeconds"] = static_cast<Json::Int64>(kUploadUrlLifetimeSeconds);
    Json::Value users(Json::arrayValue);
    for (const char* name : {"alice", "bob", "carol"}) {
        Json::Value user(Json::objectValue);
        // The size is read before the user is appended, so alice gets kAlice itself, bob kAlice +
        // 1 and carol kAlice + 2.
        user["id"] = static_cast<Json::Int64>(sessiontest::kAlice + static_cast<int64_t>(users.size()));
        user["loginName"] = name;
        user["password"] = std::string(name) + "-pass";
        users.append(user);
    }
    seed["users"] = users;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, seed);
}

}  // namespace

void RemoteTest::SetUp() {
    sessiontest::SessionTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be asked for
    // here before going on.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(cloud().reset(seedText()));
    ASSERT_TRUE(signIn("alice"));
    token_ = cloud().signIn("alice", "alice-pass");
    ASSERT_FALSE(token_.empty());
    // Comes last, so that the requests of the sign-ins do not appear in the journal a test reads.
    cloud().clearJournal();
}

Path RemoteTest::remote(int64_t id, int64_t parent, const std::wstring& name, int64_t owner) {
    Path p;
    p.id = id;
    p.parentId = parent;
    p.name = name;
    p.ownerId = owner;
    return p;
}

int64_t RemoteTest::makeFolder(int64_t parent, const std::string& name) {
    Json::Value body(Json::objectValue);
    body["name"] = name;
    body["parent"] = static_cast<Json::Int64>(parent);
    Json::StreamWriterBuilder writer;
    const auto reply = cloud().request("POST", "/ufm/api/v2/folders/" + std::to_string(sessiontest::kAlice) + "/",
                                       Json::writeString(writer, body), token_);
    // Anything but 201 gives -1 without failing the test, so the caller has to check the id.
    if (reply.status != 201) return -1;
    return reply.json()["id"].asInt64();
}

// Copies what is left, up to count, and does not move the position itself. With 10 bytes, position
// 8 and count 4 it copies 2; at position 10 it returns 0, and a position past the end is clamped
// to 0 as well.
int StringSource::read(void* destination, unsigned count, DATA_BUFFER_STRU* body) {
    auto* source = static_cast<StringSource*>(static_cast<void*>(body->data));
    const int64_t at = body->length;
    const int64_t left = static_cast<int64_t>(source->bytes->size()) - at;
    const size_t n = static_cast<size_t>(std::max<int64_t>(0, std::min<int64_t>(left, count)));
    if (n > 0) std::memcpy(destination, source->bytes->data() + at, n);
    return static_cast<int>(n);
}

int64_t RemoteTest::uploadFile(int64_t parent, const std::wstring& name, const std::string& bytes) {
    RestFile file(remote(-1, parent, name), context());
    FILE_DIR_INFO info;
    info.size = static_cast<int64_t>(bytes.size());
    info.fingerprint.algorithm = Fingerprint::SHA1;
    info.fingerprint.fingerprint = sha1Hex(bytes);
    file.setInfo(info, 0x110);
    // The network manager keeps finished transfer clients (and their connections) until the next
    // speed query counts them, as the program's windows make every second: a long run of uploads
    // asks too, or thousands of connections stay open.
    struct SpeedQuery {
        UserContext* context;
        // As a destructor this runs on each return below, the failed uploads included.
        ~SpeedQuery() { context->getNetworkMgr()->getUploadSpeed(); }
    } query{context()};
    if (file.preUpload() != 0) {
        ADD_FAILURE() << "pre-upload of " << zplat::wideToUtf8(name) << ": " << file.lastError;
        return -1;
    }
    // The pre-upload can succeed with this code in lastError; the record then already holds the id
    // and no bytes are sent.
    if (file.lastError == -1005) return file.info.id;
    StringSource source{&bytes};
    const int32_t sent =
        file.totalUpload(StringSource::read, &source, static_cast<int64_t>(bytes.size()), nullptr, nullptr);
    if (sent != 0) {
        ADD_FAILURE() << "upload of " << zplat::wideToUtf8(name) << ": " << sent;
        return -1;
    }
    return file.info.id;
}

std::vector<Json::Value> RemoteTest::serverListing(int64_t folder) {
    return testkit::cloudListing(cloud(), token_, sessiontest::kAlice, folder);
}

std::string RemoteTest::serverContent(int64_t file) {
    const auto url = cloud().request(
        "GET", "/ufm/api/v2/files/" + std::to_string(sessiontest::kAlice) + "/" + std::to_string(file) + "/url", "",
        token_);
    const std::string address = url.json()["downloadUrl"].asString();
    // Without a download address the result is empty, just as for an empty file.
    if (address.empty()) return std::string();
    return cloud().request("GET", address).body;
}

std::string patternBytes(size_t size, unsigned seed) {
    std::string out(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        // The unsigned arithmetic wraps at 32 bits by definition, so a seed gives the same bytes
        // on each run, and a shorter result is the beginning of a longer one. With seed 0, x
        // starts at 1, becomes 1103527590, and its top byte gives 65.
        x = x * 1103515245u + 12345u;
        out[i] = static_cast<char>(x >> 24);
    }
    return out;
}

}  // namespace remotetest
