// GetSystemPowerStatus from the kernel's power supplies.
#include <dirent.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/hostinfo/ScriptedHost.h"
#include "platform/hostinfo/SystemInfo.h"
#include "platform/win/LastError.h"

namespace {

// A missing or unreadable file and an empty one both give an empty string, because getline then
// leaves line untouched. Only the first line counts, and trailing spaces and carriage returns are
// dropped so that callers can compare the text exactly.
std::string readValue(const std::string& folder, const char* name) {
    std::ifstream in(folder + "/" + name);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

// False when the value is missing or does not start with a number. Text after the digits is
// ignored. On a missing value out keeps what the caller put there, which addBattery relies on for
// "present".
bool readNumber(const std::string& folder, const char* name, long long& out) {
    std::string text = readValue(folder, name);
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtoll(text.c_str(), &end, 10);
    return end != text.c_str();
}

// What the batteries of the system add up to.
struct Batteries {
    // Batteries actually present; 0 makes readSupplies report a machine without a battery.
    int count = 0;
    bool charging = false;
    bool discharging = false;
    bool full = false;     // full, or held (not charging) on mains
    bool unknown = false;  // a state the kernel could not tell
    // Energy in µWh and power in µW when the batteries tell them, else charge in µAh and current in µA.
    long long energyNow = 0, energyFull = 0, power = 0;
    long long chargeNow = 0, chargeFull = 0, current = 0;
    // Both start true and are cleared by the first battery that lacks the pair of values, so a
    // total is used only when each battery counted contributed to it.
    bool haveEnergy = true, haveCharge = true;
    // Sum and number of the percentages told, for a plain average when neither energy nor charge
    // can be used.
    long long capacitySum = 0;
    int capacities = 0;
    // -1 until a battery tells a positive time; further times are added to it.
    long long secondsToEmpty = -1;
};

// Adds one battery folder to the totals. Energy, charge, capacity and time are gathered
// independently, and readSupplies chooses among them once all batteries are in.
void addBattery(const std::string& folder, Batteries& b) {
    long long present = 1;
    // A battery without a "present" value counts as present. An empty slot returns before the
    // count goes up, so a machine with only empty slots ends up as one without a battery.
    if (readNumber(folder, "present", present) && present == 0) return;
    ++b.count;
    const std::string status = readValue(folder, "status");
    if (status == "Charging")
        b.charging = true;
    else if (status == "Discharging")
        b.discharging = true;
    else if (status == "Full" || status == "Not charging")
        b.full = true;
    else
        b.unknown = true;
    // The numbers below are read only after readNumber returned true, since a missing value leaves
    // them unset.
    long long now, full, rate, capacity, toEmpty;
    // Now and full are added together or not at all; one without the other would distort the
    // percentage.
    if (readNumber(folder, "energy_now", now) && readNumber(folder, "energy_full", full)) {
        b.energyNow += now;
        b.energyFull += full;
        // The magnitude is added, so a negative reading while discharging counts like a positive
        // one. A missing rate does not clear haveEnergy: the percentage still works without it.
        if (readNumber(folder, "power_now", rate)) b.power += rate < 0 ? -rate : rate;
    } else {
        b.haveEnergy = false;
    }
    if (readNumber(folder, "charge_now", now) && readNumber(folder, "charge_full", full)) {
        b.chargeNow += now;
        b.chargeFull += full;
        if (readNumber(folder, "current_now", rate)) b.current += rate < 0 ? -rate : rate;
    } else {
        b.haveCharge = false;
    }
    if (readNumber(folder, "capacity", capacity)) {
        b.capacitySum += capacity;
        ++b.capacities;
    }
    // The first time replaces the -1 and later ones are added, as if the batteries were drained
    // one after the other.
    if (readNumber(folder, "time_to_empty_now", toEmpty) && toEmpty > 0)
        b.secondsToEmpty = b.secondsToEmpty < 0 ? toEmpty : b.secondsToEmpty + toEmpty;
}

// Amount in µWh or µAh over a rate in µW or µA gives hours, hence the factor 3600: 10000000 * 3600
// / 5000000 = 7200 seconds. Results that would reach the "unknown" value are held one below it, so
// a very long time is not mistaken for an unknown one.
DWORD seconds(long long amount, long long rate) {
    if (amount <= 0 || rate <= 0) return BATTERY_LIFE_UNKNOWN;
    long long s = amount * 3600 / rate;
    return s >= static_cast<long long>(BATTERY_LIFE_UNKNOWN) ? BATTERY_LIFE_UNKNOWN - 1
                                                             : static_cast<DWORD>(s);
}

// Scans the supply folder into totals first and fills the result afterwards, because the line
// status and the percentage depend on all supplies and the folder order is arbitrary.
void readSupplies(SYSTEM_POWER_STATUS& out) {
    // A variable that is set but empty counts as not set.
    const char* moved = std::getenv("ZIVRA_POWER_SUPPLY_DIR");
    const std::string root = moved && *moved ? moved : "/sys/class/power_supply";
    bool mainsSeen = false, mainsOnline = false;
    Batteries b;
    // A folder that cannot be opened leaves the totals at zero and so ends as mains without a
    // battery.
    if (DIR* dir = opendir(root.c_str())) {
        while (dirent* e = readdir(dir)) {
            if (e->d_name[0] == '.') continue;
            const std::string folder = root + "/" + e->d_name;
            const std::string type = readValue(folder, "type");
            // The prefix test takes USB variants such as USB_PD along with plain USB. A single
            // online supply is enough for mains, and one without an "online" value is seen but not
            // online.
            if (type == "Mains" || type.compare(0, 3, "USB") == 0) {
                long long online = 0;
                mainsSeen = true;
                if (readNumber(folder, "online", online) && online != 0) mainsOnline = true;
            } else if (type == "Battery" && readValue(folder, "scope") != "Device") {
                addBattery(folder, b);  // a device's own battery (a mouse's) is not the system's
            }
        }
        closedir(dir);
    }
    // Clears all fields, among them SystemStatusFlag, which nothing below sets.
    std::memset(&out, 0, sizeof out);
    if (b.count == 0) {
        out.ACLineStatus = AC_LINE_ONLINE;  // no battery: the machine runs on mains
        out.BatteryFlag = BATTERY_FLAG_NO_BATTERY;
        out.BatteryLifePercent = BATTERY_PERCENTAGE_UNKNOWN;
        out.BatteryLifeTime = BATTERY_LIFE_UNKNOWN;
        out.BatteryFullLifeTime = BATTERY_LIFE_UNKNOWN;
        return;
    }
    // A listed mains supply outweighs the charging state, so a battery discharging while mains is
    // online still reports mains.
    if (mainsSeen)
        out.ACLineStatus = mainsOnline ? AC_LINE_ONLINE : AC_LINE_OFFLINE;
    else if (b.discharging)
        out.ACLineStatus = AC_LINE_OFFLINE;
    else if (b.charging || b.full)
        out.ACLineStatus = AC_LINE_ONLINE;
    else
        out.ACLineStatus = AC_LINE_UNKNOWN;

    // Energy is preferred, then charge, then the average of the told percentages, which does not
    // weigh batteries by size. -1 stays when none of them is available.
    long long percent = -1;
    if (b.haveEnergy && b.energyFull > 0)
        percent = b.energyNow * 100 / b.energyFull;
    else if (b.haveCharge && b.chargeFull > 0)
        percent = b.chargeNow * 100 / b.chargeFull;
    else if (b.capacities > 0)
        percent = b.capacitySum / b.capacities;
    // The present amount can exceed the full one; the cap also keeps the result clear of the 255
    // that means unknown.
    if (percent > 100) percent = 100;
    if (percent < 0) {
        out.BatteryLifePercent = BATTERY_PERCENTAGE_UNKNOWN;
        out.BatteryFlag = b.charging ? BATTERY_FLAG_CHARGING : BATTERY_FLAG_UNKNOWN;
    } else {
        out.BatteryLifePercent = static_cast<BYTE>(percent);
        BYTE flag = 0;
        // The bounds are strict, so 33 to 66 sets no level flag, while 3 sets both low and
        // critical.
        if (percent > 66) flag |= BATTERY_FLAG_HIGH;
        if (percent < 33) flag |= BATTERY_FLAG_LOW;
        if (percent < 5) flag |= BATTERY_FLAG_CRITICAL;
        if (b.charging) flag |= BATTERY_FLAG_CHARGING;
        out.BatteryFlag = flag;
    }
    out.BatteryLifeTime = BATTERY_LIFE_UNKNOWN;
    out.BatteryFullLifeTime = BATTERY_LIFE_UNKNOWN;
    // Times are given only while running on the battery; otherwise both stay unknown.
    if (b.discharging && out.ACLineStatus == AC_LINE_OFFLINE) {
        if (b.haveEnergy && b.power > 0) {
            out.BatteryLifeTime = seconds(b.energyNow, b.power);
            out.BatteryFullLifeTime = seconds(b.energyFull, b.power);
        } else if (b.haveCharge && b.current > 0) {
            out.BatteryLifeTime = seconds(b.chargeNow, b.current);
            out.BatteryFullLifeTime = seconds(b.chargeFull, b.current);
        } else if (b.secondsToEmpty > 0) {
            // The told time covers the present charge only, so the lifetime of a full battery
            // stays unknown here.
            out.BatteryLifeTime = static_cast<DWORD>(b.secondsToEmpty);
        }
    }
}

}  // namespace

// A script replaces the kernel's supplies only if it has a [power] section; without one the real
// supplies are read. The script is loaded anew at each call.
BOOL GetSystemPowerStatus(LPSYSTEM_POWER_STATUS status) {
    if (status == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    zplat::hostinfo::ScriptedHost script;
    if (zplat::hostinfo::ScriptedHost::load(script) && script.hasPower)
        *status = script.power;
    else
        readSupplies(*status);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
