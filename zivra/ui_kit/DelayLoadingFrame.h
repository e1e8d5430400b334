#pragma once
// A busy window over a thread the caller already started: the caller waits a short while itself
// and creates this only when the thread still runs, so quick work never flashes a window. create
// returns once the thread has ended (joined); with a rectangle whose left edge is 0 it joins the
// thread at once on the calling thread and shows nothing. The window ("CommonLoadingFrame.xml",
// class "CommonLoadingFrame") refuses to close until the thread has ended.
#include <boost/thread/thread.hpp>
#include <memory>
#include <string>

#include "platform/messages/WindowTypes.h"

namespace Vessa {

class DelayLoadingFrame {
public:
    virtual ~DelayLoadingFrame();
    // The thread is borrowed: the caller owns it.
    static std::unique_ptr<DelayLoadingFrame> create(const std::wstring& skinFolder, HWND parent,
                                                     const RECT& rect, boost::thread* thread);

protected:
    DelayLoadingFrame() = default;
};

}  // namespace Vessa
