#pragma once
// The records the host-information library hands to the main program. The main program reads
// their fields directly, so their order and types are part of the library's contract.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hostprobe/HostprobeExport.h"

namespace Hostprobe {

struct HOSTPROBE_API str_OperatingSystem_Info {
    std::wstring edition;  // may be empty
    bool isWow64 = false;  // a 32-bit process on a 64-bit system
    std::wstring name;
};

// As the system's power status gives it.
struct HOSTPROBE_API str_Power_Info {
    uint8_t ACLineStatus = 255;  // 0 on battery, 1 on mains, 255 unknown
    uint8_t BatteryFlag = 255;
    uint8_t BatteryLifePercent = 0;  // 0 to 100, 255 unknown
    uint32_t BatteryLifeTime = 0;    // seconds
};

struct HOSTPROBE_API str_Processor_Info {
    uint16_t ProcessorArchitecture = 0xFFFF;
    uint32_t ProcessorType = 0;
};

// One network adapter.
struct HOSTPROBE_API str_NetWork_Info {
    int32_t index = 0;    // the adapter's combined index
    char name[260] = {};  // the adapter's name, a GUID in braces, zero-filled
    int32_t type = 0;     // IANA interface type: the adapter's, then its interface row's
    int32_t status = 0;   // operational status of its interface row, 0 until the row is found
};

// Kept in the combined record's layout for readers that expect it; this library never fills it.
struct HOSTPROBE_API str_Reserved_Info {
    std::wstring texts[15];
};

// The combined record of CCHostprobeMgrImpl::GetDeviceInfo.
struct HOSTPROBE_API str_SoftAndHardHostprobe {
    uint8_t batteryPresent = 255;  // 1 when the battery's percentage is known, 0 when not
    str_OperatingSystem_Info operatingSystem;
    str_Power_Info power;
    str_Processor_Info processor;
    int32_t reserved = 0;                       // never filled
    str_Reserved_Info* reservedInfo = nullptr;  // never filled
    std::vector<std::shared_ptr<str_NetWork_Info>> networks;
};

}  // namespace Hostprobe
