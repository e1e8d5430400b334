#pragma once
// The host information the main program asks for: operating system, power, processor and the
// machine type; and, behind it, the watch of network adapters and of the power line for the
// signed-in session. One manager per process, made on the first request and released at exit,
// both on the UI thread. The records handed out by reference are the manager's own and are
// rewritten by the next call, so callers copy what they need at once.
#include <cstdint>

#include "hostprobe/HostprobeExport.h"
#include "hostprobe/HostprobeRecords.h"

class HOSTPROBE_API CCHostprobeMgr {
public:
    // The process-wide manager, made (and its watch started) on the first call; null when it
    // cannot be allocated. Not guarded against racing first calls.
    static CCHostprobeMgr* getInstance();
    // Deletes the manager, which stops the watch; nothing when there is none.
    static void releaseInstance();

    virtual ~CCHostprobeMgr();
    virtual Hostprobe::str_OperatingSystem_Info& GetOperatingHostprobe() = 0;
    // May post notification 250 (the machine left mains power).
    virtual Hostprobe::str_Power_Info& GetPowerInfo() = 0;
    virtual Hostprobe::str_Processor_Info& GetProcessorInfo() = 0;
    // 255 until the watch has read the power status, then 1 with a known battery percentage, else 0.
    virtual uint8_t GetMachineType() = 0;

    // Copy nothing: a manager is never copied, but callers of the interface may name these.
    CCHostprobeMgr(const CCHostprobeMgr& other);
    CCHostprobeMgr& operator=(const CCHostprobeMgr& other);

protected:
    CCHostprobeMgr();

private:
    static CCHostprobeMgr* instance_;
};
