#pragma once
// Reads the power status and tells the session when the machine leaves mains power. The status
// last seen is kept here under a lock, shared by every reader: the watch thread and the main
// program's thread both ask, and one change to battery must post 250 once, whoever sees it first.
#include <mutex>

#include "hostprobe/HostprobeRecords.h"

namespace Hostprobe {

class CPower {
public:
    // Reads the status; when the line status changed to battery, posts 250 to the signed-in
    // session. Copies the status into the record and answers 0; -1 (record unchanged) when the
    // status cannot be read or a change to battery finds no session to tell.
    int GetPowerInfo(str_Power_Info& record);

private:
    std::mutex mutex_;
    str_Power_Info last_;  // starts with the record's initial values
};

}  // namespace Hostprobe
