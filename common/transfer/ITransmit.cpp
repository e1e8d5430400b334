/*
 * Holds the state that transmitters share, namely the task, the listener list, the resume table
 * pointer and the status, and the loop that reports the end to the listeners. ForwardingTransmit
 * keeps a second, inner transmitter and hands the working calls to it, so listeners and table
 * reach the inner object and not the outer one's own fields.
 */
#include "common/transfer/ITransmit.h"

#include "common/transfer/ITransmitNotify.h"
#include "common/transfer/TransTask.h"
#include "common/transfer/TransferSupport.h"

ITransmit::ITransmit(TransTask* task) : task_(task), serializer_(nullptr), status_(TRANSMIT_CREATED) {}

// An atomic cannot be copied, so its value is loaded. The copy gets its own list and status but
// shares the listeners, the task and the table.
ITransmit::ITransmit(const ITransmit& other)
    : task_(other.task_), notifies_(other.notifies_), serializer_(other.serializer_), status_(other.status_.load()) {}

ITransmit& ITransmit::operator=(const ITransmit& other) {
    if (this != &other) {
        task_ = other.task_;
        notifies_ = other.notifies_;
        serializer_ = other.serializer_;
        status_ = other.status_.load();
    }
    return *this;
}

ITransmit::~ITransmit() { notifies_.clear(); }

void ITransmit::addNotify(std::shared_ptr<ITransmitNotify> notify) { notifies_.push_back(std::move(notify)); }

std::list<std::shared_ptr<ITransmitNotify>>& ITransmit::getNotifies() { return notifies_; }

void ITransmit::setSerializer(TransDataTable* serializer) { serializer_ = serializer; }

TRANSMIT_STATUS ITransmit::getStatus() { return static_cast<TRANSMIT_STATUS>(status_.load()); }

void ITransmit::setStatus(TRANSMIT_STATUS status) { status_ = status; }

TransTask* ITransmit::getTransTask() { return task_; }

void ITransmit::notifyListeners(const FILE_DIR_INFO& local, const FILE_DIR_INFO& remote) {
    for (const auto& notify : notifies_) {
        // A non-zero answer does not end the loop, so later listeners still hear of the end.
        const int answer = notify->notify(this, local, remote);
        if (answer != 0) setTaskErrorCode(task_, answer);
    }
}

ForwardingTransmit::ForwardingTransmit(TransTask* task, std::shared_ptr<ITransmit> impl)
    : ITransmit(task), impl_(std::move(impl)) {}

void ForwardingTransmit::transmit() {
    // Without an inner transmitter each forwarded call does nothing, and no listener is told.
    if (impl_) impl_->transmit();
}

void ForwardingTransmit::finish() {
    if (impl_) impl_->finish();
}

void ForwardingTransmit::addNotify(std::shared_ptr<ITransmitNotify> notify) {
    if (impl_) impl_->addNotify(std::move(notify));
}

void ForwardingTransmit::setSerializer(TransDataTable* serializer) {
    if (impl_) impl_->setSerializer(serializer);
}
