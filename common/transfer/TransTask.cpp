/*
 * Carries out one item's transfer inside a pool task. doTask chooses and wires up a transmitter,
 * which gets a pointer back to the task and reports its failures there, so the task's state, code
 * and message are the single result of the run. Exceptions are turned into that same result before
 * the transmitter is told to finish. doEnterComplete then reads the result for the log.
 */
#include "common/transfer/TransTask.h"

#include <exception>
#include <memory>
#include <string>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/transfer/ITransmit.h"
#include "common/transfer/ITransmitNotify.h"
#include "common/transfer/TransferSupport.h"
#include "common/transfer/TransmitterFactory.h"
#include "common/transfer_tables/TransRecords.h"

TransTask::TransTask() = default;
TransTask::~TransTask() = default;

void TransTask::failForRetry(int code) { SetErrorForRetry(code, "retry task"); }

namespace {

// The only implementation of the task interface.
class TransTaskImpl : public TransTask {
public:
    // The listeners are copied, so the caller may change its list afterwards. The context and the
    // table are held as plain pointers and must outlive the task.
    TransTaskImpl(UserContext* context, std::shared_ptr<st_AsyncTransDetailNode>& item, TransDataTable* data,
                  std::list<std::shared_ptr<ITransmitNotify>>& notifies)
        : context_(context), data_(data), notifies_(notifies), item_(item) {}

    // The transmitter goes first because it was made with a pointer to this task: the item and the
    // listeners must still be there while it is destroyed.
    ~TransTaskImpl() override {
        transmitter_.reset();
        item_.reset();
        notifies_.clear();
    }

    std::shared_ptr<st_AsyncTransDetailNode>& getDetailNode() override { return item_; }
    std::list<std::shared_ptr<ITransmitNotify>>& getNotifies() override { return notifies_; }

    void doTask() override {
        TransmitterKind kind;
        // The group's type is read through root, so an item without a group cannot be served. kind
        // has no value until transmitterKindFor returns true, and is not read before that.
        if (!item_ || !item_->root || !transmitterKindFor(item_->root->type, item_->fileType, kind)) {
            SetErrorCode(resultcode::kInvalidArgument);
            return;
        }
        std::unique_ptr<ITransmit> transmitter(createTransmitter(kind, context_, this));
        if (!transmitter) {
            SetErrorAndMessage(resultcode::kOutOfMemory, "the transmitter cannot be made");
            return;
        }
        // Kept in a member, so the transmitter lives as long as the task and not just for this
        // call.
        transmitter_ = std::move(transmitter);
        // Listeners and resume table are attached before transmit, so they are in place from the
        // first step of the transfer.
        for (const auto& notify : notifies_) transmitter_->addNotify(notify);
        transmitter_->setSerializer(data_);
        // The listeners hear the end whatever became of the transfer.
        try {
            transmitter_->transmit();
        } catch (const std::exception& e) {
            failWith(e.what());
        } catch (...) {
            failWith("unknown exception");
        }
        // By now a thrown error is already recorded on the task, so finish runs with the outcome
        // settled.
        transmitter_->finish();
    }

protected:
    void doEnterComplete() override {
        const TASKSTATE state = GetTaskState();
        // The item may be null, since doTask refuses such a task but the task still completes; the
        // log then shows empty names.
        const std::string source = item_ ? wstringToAnsi(item_->source) : std::string();
        const std::string name = item_ ? wstringToAnsi(item_->name) : std::string();
        const std::string parent = item_ ? wstringToAnsi(item_->parent) : std::string();
        const unsigned runTime = static_cast<unsigned>(GetTaskRunningTime());
        // Any state other than success takes the error branch, with the task's code and message.
        if (state == TASK_STATE_COMPLETED_SUCCESS) {
            CLogAssist::WriteLog("TransTaskImpl::doEnterComplete", __LINE__, "TransTask", loglevel::kTrace,
                                 resultcode::kOk,
                                 "Source file: %s, %s || Target parent: %s || Run time: %u ms",
                                 source.c_str(), name.c_str(), parent.c_str(), runTime);
        } else {
            CLogAssist::WriteLog(
                "TransTaskImpl::doEnterComplete", __LINE__, "TransTask", loglevel::kError, GetErrorCode(),
                "Source file: %s, %s || Target parent: %s || Run time: %u ms || Error desc: %s",
                source.c_str(), name.c_str(), parent.c_str(), runTime, GetErrorMessage().c_str());
        }
    }

private:
    void failWith(const std::string& message) {
        setTaskErrorCode(this, resultcode::kFailed);
        // A message already left on the task is kept; the exception's text fills in just when
        // there is none.
        if (GetErrorMessage().empty()) SetErrorMessage(message);
    }

    UserContext* context_;
    TransDataTable* data_;
    std::list<std::shared_ptr<ITransmitNotify>> notifies_;
    std::shared_ptr<st_AsyncTransDetailNode> item_;
    std::unique_ptr<ITransmit> transmitter_;
};

}  // namespace

TransTask* TransTask::create(UserContext* context, std::shared_ptr<st_AsyncTransDetailNode>& item,
                             TransDataTable* data, std::list<std::shared_ptr<ITransmitNotify>>& notifies,
                             boost::shared_ptr<CQorvNotify> taskNotify) {
    TransTask* task = new TransTaskImpl(context, item, data, notifies);
    // The pool listener is set before the task is handed out, so no pool can run the task without
    // it.
    task->SetTaskNotify(taskNotify);
    return task;
}
