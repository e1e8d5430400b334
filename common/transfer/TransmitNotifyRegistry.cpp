/*
 * Maps each transfer type to one shared listener, swapped and read under one lock.
 */
#include "common/transfer/TransmitNotifyRegistry.h"

#include "common/transfer/ITransmitNotify.h"

int TransmitNotifyRegistry::setNotify(int type, ITransmitNotify* notify) {
    std::shared_ptr<ITransmitNotify> owned(notify);
    std::shared_ptr<ITransmitNotify> replaced;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The first registration of a type creates an empty slot here, so replaced is then empty.
        replaced = std::move(notifies_[type]);
        notifies_[type] = std::move(owned);
    }
    // The replaced listener goes outside the lock: its destructor may do anything.
    replaced.reset();
    return 0;
}

std::shared_ptr<ITransmitNotify> TransmitNotifyRegistry::getNotify(int type) {
    std::lock_guard<std::mutex> guard(lock_);
    auto found = notifies_.find(type);
    // The returned copy keeps the listener alive even if it is replaced meanwhile.
    return found == notifies_.end() ? nullptr : found->second;
}
