#pragma once
// The work mode of a signed-in session. Each switch runs on a thread of its own, asks the
// listeners to agree, and tells the windows the mode in force (notification 213). After the first
// switch to online a detection thread checks the connection every minute, renews the token, signs
// in again when needed and switches the session offline or back online. Session-wide.
#include "common/CommonExport.h"

class IWorkModeChangeNotify;
class UserContext;

enum WorkMode : int {
    WorkMode_Online = 0,
    WorkMode_Offline = 1,
    WorkMode_Error = 2,
    WorkMode_Pause = 3,
    WorkMode_Initial = 4,  // before the first switch
};

class COMMON_API WorkModeMgr {
public:
    WorkModeMgr();
    // Waits for the switches under way and for the detection thread.
    virtual ~WorkModeMgr();
    WorkModeMgr(const WorkModeMgr&) = delete;
    WorkModeMgr& operator=(const WorkModeMgr&) = delete;

    // Null when memory runs out.
    static WorkModeMgr* create(UserContext* context);

    // Starts the switch to mode 0 to 3 on its own thread and returns 0 at once (the switch itself
    // may still be refused); -1000 for any other mode.
    virtual int changeWorkMode(const int& mode) = 0;
    virtual int getWorkMode() = 0;
    // Listeners are added at start-up, before switches run; null is ignored.
    virtual void addNotify(IWorkModeChangeNotify* listener) = 0;
};
