/*
 * Turns a Windows version record into a name and an edition. currentOperatingSystem asks the
 * system for its version and processor and passes them to describeOperatingSystem, which needs no
 * system call and so gives the same text for the same input. That function looks up the name first
 * and the edition only when the name is known. An empty string from the name lookup means that the
 * version is not listed.
 */
#include "hostprobe/OperatingSystemName.h"

#include "platform/fs/FileMapping.h"

namespace Hostprobe {

namespace {

const WORD kProcessorArchitectureAmd64 = 9;

std::wstring nameOf(const OSVERSIONINFOEXW& v, WORD architecture, bool serverR2) {
    const DWORD major = v.dwMajorVersion;
    const DWORD minor = v.dwMinorVersion;
    const bool workstation = v.wProductType == VER_NT_WORKSTATION;
    if (major == 4 && minor == 0) {
        // NT 4.0 and Windows 95 share version 4.0, so the platform id separates them; another
        // platform id counts as unlisted.
        if (v.dwPlatformId == VER_PLATFORM_WIN32_NT) return L"Microsoft Windows NT 4.0";
        if (v.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) return L"Microsoft Windows 95";
        return std::wstring();
    }
    if (major == 4 && minor == 10) return L"Microsoft Windows 98";
    if (major == 4 && minor == 90) return L"Microsoft Windows Me";
    if (major == 5 && minor == 0) return L"Microsoft Windows 2000";
    if (major == 5 && minor == 1) return L"Microsoft Windows XP";
    if (major == 5 && minor == 2) {
        // Version 5.2 covers both x64 XP and the 2003 servers. The workstation test comes first,
        // so the R2 flag cannot turn an x64 workstation into a server.
        if (workstation && architecture == kProcessorArchitectureAmd64)
            return L"Microsoft Windows XP Professional x64 Edition";
        if (serverR2) return L"Microsoft Windows Server 2003 R2";
        return L"Microsoft Windows Server 2003";
    }
    if (major == 6 && minor == 0)
        return workstation ? L"Microsoft Windows Vista" : L"Microsoft Windows Server 2008";
    if (major == 6 && minor == 1)
        return workstation ? L"Microsoft Windows 7" : L"Microsoft Windows Server 2008 R2";
    // Reached by versions outside the list, such as 6.2 or 10.0; describeOperatingSystem replaces
    // the empty name with its unknown text.
    return std::wstring();
}

std::wstring editionOf(const OSVERSIONINFOEXW& v, bool serverR2) {
    const DWORD major = v.dwMajorVersion;
    const DWORD minor = v.dwMinorVersion;
    const WORD suite = v.wSuiteMask;  // compared whole: one suite bit alone names the edition
    const bool workstation = v.wProductType == VER_NT_WORKSTATION;
    if (major == 5 && minor == 0) return suite == VER_SUITE_ENTERPRISE ? L"Advanced Server" : L"";
    if (major == 5 && minor == 1) {
        if (suite == VER_SUITE_EMBEDDEDNT) return L"Embedded";
        if (suite == VER_SUITE_PERSONAL) return L"Home Edition";
        return L"Professional";
    }
    if (major == 5 && minor == 2) {
        // Returns before the switch, so an R2 server can only be given Storage Server or no
        // edition.
        if (serverR2) return suite == VER_SUITE_STORAGE_SERVER ? L"Storage Server" : L"";
        // The mask must equal one case exactly: 2 gives Enterprise Edition and 128 Datacenter
        // Edition, but both bits together, 130, reach the default.
        switch (suite) {
            case VER_SUITE_BLADE:
                return L"Web Edition";
            case VER_SUITE_COMPUTE_SERVER:
                return L"Compute Cluster Edition";
            case VER_SUITE_STORAGE_SERVER:
                return L"Storage Server";
            case VER_SUITE_DATACENTER:
                return L"Datacenter Edition";
            case VER_SUITE_ENTERPRISE:
                return L"Enterprise Edition";
            default:
                return L"";
        }
    }
    if (major == 6 && minor == 0) {
        if (workstation) return suite == VER_SUITE_PERSONAL ? L"Home" : L"";
        if (suite == VER_SUITE_DATACENTER) return L"Datacenter Server";
        if (suite == VER_SUITE_ENTERPRISE) return L"Enterprise";
    }
    // Version 6.1 has no branch above, so Windows 7 and Server 2008 R2 end here with a name but no
    // edition, as do the versions before 5.0.
    return L"";
}

}  // namespace

OperatingSystemText describeOperatingSystem(const OSVERSIONINFOEXW& version, WORD processorArchitecture,
                                            bool serverR2) {
    OperatingSystemText text;
    text.name = nameOf(version, processorArchitecture, serverR2);
    // Returning here leaves the edition empty, so an unknown system never carries one.
    if (text.name.empty()) {
        text.name = L"unknown OperatingSystem.";
        return text;
    }
    text.edition = editionOf(version, serverR2);
    return text;
}

OperatingSystemText currentOperatingSystem() {
    OSVERSIONINFOEXW version = {};
    // Must be set before the call: the system tells from this size that the extended record, with
    // suite mask and product type, is wanted.
    version.dwOSVersionInfoSize = sizeof version;
    if (!GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&version))) {
        OperatingSystemText unknown;
        unknown.name = L"unknown OperatingSystem.";
        return unknown;
    }
    SYSTEM_INFO system = {};
    GetSystemInfo(&system);
    // The platform offers no SM_SERVERR2 metric: the R2 question arises only for version 5.2,
    // which no system here reports but a scripted one, and that is never an R2 server.
    return describeOperatingSystem(version, system.wProcessorArchitecture, false);
}

}  // namespace Hostprobe
