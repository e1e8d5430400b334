#pragma once
// Busy windows: slow work runs off the UI thread while a small modal window ("CommonLoadingFrame.xml"
// of the given skin folder, window class "CommonLoadingFrame") blocks input and keeps the window
// drawn.
//
// CommonLoadingFrame runs a job on a worker thread of its own and shows the window as long as the
// job runs; create returns only once the job has ended and the window has closed. The window
// refuses to close while the job runs (Alt+F4 included). A job that throws still ends: the worker
// catches and logs what it threw, marks the job done and closes the window. The job must not touch
// controls; it hands its results back through its own state, which the creator reads afterwards.
#include <functional>
#include <memory>
#include <string>

#include "platform/messages/WindowTypes.h"

namespace Vessa {

class CommonLoadingFrame {
public:
    class Impl;

    // Centred on the parent window.
    static std::shared_ptr<CommonLoadingFrame> create(const std::wstring& skinFolder, HWND parent,
                                                      std::function<void()> job);
    // Centred on the rectangle (screen coordinates).
    static std::shared_ptr<CommonLoadingFrame> createOverRect(const std::wstring& skinFolder, HWND parent,
                                                              const RECT& rect, std::function<void()> job);
    virtual ~CommonLoadingFrame();

private:
    CommonLoadingFrame();
    static std::shared_ptr<CommonLoadingFrame> run(const std::wstring& skinFolder, HWND parent,
                                                   const RECT* rect, std::function<void()> job);

    std::shared_ptr<Impl> impl_;
};

}  // namespace Vessa
