/*
 * Prepares what the transfer event tests run on: a signed-in session, the transfer tables, a
 * recording window, and records or content laid out on demand. SetUp has to succeed before the
 * table and window helpers are used, because they dereference the objects it creates. The group
 * returned by addGroup is passed to addItem, and the resulting item to makeTask; row and posted
 * then read back what was stored and what was announced. Server content goes in through a client
 * that is borrowed for a single helper call.
 */
#include "common/transfer/tests/TransferEventsSupport.h"

#include <filesystem>
#include <fstream>

#include "cloudwire/client/RestClient.h"
#include "cloudwire/model/UploadInfo.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/NetworkMgr.h"
#include "common/session/NotifyMgr.h"
#include "common/session/UserContext.h"
#include "common/transfer_tables/TransDetailTable.h"
#include "platform/text/Text.h"

namespace transfertest {

namespace {

// Borrows a plain client of the signed-in context for the set-up of a test.
class SetupClient {
public:
    // A null network manager leaves client_ null too, so callers must test the object before using
    // the arrow operator, which does no check itself.
    explicit SetupClient(UserContext* context) : network_(context->getNetworkMgr()) {
        client_ = network_ ? network_->getRestClient(0) : nullptr;
    }
    // Scope exit returns the client, also when an ASSERT macro leaves the helper early. A client_
    // that is set implies a network_ that is set, so one check is enough.
    ~SetupClient() {
        if (client_) network_->releaseRestClient(client_);
    }
    RestClient* operator->() { return client_; }
    explicit operator bool() const { return client_ != nullptr; }

private:
    NetworkMgr* network_;
    RestClient* client_;
};

}  // namespace

void TransferEventsTest::SetUp() {
    SessionTest::SetUp();
    // A failed ASSERT leaves SetUp at once with tables_ and window_ still null. GoogleTest then
    // skips the test body but still calls TearDown.
    ASSERT_TRUE(signIn());
    // The settings of the signed-in user, as the sign-in reads them (the block fingerprint's sizes).
    ASSERT_EQ(0, context()->getConfigureMgr()->load());
    tables_.reset(new TransTableMgr(context(), L"C:\\tables"));
    // Fetching the upload table here makes a table problem fail in SetUp and not as a null
    // dereference inside addGroup.
    ASSERT_NE(nullptr, tables_->getRootTable(TTT_UPLOAD));
    window_.reset(new sessiontest::RecordingWindow());
    ASSERT_NE(0, window_->handle());
    context()->getNotifyMgr()->addNotifyWnd(window_->handle());
}

void TransferEventsTest::TearDown() {
    // The tables were built on the context, so they go before the base class takes the session
    // down. Resetting an empty pointer does nothing, which covers a SetUp that stopped early.
    tables_.reset();
    window_.reset();
    SessionTest::TearDown();
}

std::shared_ptr<st_AsyncTransRootNode> TransferEventsTest::addGroup(const std::wstring& groupId, int type,
                                                                    int fileType, int64_t size) {
    std::shared_ptr<st_AsyncTransRootNode> group(new st_AsyncTransRootNode);
    group->groupId = groupId;
    group->source = L"C:\\up";
    group->parent = L"0";
    group->name = L"up";
    group->type = type;
    group->fileType = fileType;
    group->userId = sessiontest::kAlice;
    group->userType = 1;
    group->userName = L"alice";
    group->size = size;
    group->status = TTS_RUNNING;
    EXPECT_EQ(0, tables_->getRootTable(type)->addNode(group));
    // Groups with fileType 1 get no item table. addItem tests the same value, so the two
    // conditions must change together.
    if (fileType != 1) {
        EXPECT_TRUE(tables_->getDetailTable(groupId, true) != nullptr);
    }
    return group;
}

std::shared_ptr<st_AsyncTransDetailNode> TransferEventsTest::addItem(
    const std::shared_ptr<st_AsyncTransRootNode>& group, const std::wstring& source, const std::wstring& parent,
    const std::wstring& name, int fileType, int statusEx, int64_t size) {
    std::shared_ptr<st_AsyncTransDetailNode> item(new st_AsyncTransDetailNode);
    item->source = source;
    item->parent = parent;
    item->name = name;
    item->fileType = fileType;
    item->status = TTS_WAITING;
    item->statusEx = statusEx;
    item->size = size;
    // Linked before addNode, so the table receives an item that already knows its group.
    item->root = group;
    // With fileType 1 the item exists only in memory, and the returned pointer is the test's way
    // to reach it.
    if (group->fileType != 1) {
        std::shared_ptr<TransDetailTable> details = tables_->getDetailTable(group->groupId, true);
        EXPECT_TRUE(details != nullptr);
        // EXPECT records a failure but carries on, so the null check still has to guard the call.
        if (details) {
            EXPECT_EQ(0, details->addNode(item));
        }
    }
    return item;
}

std::shared_ptr<st_AsyncTransDetailNode> TransferEventsTest::row(const std::wstring& groupId,
                                                                 const std::wstring& source) {
    std::shared_ptr<TransDetailTable> details = tables_->getDetailTable(groupId, true);
    std::shared_ptr<st_AsyncTransDetailNode> out;
    // A missing table and a failed lookup both come back as null; the caller cannot tell them
    // apart.
    if (!details || details->getNode(source, out) != 0) return nullptr;
    return out;
}

std::unique_ptr<TransTask> TransferEventsTest::makeTask(const std::shared_ptr<st_AsyncTransDetailNode>& item,
                                                        const std::shared_ptr<ITransmitNotify>& notify) {
    // Only the shared pointer is copied, so the task is created on the same node object that the
    // caller holds.
    std::shared_ptr<st_AsyncTransDetailNode> copy = item;
    std::list<std::shared_ptr<ITransmitNotify>> notifies{notify};
    return std::unique_ptr<TransTask>(
        TransTask::create(context(), copy, tables_->getDataTable(), notifies, boost::shared_ptr<CQorvNotify>()));
}

std::wstring TransferEventsTest::writeFile(const std::string& relative, const std::string& content) {
    const std::string path = sub(relative);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    // Closing flushes the buffered bytes and sets the fail bit if that goes wrong, so good() is
    // checked only afterwards.
    out.close();
    EXPECT_TRUE(out.good()) << path;
    std::string windows = "C:\\" + relative;
    for (char& c : windows) {
        if (c == '/') c = '\\';
    }
    return zplat::utf8ToWide(windows);
}

int64_t TransferEventsTest::makeRemoteFolder(const std::string& name) {
    SetupClient client(context());
    // The lack of a client gives -1 without recording a failure, while a refused createFolder also
    // fails the test.
    if (!client) return -1;
    FileItem made;
    const int code = client->createFolder(sessiontest::kAlice, 0, name, 0, 0, 0, false, 0, made);
    EXPECT_EQ(0, code) << name;
    return code == 0 ? made.id : -1;
}

void TransferEventsTest::uploadContent(int64_t folder, const std::string& name, const std::string& content) {
    SetupClient client(context());
    ASSERT_TRUE(static_cast<bool>(client));
    FileItem request;
    request.ownedBy = sessiontest::kAlice;
    request.parent = folder;
    request.name = name;
    request.size = static_cast<int64_t>(content.size());
    request.fingerprint.algorithm = Fingerprint::NONE;
    FileItem existing;
    UploadInfo info;
    // preUpload must come first, because it fills in the address that totalUpload sends the bytes
    // to.
    ASSERT_EQ(0, client->preUpload(request, existing, info, "")) << name;
    // totalUpload takes a non-const pointer, hence the writable copy. For empty content &copy[0]
    // is still valid and the size passed is 0.
    std::string copy = content;
    ASSERT_EQ(0, client->totalUpload(info.uploadUrl, reinterpret_cast<unsigned char*>(&copy[0]),
                                     static_cast<unsigned>(copy.size())))
        << name;
}

std::vector<sessiontest::RecordingWindow::Received> TransferEventsTest::posted(int number) {
    std::vector<sessiontest::RecordingWindow::Received> out;
    // Nothing is removed from the window, so a second call returns earlier matches again.
    for (const auto& message : window_->received()) {
        if (message.number == number) out.push_back(message);
    }
    return out;
}

std::wstring slot(const sessiontest::RecordingWindow::Received& message, size_t index) {
    // Slots count from 1: slot 1 reads strings[0], and with two strings both 0 and 3 give an empty
    // text, just like a slot that is really empty.
    if (index == 0 || index > message.strings.size()) return std::wstring();
    return zplat::utf16ToWide(message.strings[index - 1]);
}

}  // namespace transfertest
