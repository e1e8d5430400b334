// The backup engine's journal client against the real change-journal service (a second process,
// installed and started through the service manager on a machine of the test's own), and against a
// scripted server of the same protocol for what the service never answers: hostile names and
// paths, a journal it cannot read.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <thrift/server/TSimpleServer.h>
#include <thrift/transport/TServerSocket.h>

#include "fullsave/engine/FullsaveUtility.h"
#include "fullsave/engine/MFTReader.h"
#include "fullsave/engine/MFTThriftReaderImpl.h"
#include "usnwatch/tests/UsnwatchTestKit.h"

using namespace usnwatchtest;

namespace {

// Checks how the journal client turns the service's answers into positions, records and paths. The
// first fixture talks to the real service: a test takes a position, changes files, and reads the
// journal from that position into a Delivery. The second starts a Thrift server in a thread and
// points the client at its port through an environment variable, then sets the answers the server
// is to give. In both, a failed request must leave the caller's position as it was.
class JournalClientTest : public ServiceFixture {};

// Gathers what the callback receives over several calls. The call count tells an empty delivery
// apart from no delivery.
struct Delivery {
    int calls = 0;
    std::list<FullsaveBaseNode> nodes;
    std::set<int64_t> created;
};

// The callback holds a reference to d, so the Delivery must outlive the read. The answer is copied
// and becomes the reader's own result.
UsnNodesCallback recordInto(Delivery& d, int answer = 0) {
    return [&d, answer](std::list<FullsaveBaseNode>& nodes, std::set<int64_t>& created) {
        ++d.calls;
        d.nodes.insert(d.nodes.end(), nodes.begin(), nodes.end());
        d.created.insert(created.begin(), created.end());
        return answer;
    };
}

// Returns the first match, or null when there is none. The pointer leads into the Delivery's list
// and lasts as long as that list does.
const FullsaveBaseNode* named(const Delivery& d, const std::wstring& name) {
    for (const FullsaveBaseNode& n : d.nodes) {
        if (n.path == name) return &n;
    }
    return nullptr;
}

TEST_F(JournalClientTest, WithoutTheServiceTheReaderIsNotReadyAndAnswersAtOnce) {
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<MFTReader> reader = MFTReader::create(nullptr, L"C:\\");
    ASSERT_NE(nullptr, reader);
    // An arbitrary start value that shows whether the failed call wrote to it.
    int64_t usn = 12345;
    EXPECT_EQ(-1, reader->getNextUsn(usn));
    EXPECT_EQ(12345, usn);
    Delivery d;
    EXPECT_EQ(-1, reader->readUsnJournal(recordInto(d), 0));
    EXPECT_EQ(0, d.calls);
    EXPECT_EQ(L"", Fullsave::getFullPathByFileId(L"C:\\", Fullsave::kRootFileId));
    // The limit covers all of the requests above together, so none of them may sit waiting for a
    // service that is not there.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(JournalClientTest, ChangesOnTheVolumeComeBackConvertedWithTheCreatedFolders) {
    ASSERT_TRUE(startService());
    std::unique_ptr<MFTReader> reader = MFTReader::create(nullptr, L"C:\\");
    int64_t usn = -1;
    ASSERT_EQ(0, reader->getNextUsn(usn));
    EXPECT_GE(usn, 0);

    ASSERT_EQ(0, mkdir((c + "/made").c_str(), 0755));
    ASSERT_TRUE(testkit::writeFile(c + "/made/file.txt", "one"));
    // Writing twice can leave several records for one file, and named() takes the first of them.
    ASSERT_TRUE(testkit::writeFile(c + "/made/file.txt", "two"));
    // As a scan does: the journal's end first, then the records from the stored position.
    int64_t end = -1;
    ASSERT_EQ(0, reader->getNextUsn(end));
    EXPECT_GT(end, usn);
    Delivery d;
    ASSERT_EQ(0, reader->readUsnJournal(recordInto(d), usn));
    EXPECT_EQ(1, d.calls) << "every record in one call";
    const FullsaveBaseNode* folder = named(d, L"made");
    const FullsaveBaseNode* file = named(d, L"file.txt");
    ASSERT_NE(nullptr, folder);
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(0, folder->type);
    EXPECT_EQ(1, file->type);
    EXPECT_EQ(folder->local_id, file->local_parent);
    EXPECT_EQ(1u, d.created.count(folder->local_id));
    EXPECT_EQ(0u, d.created.count(file->local_id)) << "a created file is only in the list";
    for (const FullsaveBaseNode& n : d.nodes) EXPECT_EQ(0, n.op_type);
    EXPECT_EQ(L"C:\\made", Fullsave::getFullPathByFileId(L"C:\\", folder->local_id));

    // From the end of the journal: nothing, and the callback is not called.
    Delivery none;
    // The start position is where the earlier records end, so a scan that stores this value does
    // not meet them again.
    EXPECT_EQ(0, reader->readUsnJournal(recordInto(none), end));
    EXPECT_EQ(0, none.calls);
    // The callback's own failure is the answer.
    Delivery refused;
    // The read starts from the same position as the first one and finds records again: reading
    // does not use them up.
    EXPECT_EQ(7, reader->readUsnJournal(recordInto(refused, 7), usn));
}

// ---- a scripted server ----

class ScriptedJournal : public KestroThriftService::KestroThriftServiceIf {
public:
    int32_t CreateBackup(const std::string&) override { return 0; }
    int64_t GetNextUSN(const std::string&) override { return nextUsn; }
    void GetBackupNode(std::vector<KestroThriftService::KestroBackupNode>& out, const std::string&, int64_t) override {
        out = records;
    }
    void GetFullPathByFileId(std::string& out, const std::string&, int64_t) override { out = path; }
    void SetMFTMaxSize(const std::string&, int64_t) override {}

    // Answers are set here before the client calls. The methods above ignore the volume, id and
    // position they are asked for.
    int64_t nextUsn = 100;
    std::vector<KestroThriftService::KestroBackupNode> records;
    std::string path;
};

class ScriptedJournalTest : public ::testing::Test {
protected:
    void SetUp() override {
        handler_ = std::make_shared<ScriptedJournal>();
        auto socket = std::make_shared<apache::thrift::transport::TServerSocket>("127.0.0.1", port_);
        server_ = std::make_shared<apache::thrift::server::TSimpleServer>(
            std::make_shared<KestroThriftService::KestroThriftServiceProcessor>(handler_), socket,
            std::make_shared<apache::thrift::transport::TBufferedTransportFactory>(),
            std::make_shared<apache::thrift::protocol::TBinaryProtocolFactory>());
        // serve() blocks until the server is stopped, so it needs a thread of its own.
        thread_ = std::thread([this] { server_->serve(); });
        // The thread may not be listening yet, so a client is opened repeatedly until one
        // connects; without the wait the first request could fail.
        ASSERT_TRUE(waitUntil([&] { return Client(port_).open(); }));
    }
    void TearDown() override {
        // stop() must come before join(), because the thread ends only when serve() returns.
        server_->stop();
        thread_.join();
    }
    // By default this describes a created file. As the records of ids 18 and 19 show, attribute
    // 0x10 makes it a folder and reason 0x100 a creation.
    static KestroThriftService::KestroBackupNode record(int64_t id, const std::string& name, int32_t attributes = 0x20,
                                                        int32_t reason = 0x100) {
        KestroThriftService::KestroBackupNode n;
        n.localId = id;
        n.localParent = 5;
        n.fileAttribute = attributes;
        n.path = name;
        n.reason = reason;
        return n;
    }

    int port_ = freePort();
    // Needs port_, so it must be declared after it. Both are set before SetUp runs, and so before
    // a test creates its reader.
    testkit::ScopedEnv portEnv_{"ZIVRA_USNWATCH_PORT", std::to_string(port_)};
    std::shared_ptr<ScriptedJournal> handler_;
    std::shared_ptr<apache::thrift::server::TSimpleServer> server_;
    std::thread thread_;
};

TEST_F(ScriptedJournalTest, AJournalTheServiceCannotReadIsAFailureNotAPosition) {
    // The call itself succeeds and carries -1 as its value, so the client has to recognise the
    // failure from the number.
    handler_->nextUsn = -1;
    std::unique_ptr<MFTReader> reader = MFTReader::create(nullptr, L"C:\\");
    int64_t usn = 77;
    EXPECT_EQ(-1, reader->getNextUsn(usn));
    EXPECT_EQ(77, usn) << "the stored position stays";
}

TEST_F(ScriptedJournalTest, NamesThatNameNoItemAreDropped) {
    // Of ten records the seven with ids 10 to 16 must go, which leaves three. The explicit length
    // 5 keeps the zero byte inside the name; a plain literal would end at "nul".
    handler_->records = {record(10, ".."),     record(11, "."),     record(12, "a\\b"), record(13, "a/b"),
                         record(14, "c:x"),    record(15, std::string("nul\0x", 5)),   record(16, ""),
                         record(17, "kept.txt"), record(18, "folder", 0x10, 0x100), record(19, "old", 0x10, 0x2)};
    std::unique_ptr<MFTReader> reader = MFTReader::create(nullptr, L"C:\\");
    Delivery d;
    ASSERT_EQ(0, reader->readUsnJournal(recordInto(d), 0));
    ASSERT_EQ(3u, d.nodes.size());
    EXPECT_EQ(L"kept.txt", d.nodes.front().path);
    // Id 17 has the same reason but is a file, and id 19 is a folder with another reason. Both
    // stay in the list without entering the created set.
    EXPECT_EQ(std::set<int64_t>{18}, d.created) << "only a created folder";
}

TEST_F(ScriptedJournalTest, PathsByIdOutsideTheAskedVolumeAreEmpty) {
    struct Row {
        const char* answer;
        const wchar_t* expected;
    };
    // A single dot is resolved away, while a path that climbs above the volume's root, names
    // another drive or has no drive is refused.
    const Row rows[] = {
        {"C:\\data\\x", L"C:\\data\\x"},
        {"C:\\data\\.\\x", L"C:\\data\\x"},
        {"D:\\data", L""},
        {"C:\\a\\..\\..\\etc", L""},
        {"relative\\path", L""},
        {"", L""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.answer);
        handler_->path = r.answer;
        EXPECT_EQ(r.expected, Fullsave::getFullPathByFileId(L"C:\\", 42));
    }
}

}  // namespace
