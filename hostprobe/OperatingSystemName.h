#pragma once
// The name and edition of a Windows version, by the system's version numbers.
#include <string>

#include "platform/hostinfo/SystemInfo.h"

namespace Hostprobe {

struct OperatingSystemText {
    std::wstring name;
    std::wstring edition;
};

// "unknown OperatingSystem." and an empty edition for a version the table does not list.
// serverR2 is whether the system says it is a 2003 R2 server; processorArchitecture that of
// the system's processor (9 is x64).
OperatingSystemText describeOperatingSystem(const OSVERSIONINFOEXW& version, WORD processorArchitecture,
                                            bool serverR2);

// The version of the running system, described.
OperatingSystemText currentOperatingSystem();

}  // namespace Hostprobe
