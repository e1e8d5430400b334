#pragma once
// What the tests of the four transmitters share: a signed-in session on the test cloud with small
// part and block sizes (so that parts, blocks and their resume show with files of a few MiB), the
// resume-data table, a task of the tests' own around one item, and runs of one transmitter.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "common/resources/tests/RemoteTestSupport.h"
#include "common/transfer/ITransmit.h"
#include "common/transfer/ITransmitNotify.h"
#include "common/transfer/TransTask.h"
#include "common/transfer_tables/TransDataTable.h"
#include "common/transfer_tables/TransRecords.h"

namespace transmittertest {

// A task around one item; the transmitter under test is driven by the test itself.
class ItemTask : public TransTask {
public:
    explicit ItemTask(std::shared_ptr<st_AsyncTransDetailNode> item) : item_(std::move(item)) {}
    std::shared_ptr<st_AsyncTransDetailNode>& getDetailNode() override { return item_; }
    std::list<std::shared_ptr<ITransmitNotify>>& getNotifies() override { return notifies_; }
    void doTask() override {}

private:
    std::shared_ptr<st_AsyncTransDetailNode> item_;
    std::list<std::shared_ptr<ITransmitNotify>> notifies_;
};

// Records the end and the progress a transmitter reports.
class Listener : public ITransmitNotify {
public:
    int notify(ITransmit* transmit, const FILE_DIR_INFO& local, const FILE_DIR_INFO& remote) override;
    void notifyProgress(ITransmit*, int64_t done, int64_t, int64_t) override { lastDone = done; }

    std::atomic<int> finished{0};
    std::atomic<int64_t> lastDone{0};
    FILE_DIR_INFO local;
    FILE_DIR_INFO remote;
};

// The outcome of one run.
struct RunResult {
    int code = 0;
    std::string message;
    std::shared_ptr<Listener> listener;
};

class TransmitterTest : public remotetest::RemoteTest {
protected:
    static constexpr int64_t kMinPart = 256 * 1024;
    static constexpr int64_t kBigFile = 512 * 1024;

    void SetUp() override;
    void TearDown() override;

    // An item of a group of the type (1 upload, 2 download), in alice's space.
    std::shared_ptr<st_AsyncTransDetailNode> item(int type, int fileType, const std::wstring& source,
                                                  const std::wstring& parent, const std::wstring& name,
                                                  int64_t size);
    // Makes the transmitter the item calls for and runs it as a task would: addNotify,
    // setSerializer, transmit, finish.
    RunResult run(const std::shared_ptr<st_AsyncTransDetailNode>& node);
    // The stored resume record of the item (a fresh one when none is stored).
    std::shared_ptr<st_AsyncTransDataNode> stored(const std::shared_ptr<st_AsyncTransDetailNode>& node);
    // The Range headers of the content requests in the journal, as their first byte.
    std::vector<int64_t> rangeStarts();
    // The part numbers of the content uploads in the journal.
    std::vector<int> partsSent();

    std::unique_ptr<TransDataTable> table_;
};

}  // namespace transmittertest
