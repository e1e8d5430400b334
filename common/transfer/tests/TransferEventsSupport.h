#pragma once
// The transfer events' tests share a signed-in session against the test cloud, the transfer tables
// of that user in a folder of the test's drive, a real window that records what is posted, and
// helpers that lay out groups and items as the queueing and the scanner write them.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/transfer/CommonTransmitNotify.h"
#include "common/transfer/ITransmit.h"
#include "common/transfer/TransTask.h"
#include "common/transfer_tables/TransRecords.h"
#include "common/transfer_tables/TransTableMgr.h"
#include "tools/testkit/session/RecordingWindow.h"
#include "tools/testkit/session/SessionTestSupport.h"

class RestClient;

namespace transfertest {

// A transmitter that has done its work: it only carries a status.
class DoneTransmitter : public ITransmit {
public:
    explicit DoneTransmitter(TransTask* task, TRANSMIT_STATUS status = TRANSMIT_FINISHED) : ITransmit(task) {
        setStatus(status);
    }
    void transmit() override {}
    void finish() override {}
};

class TransferEventsTest : public sessiontest::SessionTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A group of the type and file type, written into its group table (and, for a folder group,
    // with its item table made).
    std::shared_ptr<st_AsyncTransRootNode> addGroup(const std::wstring& groupId, int type, int fileType,
                                                    int64_t size = 0);
    // An item row of the group.
    std::shared_ptr<st_AsyncTransDetailNode> addItem(const std::shared_ptr<st_AsyncTransRootNode>& group,
                                                     const std::wstring& source, const std::wstring& parent,
                                                     const std::wstring& name, int fileType, int statusEx,
                                                     int64_t size);
    // The stored row of an item, or null.
    std::shared_ptr<st_AsyncTransDetailNode> row(const std::wstring& groupId, const std::wstring& source);
    // A task for the item with the listener first, as the scheduler makes it.
    std::unique_ptr<TransTask> makeTask(const std::shared_ptr<st_AsyncTransDetailNode>& item,
                                        const std::shared_ptr<ITransmitNotify>& notify);
    // Writes a local file of the content under the drive (relative Linux path); its Windows path.
    std::wstring writeFile(const std::string& relative, const std::string& content);
    // A folder made on the server under the user's root; its id.
    int64_t makeRemoteFolder(const std::string& name);
    // Uploads the content to the server under the folder, so that the server holds it.
    void uploadContent(int64_t folder, const std::string& name, const std::string& content);

    UserContext* context() { return first(); }
    TransTableMgr* tables() { return tables_.get(); }
    sessiontest::RecordingWindow& window() { return *window_; }
    // The notifications of one number the window got so far.
    std::vector<sessiontest::RecordingWindow::Received> posted(int number);

private:
    std::unique_ptr<TransTableMgr> tables_;
    std::unique_ptr<sessiontest::RecordingWindow> window_;
};

// The text of a slot as a wide string.
std::wstring slot(const sessiontest::RecordingWindow::Received& message, size_t index);

}  // namespace transfertest
