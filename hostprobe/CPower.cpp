/*
 * Reads the power status, compares its line status with the last one accepted and posts 250 on a
 * change to battery, all under one lock. The caller gets a copy of the stored status.
 */
#include "hostprobe/CPower.h"

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "hostprobe/HostprobeSession.h"
#include "platform/hostinfo/SystemInfo.h"

namespace Hostprobe {

int CPower::GetPowerInfo(str_Power_Info& record) {
    std::lock_guard<std::mutex> guard(mutex_);
    SYSTEM_POWER_STATUS status = {};
    if (!GetSystemPowerStatus(&status)) return resultcode::kFailed;
    CLogAssist::WriteLog("CPower::GetPowerInfo", __LINE__, kModule, loglevel::kEvent, resultcode::kOk,
                         "power status: old status: %d; current status: %d.", last_.ACLineStatus,
                         status.ACLineStatus);
    // Decided and recorded under the lock, so that one change to battery is told once.
    if (status.ACLineStatus != last_.ACLineStatus && status.ACLineStatus == AC_LINE_OFFLINE) {
        // Leaving before last_ is updated keeps the change open: with 1 stored and 0 read, each
        // call fails until a session takes the 250, and only then is 0 stored.
        if (!postToSession(NOTIFY_MSG_BATTERY_POWER)) return resultcode::kFailed;
    }
    last_.ACLineStatus = status.ACLineStatus;
    last_.BatteryFlag = status.BatteryFlag;
    last_.BatteryLifePercent = status.BatteryLifePercent;
    last_.BatteryLifeTime = status.BatteryLifeTime;
    record = last_;
    return 0;
}

}  // namespace Hostprobe
