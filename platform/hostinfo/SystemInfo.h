#pragma once
// The machine the program runs on: processor (GetSystemInfo, from the file-mapping module where
// the allocation granularity lives), whether the process is a 32-bit one on a 64-bit system, the
// operating-system version and the power supply.
//
// GetVersionExW gives the numbers of a current Windows (10.0, build 26100, workstation), never the
// kernel's: code that picks features by version would take a Linux kernel's 6.x for an old Windows.
// GetSystemPowerStatus reads the power supplies under /sys/class/power_supply (ZIVRA_POWER_SUPPLY_DIR
// moves the folder for tests); a machine with no supply listed is on mains without a battery.
// The scripted source of HostScript.h replaces the version and the power status for tests.
#include "platform/Export.h"
#include "platform/fs/FileMapping.h"
#include "platform/win/WinTypes.h"

typedef BOOL* PBOOL;

#define PROCESSOR_INTEL_386 386
#define PROCESSOR_INTEL_486 486
#define PROCESSOR_INTEL_PENTIUM 586
#define PROCESSOR_INTEL_IA64 2200
#define PROCESSOR_AMD_X8664 8664
#define PROCESSOR_ARM 2577

// The pseudo handle of the calling process is platform/process's GetCurrentProcess. FALSE with 6 for
// a handle that is not a process; *wow64 is TRUE for a 32-bit program on a 64-bit system.
ZPLAT_API BOOL IsWow64Process(HANDLE process, PBOOL wow64);

// ---- version ----
#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2

#define VER_NT_WORKSTATION 0x0000001
#define VER_NT_DOMAIN_CONTROLLER 0x0000002
#define VER_NT_SERVER 0x0000003

#define VER_SUITE_SMALLBUSINESS 0x00000001
#define VER_SUITE_ENTERPRISE 0x00000002
#define VER_SUITE_BACKOFFICE 0x00000004
#define VER_SUITE_TERMINAL 0x00000010
#define VER_SUITE_EMBEDDEDNT 0x00000040
#define VER_SUITE_DATACENTER 0x00000080
#define VER_SUITE_SINGLEUSERTS 0x00000100
#define VER_SUITE_PERSONAL 0x00000200
#define VER_SUITE_BLADE 0x00000400
#define VER_SUITE_STORAGE_SERVER 0x00002000
#define VER_SUITE_COMPUTE_SERVER 0x00004000

struct OSVERSIONINFOW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
};
typedef OSVERSIONINFOW* LPOSVERSIONINFOW;

// The same first fields, so that it is passed to GetVersionExW as an OSVERSIONINFOW.
struct OSVERSIONINFOEXW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
};
typedef OSVERSIONINFOEXW* LPOSVERSIONINFOEXW;

// dwOSVersionInfoSize must be the size of one of the two structures (FALSE with 122 otherwise).
ZPLAT_API BOOL GetVersionExW(LPOSVERSIONINFOW versionInformation);

// ---- power ----
#define AC_LINE_OFFLINE 0x00
#define AC_LINE_ONLINE 0x01
#define AC_LINE_UNKNOWN 0xFF
#define BATTERY_FLAG_HIGH 0x01
#define BATTERY_FLAG_LOW 0x02
#define BATTERY_FLAG_CRITICAL 0x04
#define BATTERY_FLAG_CHARGING 0x08
#define BATTERY_FLAG_NO_BATTERY 0x80
#define BATTERY_FLAG_UNKNOWN 0xFF
#define BATTERY_PERCENTAGE_UNKNOWN 0xFF
#define BATTERY_LIFE_UNKNOWN 0xFFFFFFFFu

struct SYSTEM_POWER_STATUS {
    BYTE ACLineStatus;
    BYTE BatteryFlag;
    BYTE BatteryLifePercent;
    BYTE SystemStatusFlag;
    DWORD BatteryLifeTime;      // seconds left, BATTERY_LIFE_UNKNOWN on mains or when not known
    DWORD BatteryFullLifeTime;  // seconds a full battery lasts at the present use
};
typedef SYSTEM_POWER_STATUS* LPSYSTEM_POWER_STATUS;

// Mains: any supply of type Mains or USB online (none listed: the battery's charging state
// decides; no battery either: mains). Battery: the system batteries (not a device's, such as a
// mouse's) summed; high above 66 %, low below 33 %, critical below 5 %, charging while charging.
ZPLAT_API BOOL GetSystemPowerStatus(LPSYSTEM_POWER_STATUS status);
