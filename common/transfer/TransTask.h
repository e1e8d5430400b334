#pragma once
// One transfer of one item, run by a worker of one of the scheduler's pools. When the worker runs
// it, the task makes the transmitter that the item's group type and kind call for, hands it the
// task's listeners and the resume-data table, lets it transmit and then finish, and once the task
// has completed it writes one log line. Tasks are shared by boost::shared_ptr<CQorvTask>.
#include <boost/shared_ptr.hpp>
#include <list>
#include <memory>

#include "common/CommonExport.h"
#include "common/foundation/CQorvTask.h"

class ITransmitNotify;
class TransDataTable;
class UserContext;
struct st_AsyncTransDetailNode;

class COMMON_API TransTask : public CQorvTask {
public:
    TransTask();
    ~TransTask() override;

    // The item the task transfers; its root names the group.
    virtual std::shared_ptr<st_AsyncTransDetailNode>& getDetailNode() = 0;
    // The listeners given at creation.
    virtual std::list<std::shared_ptr<ITransmitNotify>>& getNotifies() = 0;

    // A new task holding the context, the table, a copy of the listeners and the item, with
    // taskNotify as its pool listener. The caller wraps it in a boost::shared_ptr<CQorvTask>.
    static TransTask* create(UserContext* context, std::shared_ptr<st_AsyncTransDetailNode>& item, TransDataTable* data,
                             std::list<std::shared_ptr<ITransmitNotify>>& notifies,
                             boost::shared_ptr<CQorvNotify> taskNotify);

    // Transmitters report their failures on their task.
    using CQorvTask::SetErrorAndMessage;
    using CQorvTask::SetErrorMessage;
    // A failure the scheduler queues again whatever its code (within the retry settings); the
    // task's message, which the log shows, is "retry task".
    void failForRetry(int code);
};
