#pragma once
// The listener that every transfer task carries first: it turns a transmitter's progress and end
// into changes of the transfer tables (group rows, item rows, resume data, history) and into
// notifications for the main window. When the finished item is the virtual parent of a folder's
// small files, it sends those files to the server in batches of a hundred (batch pre-upload):
// afterwards each of them is queued with its upload address already known, recorded as held by
// the server already, or failed. It takes no retry decision; the scheduler may put a failed item
// back.
#include <cstdint>
#include <memory>

#include "common/CommonExport.h"
#include "common/session/NotifyNumbers.h"
#include "common/transfer/ITransmitNotify.h"

class TransTableMgr;
class UserContext;

class COMMON_API CommonTransmitNotify : public ITransmitNotify {
public:
    CommonTransmitNotify(UserContext* context, TransTableMgr* tables);
    ~CommonTransmitNotify() override;

    // Acts only on a transmitter that has finished (status 3) and whose task was not cancelled.
    // The id of remote is the id the server gave the item; local is not read.
    int notify(ITransmit* transmit, const FILE_DIR_INFO& local, const FILE_DIR_INFO& remote) override;
    // done is not read; the deltas go into the tables. Any thread may report.
    void notifyProgress(ITransmit* transmit, int64_t done, int64_t transferredDelta, int64_t sizeDelta) override;

    class Impl;

private:
    std::shared_ptr<Impl> impl_;
};
