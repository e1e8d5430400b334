#pragma once
// Vessa::TeamSpaceMgr: the team-space page manager.
#include "platform/dui/Dui.h"

class UserContext;

namespace Vessa {

class TeamSpaceMgr {
public:
    virtual ~TeamSpaceMgr() = default;

    // The process-wide page manager, made on first use; the main window deletes it at shutdown.
    static TeamSpaceMgr* getInstance(UserContext* userContext, DuiLib::CPaintManagerUI* paintManager);
};

}  // namespace Vessa
