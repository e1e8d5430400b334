#pragma once
// The one implementation of the host-information manager and its watch thread.
//
// The watch reads the adapters once at start, then waits for address changes and judges the
// connections after each: only wireless links up posts 262, nothing up asks the session to go
// offline. Five seconds after start it reads the power status once, which sets the machine type.
// Stopping cancels the pending address-change request and interrupts the sleeps, so that it is
// prompt, and joins the thread.
#include <atomic>
#include <boost/thread/thread.hpp>
#include <cstdint>
#include <memory>
#include <mutex>

#include "hostprobe/CCHostprobeMgr.h"
#include "hostprobe/CNetwork.h"
#include "hostprobe/CPower.h"
#include "hostprobe/HostprobeExport.h"
#include "platform/win/WinTypes.h"

class HOSTPROBE_API CCHostprobeMgrImpl : public CCHostprobeMgr {
public:
    // Starts the library's log and the watch thread.
    CCHostprobeMgrImpl();
    // Stops the watch, deletes the combined record and ends the log.
    ~CCHostprobeMgrImpl() override;
    CCHostprobeMgrImpl(const CCHostprobeMgrImpl&) = delete;
    CCHostprobeMgrImpl& operator=(const CCHostprobeMgrImpl&) = delete;

    // ---- the interface ----
    Hostprobe::str_OperatingSystem_Info& GetOperatingHostprobe() override;
    Hostprobe::str_Power_Info& GetPowerInfo() override;
    Hostprobe::str_Processor_Info& GetProcessorInfo() override;
    uint8_t GetMachineType() override;

    // ---- exported operations of the implementation ----
    // The combined record, built on the first call (null when it cannot be allocated); later
    // calls return it unchanged.
    Hostprobe::str_SoftAndHardHostprobe* GetDeviceInfo();
    // Fills the record from the system's processor information; 0.
    int GetProcessorInfoImpl(Hostprobe::str_Processor_Info& info);
    // The watch thread's body.
    void Work();
    // Reads the adapters again and acts on a change of the working connections.
    void QueryNetworkState();
    // Stops the watch as the destructor does; the second call does nothing.
    void Release();

private:
    // Both steps of reading the adapters, into the list the decisions are taken on.
    void readAdapters(Hostprobe::NetworkList& list);

    std::unique_ptr<Hostprobe::str_SoftAndHardHostprobe> m_deviceInfo;
    // Written by the watch, read by the main program's thread.
    std::atomic<uint8_t> m_machineType{255};
    boost::thread m_thread;
    Hostprobe::str_OperatingSystem_Info m_osInfo;
    Hostprobe::str_Power_Info m_powerInfo;  // written only by GetPowerInfo, on its caller's thread
    Hostprobe::str_Processor_Info m_processorInfo;
    // The connections the watch saw last.
    bool m_wirelessUp = false;
    bool m_wiredUp = false;
    HANDLE m_addrChangeHandle = nullptr;
    OVERLAPPED m_overlapped = {};
    std::atomic<bool> m_running{true};
    Hostprobe::CNetwork m_network;

    // The last seen power status, shared by the watch and the callers of GetPowerInfo.
    Hostprobe::CPower m_power;
    // The watch's adapter list: a failed read leaves the previous one for the decisions.
    Hostprobe::NetworkList m_networks;
    // Serialises the readers of the adapters (the watch and GetDeviceInfo share the buffers).
    std::mutex m_networkMutex;
    // Guards the last network state.
    std::mutex m_stateMutex;
    // Makes "still running, then ask for a change" and "stop, then cancel the request" exclusive,
    // so that a stop never misses a request made just before it.
    std::mutex m_requestMutex;
    bool m_requestPending = false;
};
