#pragma once
// Listener of a task's passage through a pool. Every callback does nothing unless overridden.
#include <boost/shared_ptr.hpp>

#include "common/foundation/FoundationExport.h"

class CQorvTask;

class FOUNDATION_API CQorvNotify {
public:
    CQorvNotify();
    CQorvNotify(const CQorvNotify& other);
    CQorvNotify& operator=(const CQorvNotify& other);
    virtual ~CQorvNotify();

protected:
    friend class CQorvTask;

    virtual void TaskQueueNotify(boost::shared_ptr<CQorvTask> task);
    virtual void TaskRunningNotify(boost::shared_ptr<CQorvTask> task);
    virtual void TaskCompleteNotify(boost::shared_ptr<CQorvTask> task);
    // An extension point for owners of tasks; the framework never calls it.
    virtual void TaskCustomNotiry(boost::shared_ptr<CQorvTask> task);
};
