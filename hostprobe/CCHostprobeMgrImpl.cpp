/*
 * Answers host queries from records it owns, while a thread started by the constructor watches the
 * network. That thread takes a first look at the adapters, reads the power status once, then waits
 * for address changes and compares each new picture with the last one. The session hears of a move
 * to wireless only, or is asked to go offline when every link is gone. Separate mutexes cover the
 * adapter reader, the last link state and the pending change request, the last being what lets the
 * destructor end a wait that has no timeout.
 */
#include "hostprobe/CCHostprobeMgrImpl.h"

#include <cstring>
#include <new>
#include <string>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "hostprobe/HostprobeSession.h"
#include "hostprobe/OperatingSystemName.h"
#include "hostprobe/TraceObject.h"
#include "platform/clock/Clock.h"
#include "platform/hostinfo/IpHelper.h"
#include "platform/hostinfo/SystemInfo.h"
#include "platform/kobj/KernelObjects.h"
#include "platform/process/Process.h"
#include "platform/win/Handle.h"

using namespace Hostprobe;

namespace {

const int64_t kFirstPowerCheckDelayMs = 5000;
const int64_t kRequestRetryMs = 30000;

// Sleeps on the platform clock; an interruption of the thread ends it.
void sleepInterruptibly(int64_t ms) {
    // The condition never returns true, so the full time passes unless the interruption point
    // throws boost::thread_interrupted, which Work catches as a normal end.
    zplat::clockSleepUnless(zplat::ClockDuration(ms), [] {
        boost::this_thread::interruption_point();
        return false;
    });
}

// Logs each adapter and tells whether a wireless and whether a wired link is up.
void judgeAdapters(const NetworkList& list, const char* function, const char* prefix, bool& wirelessUp,
                   bool& wiredUp) {
    // Both results start false, so an empty list means no link. Adapters that are down are logged
    // but not counted, and any type that is not wireless counts as wired.
    wirelessUp = false;
    wiredUp = false;
    for (const auto& adapter : list) {
        CLogAssist::WriteLog(function, __LINE__, kModule, loglevel::kEvent, resultcode::kOk,
                             "%s -- network index: %d network name: %s network type:%d status:%d.", prefix,
                             adapter->index, adapter->name, adapter->type, adapter->status);
        if (!isUpStatus(adapter->status)) continue;
        if (isWirelessType(adapter->type))
            wirelessUp = true;
        else
            wiredUp = true;
    }
}

void goOffline(const char* function) {
    if (requestOffline())
        CLogAssist::WriteLog(function, __LINE__, kModule, loglevel::kEvent, resultcode::kOk,
                             "set offline work mode.");
}

}  // namespace

// The log is opened before the thread starts because the watch writes to it from its first steps.
CCHostprobeMgrImpl::CCHostprobeMgrImpl() {
    const std::wstring folder = getLocalAppDataPath() + L"\\Zivra";
    CLogAssist::InitFileLog(wstringToAnsi(folder + L"\\log4cpp.conf"), CLogAssist::OUTPUT_FILE,
                            wstringToAnsi(folder + L"\\Hostprobe.log"));
    try {
        m_thread = boost::thread([this] { Work(); });
    } catch (...) {
        // A constructor that throws gets no destructor call, so the log is closed here before the
        // exception goes on to getInstance, which turns it into null.
        CLogAssist::UnInitFileLog();
        throw;
    }
}

// The watch must be stopped first: it uses the members and the log that are torn down afterwards.
CCHostprobeMgrImpl::~CCHostprobeMgrImpl() {
    Release();
    m_deviceInfo.reset();
    CLogAssist::UnInitFileLog();
}

// ---- the interface ----

Hostprobe::str_OperatingSystem_Info& CCHostprobeMgrImpl::GetOperatingHostprobe() {
    BOOL wow64 = FALSE;
    // True only if the call succeeds and reports WOW64; a failed query reads as false.
    m_osInfo.isWow64 = IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
    const OperatingSystemText text = currentOperatingSystem();
    m_osInfo.name = text.name;
    m_osInfo.edition = text.edition;
    return m_osInfo;
}

Hostprobe::str_Power_Info& CCHostprobeMgrImpl::GetPowerInfo() {
    m_power.GetPowerInfo(m_powerInfo);
    return m_powerInfo;
}

Hostprobe::str_Processor_Info& CCHostprobeMgrImpl::GetProcessorInfo() {
    GetProcessorInfoImpl(m_processorInfo);
    return m_processorInfo;
}

uint8_t CCHostprobeMgrImpl::GetMachineType() { return m_machineType.load(); }

// ---- the implementation's own operations ----

Hostprobe::str_SoftAndHardHostprobe* CCHostprobeMgrImpl::GetDeviceInfo() {
    // Built once and kept: later calls return the same record, with power and networks as they
    // were on the first call. The manager owns it, so the pointer ends with the manager.
    if (m_deviceInfo) return m_deviceInfo.get();
    std::unique_ptr<str_SoftAndHardHostprobe> info(new (std::nothrow) str_SoftAndHardHostprobe());
    if (!info) return nullptr;
    try {
        m_power.GetPowerInfo(info->power);
        // An unknown percentage is taken as no battery: 80 gives 1, BATTERY_PERCENTAGE_UNKNOWN
        // gives 0.
        info->batteryPresent = info->power.BatteryLifePercent != BATTERY_PERCENTAGE_UNKNOWN ? 1 : 0;
        GetProcessorInfoImpl(info->processor);
        BOOL wow64 = FALSE;
        info->operatingSystem.isWow64 = IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
        const OperatingSystemText text = currentOperatingSystem();
        info->operatingSystem.name = text.name;
        info->operatingSystem.edition = text.edition;
        {
            // The watch thread uses the same m_network through readAdapters, so both hold this
            // mutex for the pair of calls.
            std::lock_guard<std::mutex> guard(m_networkMutex);
            m_network.GetNetworkInfoAdapter(info->networks);
            m_network.GetNetworkInfoMIB(info->networks);
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // Stored only once completely filled; after a failed allocation the member stays empty and the
    // next call tries again.
    m_deviceInfo = std::move(info);
    return m_deviceInfo.get();
}

int CCHostprobeMgrImpl::GetProcessorInfoImpl(Hostprobe::str_Processor_Info& info) {
    SYSTEM_INFO system = {};
    GetSystemInfo(&system);
    info.ProcessorArchitecture = system.wProcessorArchitecture;
    info.ProcessorType = system.dwProcessorType;
    return 0;
}

void CCHostprobeMgrImpl::readAdapters(NetworkList& list) {
    std::lock_guard<std::mutex> guard(m_networkMutex);
    m_network.GetNetworkInfoAdapter(list);
    m_network.GetNetworkInfoMIB(list);
}

// Body of the watch thread. Nothing may escape it, so the stop's interruption ends it quietly and
// other standard exceptions are logged.
void CCHostprobeMgrImpl::Work() {
    try {
        TraceObject trace(kModule, "Work");
        readAdapters(m_networks);
        // Without a session there is nobody to tell: the watch has nothing to do.
        if (defaultSession() == nullptr) return;
        bool wirelessUp = false;
        bool wiredUp = false;
        judgeAdapters(m_networks, "CCHostprobeMgrImpl::Work", "Work", wirelessUp, wiredUp);
        {
            // This first picture is the baseline that QueryNetworkState compares the next change
            // against.
            std::lock_guard<std::mutex> guard(m_stateMutex);
            m_wirelessUp = wirelessUp;
            m_wiredUp = wiredUp;
        }
        // At the start there is no earlier state, so the present one is reported as it is:
        // wireless alone posts the notice, no link at all asks for offline, and a wired link needs
        // nothing.
        if (!wiredUp) {
            if (wirelessUp)
                postToSession(NOTIFY_MSG_WIRELESS_ONLY);
            else
                goOffline("CCHostprobeMgrImpl::Work");
        }

        sleepInterruptibly(kFirstPowerCheckDelayMs);
        str_Power_Info power;
        // If the power query fails the machine type keeps its initial value, since this loop-free
        // step is not repeated.
        if (m_power.GetPowerInfo(power) == 0)
            m_machineType.store(power.BatteryLifePercent != BATTERY_PERCENTAGE_UNKNOWN ? 1 : 0);

        while (m_running.load()) {
            HANDLE event = nullptr;
            DWORD result = ERROR_SUCCESS;
            {
                // Checking the flag and filing the request form one step under the mutex Release
                // also takes. Either Release runs first and the loop breaks here, or it finds
                // m_requestPending set and cancels. Without the lock a stop could fall between the
                // two and leave the wait below without an end.
                std::lock_guard<std::mutex> guard(m_requestMutex);
                if (!m_running.load()) break;
                event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
                std::memset(&m_overlapped, 0, sizeof m_overlapped);
                m_overlapped.hEvent = event;
                result = NotifyAddrChange(&m_addrChangeHandle, &m_overlapped);
                m_requestPending = result == ERROR_IO_PENDING;
            }
            if (result == ERROR_IO_PENDING) {
                // Ends on an address change or when Release cancels the request.
                WaitForSingleObject(event, INFINITE);
                {
                    // Cleared before the event is closed, so Release never cancels a request whose
                    // event handle is gone.
                    std::lock_guard<std::mutex> guard(m_requestMutex);
                    m_requestPending = false;
                }
                CloseHandle(event);
                // A wait ended by the stop is no change to judge.
                if (m_running.load()) QueryNetworkState();
            } else {
                if (event != nullptr) CloseHandle(event);
                CLogAssist::WriteLog("CCHostprobeMgrImpl::Work", __LINE__, kModule, loglevel::kEvent,
                                     static_cast<int>(result), "NotifyAddrChange error:%d",
                                     static_cast<int>(result));
                // A refused request is retried after 30 seconds instead of in a tight loop; the
                // stop can interrupt this sleep.
                sleepInterruptibly(kRequestRetryMs);
            }
        }
    } catch (const boost::thread_interrupted&) {
        // The stop ended a sleep.
    } catch (const std::exception& e) {
        CLogAssist::WriteLog("CCHostprobeMgrImpl::Work", __LINE__, kModule, loglevel::kEvent,
                             resultcode::kFailed, "the watch ended: %s", e.what());
    }
}

// Runs on the watch thread after each address change and acts on transitions only. From wired plus
// wireless to wireless alone it posts the notice; wireless alone seen again does nothing; from any
// link to none it asks for offline; a wired link coming up is merely recorded.
void CCHostprobeMgrImpl::QueryNetworkState() {
    TraceObject trace(kModule, "QueryNetworkState");
    readAdapters(m_networks);
    bool wirelessUp = false;
    bool wiredUp = false;
    judgeAdapters(m_networks, "CCHostprobeMgrImpl::QueryNetworkState", "m_network_info_new", wirelessUp,
                  wiredUp);
    // Leaves the recorded link state untouched, so a later change is still compared with the last
    // state that was judged.
    if (defaultSession() == nullptr) return;
    std::lock_guard<std::mutex> guard(m_stateMutex);
    const bool onlyWireless = wirelessUp && !wiredUp;
    const bool wasOnlyWireless = m_wirelessUp && !m_wiredUp;
    if (onlyWireless && !wasOnlyWireless) {
        postToSession(NOTIFY_MSG_WIRELESS_ONLY);
    } else if (!wirelessUp && !wiredUp && (m_wirelessUp || m_wiredUp)) {
        goOffline("CCHostprobeMgrImpl::QueryNetworkState");
    }
    // Updated after the comparisons, which need the previous values.
    m_wirelessUp = wirelessUp;
    m_wiredUp = wiredUp;
}

void CCHostprobeMgrImpl::Release() {
    {
        std::lock_guard<std::mutex> guard(m_requestMutex);
        // Set before the cancel, so the woken watch sees the stop and skips judging the adapters.
        m_running.store(false);
        if (m_requestPending) CancelIPChangeNotify(&m_overlapped);
    }
    // Covers the sleeps, as the cancel above covers the wait for an address change. It is called
    // outside the mutex, and so is the join, because the watch needs that mutex to clear its
    // pending flag before it can finish.
    m_thread.interrupt();
    if (!m_thread.joinable()) return;
    if (m_thread.get_id() == boost::this_thread::get_id())
        m_thread.detach();  // asked from the watch itself: it ends when it returns
    else
        m_thread.join();
}
