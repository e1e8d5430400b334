#pragma once
// The interface of the four transmitters, each of which moves one item for its task: a file up or
// down, or a folder made on the server or on the disk. The task drives it in the order addNotify
// (each listener), setSerializer, transmit, finish. A transmitter reports a failure by setting its
// task's error code and message; finish sets the status 3 and calls every listener in order, also
// after a failed or cancelled transmit.
#include <atomic>
#include <list>
#include <memory>

#include "common/CommonExport.h"

class ITransmitNotify;
class TransDataTable;
class TransTask;
struct FILE_DIR_INFO;

// The status a transmitter is in.
enum TRANSMIT_STATUS : int {
    TRANSMIT_PREPARING = 0,     // the file transmitters, before their preparation
    TRANSMIT_PREPARED = 1,      // after the preparation, whatever its result
    TRANSMIT_TRANSMITTING = 2,  // the data moves (folder transmitters: transmit has started)
    TRANSMIT_FINISHED = 3,      // finish has begun; listeners take only this status as the end
    TRANSMIT_CREATED = 4,       // constructed
};

class COMMON_API ITransmit {
public:
    explicit ITransmit(TransTask* task);
    ITransmit(const ITransmit& other);
    ITransmit& operator=(const ITransmit& other);
    virtual ~ITransmit();

    virtual void transmit() = 0;
    virtual void finish() = 0;
    // Appends a listener (no check for duplicates).
    virtual void addNotify(std::shared_ptr<ITransmitNotify> notify);
    virtual std::list<std::shared_ptr<ITransmitNotify>>& getNotifies();
    // The resume-data table; not owned.
    virtual void setSerializer(TransDataTable* serializer);

    TRANSMIT_STATUS getStatus();
    void setStatus(TRANSMIT_STATUS status);
    TransTask* getTransTask();

protected:
    // The end every transmitter's finish ends with: each listener in order is told the item's
    // local and remote facts; an answer other than 0 becomes the task's error unless it has one.
    void notifyListeners(const FILE_DIR_INFO& local, const FILE_DIR_INFO& remote);

    TransTask* task_;
    std::list<std::shared_ptr<ITransmitNotify>> notifies_;
    TransDataTable* serializer_;
    // Read by listeners on the threads a transmitter reports from.
    std::atomic<int> status_;
};

// The public face the four transmitters share: the work is done by an inner transmitter (the
// class's Impl), to which every call is passed on.
class COMMON_API ForwardingTransmit : public ITransmit {
public:
    void transmit() override;
    void finish() override;
    void addNotify(std::shared_ptr<ITransmitNotify> notify) override;
    void setSerializer(TransDataTable* serializer) override;

protected:
    ForwardingTransmit(TransTask* task, std::shared_ptr<ITransmit> impl);

private:
    std::shared_ptr<ITransmit> impl_;
};
