#pragma once
// Carries notifications from the worker threads of every library to the program's windows. One
// notify thread per manager takes the messages in posting order and sends each to every
// registered window as WM_COPYDATA, with a time-out so that a hung window cannot hold the queue
// for long. Session-wide: the signed-in context creates it, its clones share it, and it is
// stopped before anything else of the session is deleted.
//
// A window is a 64-bit handle value; windows of other processes (the add-ins') are reached
// through that process.
#include <cstdint>

#include "common/CommonExport.h"
#include "common/session/NotifyMsg.h"

class UserContext;

// Layout of one delivery: eight slots of 0x8000 UTF-16 units, slot k holding string k + 1 with its
// closing zero, every unit after it zero.
constexpr int kNotifySlotUnits = 0x8000;
constexpr int kNotifySlotCount = 8;
constexpr int kNotifyBufferBytes = kNotifySlotUnits * kNotifySlotCount * 2;

class COMMON_API NotifyMgr {
public:
    NotifyMgr();
    virtual ~NotifyMgr();
    NotifyMgr(const NotifyMgr&) = delete;
    NotifyMgr& operator=(const NotifyMgr&) = delete;

    // Queues a copy; never waits for a delivery. 0.
    virtual int notify(const NotifyMsg& msg) = 0;
    // Registers a window (duplicates allowed); waits for the delivery pass under way.
    virtual void addNotifyWnd(int64_t window) = 0;
    // Removes every registration of the window; waits for the delivery pass under way.
    virtual void removeNotifyWnd(int64_t window) = 0;
    // Ends the notify thread and waits for it; messages still queued are never delivered.
    virtual void stop() = 0;
};

// Builds the manager, registers the construction id (the main window) as its first window and
// starts the notify thread. Null when memory runs out.
COMMON_API NotifyMgr* createNotifyMgr(UserContext* context, int64_t constructionId);
