#pragma once
// Vessa::MsgFrame: the message-centre page of the main window. It shows the cached server
// messages newest first, a page at a time, marks the loaded unread ones read on the server off the
// UI thread, and acts on what a message is about: view it, download it, save a copy into My Files
// or delete the message.
#include <string>

#include "platform/dui/Dui.h"

class UserContext;

namespace Vessa {

class MsgFrame {
public:
    // Joins the read-update workers: they use the data facade and the contexts, which the main
    // window deletes after the page.
    virtual ~MsgFrame() = default;
    // Shows the page afresh: re-reads "PageLimit" and loads the first page.
    virtual void initPage() = 0;
    // Runs the handler of the key (the control name without "msgFrame_", "_" and the type).
    virtual void executeFunc(const std::wstring& key, DuiLib::TNotifyUI& notification) = 0;
    // Loads the first page again (or appends, after a failed next-page load).
    virtual void reloadPage() = 0;
    // Reloads and scrolls the list to its first row.
    virtual void refreshToTop() = 0;

    // The process-wide page, made by the first call; later calls ignore their arguments. The main
    // window deletes it.
    static MsgFrame* getInstance(UserContext* userContext, DuiLib::CPaintManagerUI* paintManager);
};

}  // namespace Vessa
