#pragma once
// A listener that must agree to every work-mode switch before it happens (the transfer manager
// first of all). The switch is asked on the switching thread while the work-mode manager's lock
// is held: a listener must not ask for the mode or wait for another switch.
#include "common/CommonExport.h"

class COMMON_API IWorkModeChangeNotify {
public:
    // 0 accepts the switch to the mode, anything else refuses it. The default accepts.
    virtual int changeWorkMode(const int& mode);
    virtual ~IWorkModeChangeNotify();
};
