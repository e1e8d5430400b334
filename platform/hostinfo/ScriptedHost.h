#pragma once
// The scripted source of HostScript.h, read from the file named by ZIVRA_HOST_SCRIPT. Internal to
// the host-information module.
#include <string>
#include <vector>

#include "platform/hostinfo/IpHelper.h"
#include "platform/hostinfo/NetAdapters.h"
#include "platform/hostinfo/SystemInfo.h"

namespace zplat {
namespace hostinfo {

struct ScriptedHost {
    bool hasAdapters = false;
    std::vector<NetAdapter> adapters;
    bool hasPower = false;
    SYSTEM_POWER_STATUS power = {};
    bool hasVersion = false;
    OSVERSIONINFOEXW version = {};

    // False when no script is named or it cannot be read (the system is read then).
    static bool load(ScriptedHost& host);
};

// The version reported when nothing replaces it.
OSVERSIONINFOEXW defaultVersion();

}  // namespace hostinfo
}  // namespace zplat
