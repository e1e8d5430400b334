#include "common/transfer/ITransmit.h"

#include "common/transfer/ITransmitNotify.h"

ITransmit::ITransmit(TransTask* task) : task_(task), serializer_(nullptr), status_(TRANSMIT_CREATED) {}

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
