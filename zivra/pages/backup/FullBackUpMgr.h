#pragma once
// Vessa::FullBackUpMgr: the full-backup panel.
#include <cstdint>
#include <string>

#include "platform/dui/Dui.h"

class UserContext;

namespace Vessa {

class FullBackUpMgr {
public:
    virtual ~FullBackUpMgr() = default;
    // Stops every backup job of the panel.
    virtual void stopAll() = 0;
    // The schedule the settings window stores: the next start's text and calendar time go to the
    // backup engine; the next-time label is shown again; the engine hears that the period
    // changed; and the engine's backup type is set.
    virtual void setNextStartTime(const std::wstring& text, int64_t startTime) = 0;
    virtual void showNextTime() = 0;
    virtual void markFilterChanged() = 0;
    virtual void setEngineFlag(bool value) = 0;
    // Shows the panel with or without a backup task.
    virtual void initPage() = 0;

    // ---- what the main window hands on (a page without the work ignores it) ----
    // Runs the handler the page registered for the key (the control's name without the page's
    // prefix, "_" and the notification type); a key without a handler does nothing.
    virtual void executeFunc(const std::wstring& /*key*/, DuiLib::TNotifyUI& /*msg*/) {}
    // Refreshes the panel from the engine's state.
    virtual void updateProgress() {}
    // The process-wide page manager, made on first use; the main window deletes it at shutdown.
    static FullBackUpMgr* getInstance(UserContext* userContext, DuiLib::CPaintManagerUI* paintManager);
};

}  // namespace Vessa
