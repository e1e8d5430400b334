#pragma once
// Vessa::LeftRegionMgr: the left navigation of the main window.
#include "platform/dui/Dui.h"

class UserContext;

namespace Vessa {

class LeftRegionMgr {
public:
    virtual ~LeftRegionMgr() = default;
    // Shows the page of that number (0 my files ... 8 other).
    virtual void selectPage(int page) = 0;

    static LeftRegionMgr* getInstance(UserContext* userContext, DuiLib::CPaintManagerUI* paintManager);
};

}  // namespace Vessa
