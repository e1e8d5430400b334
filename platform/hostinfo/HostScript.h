#pragma once
// A scripted host for tests: the file named by ZIVRA_HOST_SCRIPT replaces, section by section, what
// the host-information calls read from the system. It is read again on every call, so a test
// rewrites it and then calls zplat::signalAddressChange to wake NotifyAddrChange.
//
//   [adapter]                one section per adapter, in order (any adapter section, or an empty
//   name = wlan0             [adapters] section, replaces the system's adapters)
//   type = 71                IANA type
//   status = 5               operational status of the interface row
//   admin = 1                1 up, 2 down (default 1)
//   address = 192.168.1.20/24   (repeatable; none: 0.0.0.0)
//   gateway = 192.168.1.1       (repeatable)
//   mac = 00:11:22:33:44:55
//   index = 7                (default: 2 + its position)
//   [power]                  replaces GetSystemPowerStatus: the four bytes and two numbers by their
//   ACLineStatus = 0         Windows names (missing ones: mains, no battery, unknown)
//   BatteryFlag = 2
//   BatteryLifePercent = 20
//   BatteryLifeTime = 3600
//   BatteryFullLifeTime = 18000
//   [version]                replaces GetVersionExW
//   major = 5                minor, build, platform, csd, servicePackMajor, servicePackMinor,
//   suiteMask = 512          productType likewise (missing ones: those of the default version)
//
// Lines starting with "#" or ";" are comments; names are compared without regard to case.
#include <cstddef>

#include "platform/Export.h"

namespace zplat {

// Ends every pending NotifyAddrChange request (and wakes the waiting calls) as an address change
// would.
ZPLAT_API void signalAddressChange();

// How many NotifyAddrChange requests of the process are pending now: a test waits until a watcher
// has asked again before it changes the host, since changes between requests are not kept.
ZPLAT_API size_t pendingAddressChangeRequests();

}  // namespace zplat
