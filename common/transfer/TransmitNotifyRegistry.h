#pragma once
// The extra listener of each transfer type, which the scheduler adds after the transfer events to
// every task of a group of that type (the mail add-in's listener for type 16, the backup engine's
// for type 64). The transfer manager keeps one registry; calls may come from any thread.
#include <map>
#include <memory>
#include <mutex>

class ITransmitNotify;

class TransmitNotifyRegistry {
public:
    // Takes ownership of the listener and releases the one it replaces; a null listener is kept
    // as an empty pointer. Always 0.
    int setNotify(int type, ITransmitNotify* notify);
    // The listener of the type, or an empty pointer.
    std::shared_ptr<ITransmitNotify> getNotify(int type);

private:
    std::mutex lock_;
    std::map<int, std::shared_ptr<ITransmitNotify>> notifies_;
};
