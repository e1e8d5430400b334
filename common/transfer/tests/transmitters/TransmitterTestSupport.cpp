/*
 * Sets up a session with small transfer sizes and a resume table, and runs single items through
 * the transmitter that fits them. item() builds the node, run() executes it and returns the error
 * and the listener, and stored() reads back the record the run left. The two journal readers turn
 * the cloud's request log into range starts and part numbers. A run makes its own task and
 * transmitter, so the table and the caller's node are what links one run to the next.
 */
#include "common/transfer/tests/transmitters/TransmitterTestSupport.h"

#include <filesystem>

#include "cloudwire/model/Configure.h"
#include "common/session/ConfigureMgr.h"
#include "common/transfer/TransmitterFactory.h"

namespace transmittertest {

// The end is counted by status, but both infos are stored on any call, so the values of the last
// call remain.
int Listener::notify(ITransmit* transmit, const FILE_DIR_INFO& l, const FILE_DIR_INFO& r) {
    if (transmit->getStatus() == TRANSMIT_FINISHED) ++finished;
    local = l;
    remote = r;
    return 0;
}

void TransmitterTest::SetUp() {
    remotetest::RemoteTest::SetUp();
    // A failed ASSERT in the base set-up returns from that function only, so without this check
    // the code would go on with a session that is not ready.
    if (HasFatalFailure()) return;
    ConfigureMgr* configure = context()->getConfigureMgr();
    ASSERT_NE(configure, nullptr);
    configure->load();
    Configure* settings = configure->getConfigure();
    ASSERT_NE(settings, nullptr);
    // Checked before the sizes are replaced, as proof that load() filled the settings.
    ASSERT_EQ(settings->MiddleMD5Size, 262144) << "the settings' defaults are loaded";
    settings->MinPartSize = kMinPart;
    settings->BigFileSize = kBigFile;
    // Part sizes can thus range from 262144 to 1048576 bytes.
    settings->MaxPartSize = 4 * kMinPart;
    // The same folder as C:\tables in the next line; it is made first because the table's file
    // goes into it.
    std::filesystem::create_directories(sub("tables"));
    table_.reset(new TransDataTable(context(), L"C:\\tables\\data_table.db"));
    ASSERT_EQ(table_->create(2), 0);
}

void TransmitterTest::TearDown() {
    // The table was built on the context of the base fixture, so it goes before the base is torn
    // down.
    table_.reset();
    remotetest::RemoteTest::TearDown();
}

std::shared_ptr<st_AsyncTransDetailNode> TransmitterTest::item(int type, int fileType, const std::wstring& source,
                                                               const std::wstring& parent, const std::wstring& name,
                                                               int64_t size) {
    auto root = std::make_shared<st_AsyncTransRootNode>();
    // The group id comes from the name alone, so items of one name share a group and the source
    // tells their records apart.
    root->groupId = L"group-" + name;
    root->type = type;
    root->fileType = fileType;
    root->userId = sessiontest::kAlice;
    root->userType = 1;
    root->source = source;
    root->parent = parent;
    root->name = name;
    auto node = std::make_shared<st_AsyncTransDetailNode>();
    node->source = source;
    node->parent = parent;
    node->name = name;
    node->fileType = fileType;
    node->size = size;
    node->root = root;
    return node;
}

RunResult TransmitterTest::run(const std::shared_ptr<st_AsyncTransDetailNode>& node) {
    RunResult out;
    // The transmitter gets a bare pointer to the task. Being declared later, it is destroyed
    // first, so the pointer stays valid for its whole life.
    auto task = boost::shared_ptr<ItemTask>(new ItemTask(node));
    TransmitterKind kind;
    if (!transmitterKindFor(node->root->type, node->fileType, kind)) {
        // ASSERT macros need a function returning void, so the failure is added by hand and the
        // function returns early.
        ADD_FAILURE() << "no transmitter for the item";
        return out;
    }
    std::unique_ptr<ITransmit> transmitter(createTransmitter(kind, context(), task.get()));
    if (!transmitter) {
        ADD_FAILURE() << "the transmitter was not made";
        return out;
    }
    out.listener = std::make_shared<Listener>();
    transmitter->addNotify(out.listener);
    transmitter->setSerializer(table_.get());
    transmitter->transmit();
    // Called whatever transmit() led to, so failed runs must also report their end once; the error
    // is then read from the task.
    transmitter->finish();
    EXPECT_EQ(out.listener->finished.load(), 1) << "finish calls every listener once";
    out.code = task->GetErrorCode();
    out.message = task->GetErrorMessage();
    return out;
}

std::shared_ptr<st_AsyncTransDataNode> TransmitterTest::stored(const std::shared_ptr<st_AsyncTransDetailNode>& node) {
    // Reads through a table object of its own on the same file, so the tests see what was stored
    // there. With no row the record has no blocks, which is how they tell that it is gone.
    TransDataTable reader(context(), L"C:\\tables\\data_table.db");
    EXPECT_EQ(reader.create(0), 0);
    std::shared_ptr<st_AsyncTransDataNode> record;
    EXPECT_EQ(reader.getNode(node->root->groupId, node->source, record), 0);
    return record;
}

std::vector<int64_t> TransmitterTest::rangeStarts() {
    std::vector<int64_t> out;
    const Json::Value journal = cloud().journal();
    // The journal may be the list itself or an object holding it under "entries".
    for (const auto& e : journal.isArray() ? journal : journal["entries"]) {
        if (e["path"].asString().rfind("/content/download/", 0) != 0) continue;
        for (const auto& name : e["headers"].getMemberNames()) {
            if (name == "range" || name == "Range") {
                const std::string v = e["headers"][name].asString();
                // stoll stops at the dash: "bytes=524288-786431" becomes "524288-786431" and gives
                // 524288. A request without a Range header adds nothing.
                out.push_back(std::stoll(v.substr(v.find('=') + 1)));
            }
        }
    }
    return out;
}

std::vector<int> TransmitterTest::partsSent() {
    std::vector<int> out;
    const Json::Value journal = cloud().journal();
    for (const auto& e : journal.isArray() ? journal : journal["entries"]) {
        const std::string target = e["target"].asString();
        const size_t at = target.find("partId=");
        // The 7 skips "partId=", so a target ending in "partId=3" gives 3. A whole-file PUT has no
        // part id and is left out.
        if (e["method"].asString() == "PUT" && at != std::string::npos) out.push_back(std::stoi(target.substr(at + 7)));
    }
    return out;
}

}  // namespace transmittertest
