#pragma once
// The plug-ins' busy box: runs one job on a worker thread while a small modal window (the skin
// "CommonLoadingFrame.xml" of the given folder, class "CommonLoadingFrame") blocks its parent, and
// closes itself when the job has ended. It cannot be closed while the job runs. Whatever the job
// throws ends the job, not the host: the box closes as after any job. The job must not touch
// controls; it leaves its results in data of its own, read after create returns. This is the
// plug-ins' own box, never linked together with the client's busy window of the same name.
#include <boost/function.hpp>
#include <memory>
#include <string>

#include "platform/messages/WindowTypes.h"

namespace Vessa {

class CommonLoadingFrame {
public:
    class Impl;

    // Shows the box over the parent until the job has ended; returns the frame afterwards (it may
    // be dropped at once). A window that cannot be made runs no job.
    static std::shared_ptr<CommonLoadingFrame> create(const std::wstring& skinFolder, HWND parent,
                                                      boost::function<void()> job);
    CommonLoadingFrame(const std::wstring& skinFolder, HWND parent, boost::function<void()> job);
    virtual ~CommonLoadingFrame();

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace Vessa
