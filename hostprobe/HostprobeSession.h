#pragma once
// What the library tells the signed-in session: its notifications and the offline request.
// The default session is the registry's first context; without one nothing is told and false
// comes back.
#include <string>

class UserContext;

namespace Hostprobe {

// The module name of every log line of the library; its lines are all at the event level.
extern const char kModule[];
constexpr int kLogEvent = 500;

enum HostprobeNotifyNumber : int {
    NOTIFY_MSG_BATTERY_POWER = 250,  // the machine changed to battery power
    NOTIFY_MSG_WIRELESS_ONLY = 262,  // only wireless connections work
};

// The default session's context, or null.
UserContext* defaultSession();
// Posts the number with eight empty strings to the default session's windows.
bool postToSession(int number);
// Asks the default session to go offline.
bool requestOffline();

}  // namespace Hostprobe
