/*
 * Reads a host description from the script file named by the environment and turns it into
 * adapters, a power status and a version. The loader goes through the file line by line, remembers
 * the current section and hands each key and value to the setter of that section. Each [adapter]
 * section appends a new adapter that later keys change, while power and version start from
 * defaults that keys overwrite. The flags for adapters, power and version record which sections
 * appeared, so that callers can tell scripted values from defaults. Unknown sections and keys are
 * passed over silently.
 */
#include "platform/hostinfo/ScriptedHost.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/hostinfo/HostScript.h"
#include "platform/text/Text.h"

namespace zplat {
namespace hostinfo {

namespace {

// The carriage return is stripped too, so a script with Windows line endings reads the same. Text
// of blanks only gives an empty string.
std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Changes only ASCII letters, independent of the locale; bytes of UTF-8 sequences pass through
// unchanged.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Base 0 lets the script write decimal, hexadecimal with 0x or octal with a leading 0: "0x10" is
// 16 and "010" is 8. Text without a number gives 0.
unsigned long number(const std::string& text) { return std::strtoul(text.c_str(), nullptr, 0); }

// Takes hexadecimal parts between colons, at most eight of them; "00:11:22" gives the three bytes
// 0x00, 0x11 and 0x22. Empty text gives no bytes.
std::vector<uint8_t> macOf(const std::string& text) {
    std::vector<uint8_t> bytes;
    std::istringstream in(text);
    std::string part;
    while (std::getline(in, part, ':') && bytes.size() < 8)
        bytes.push_back(static_cast<uint8_t>(std::strtoul(part.c_str(), nullptr, 16)));
    return bytes;
}

// Expects the key in lower case, as load passes it. Repeated address and gateway keys add entries,
// while for the other keys the last value wins.
void setAdapterKey(NetAdapter& a, const std::string& key, const std::string& value) {
    if (key == "name") {
        a.name = value;
        // The GUID is derived from the name, so both must change together.
        a.guid = adapterGuid(value);
    } else if (key == "type") {
        a.type = static_cast<DWORD>(number(value));
    } else if (key == "status") {
        a.operStatus = static_cast<DWORD>(number(value));
    } else if (key == "admin") {
        // Only 2 means administratively down; any other number, even 0, means up.
        a.adminUp = number(value) != 2;
    } else if (key == "address") {
        size_t slash = value.find('/');
        const int prefix =
            slash == std::string::npos ? 32 : static_cast<int>(number(value.substr(slash + 1)));
        a.ipv4.push_back({value.substr(0, slash), maskOfPrefix(prefix)});
    } else if (key == "gateway") {
        a.gateways.push_back(value);
    } else if (key == "mac") {
        a.mac = macOf(value);
    } else if (key == "index") {
        a.index = static_cast<DWORD>(number(value));
    } else if (key == "mtu") {
        a.mtu = static_cast<DWORD>(number(value));
    } else if (key == "speed") {
        a.speed = static_cast<DWORD>(number(value));
    }
}

// Values are narrowed to the width of their field, so for a byte field 256 becomes 0. Keys not
// given keep the defaults set by load.
void setPowerKey(SYSTEM_POWER_STATUS& p, const std::string& key, const std::string& value) {
    const unsigned long v = number(value);
    if (key == "aclinestatus") p.ACLineStatus = static_cast<BYTE>(v);
    if (key == "batteryflag") p.BatteryFlag = static_cast<BYTE>(v);
    if (key == "batterylifepercent") p.BatteryLifePercent = static_cast<BYTE>(v);
    if (key == "systemstatusflag") p.SystemStatusFlag = static_cast<BYTE>(v);
    if (key == "batterylifetime") p.BatteryLifeTime = static_cast<DWORD>(v);
    if (key == "batteryfulllifetime") p.BatteryFullLifeTime = static_cast<DWORD>(v);
}

void setVersionKey(OSVERSIONINFOEXW& v, const std::string& key, const std::string& value) {
    const unsigned long n = number(value);
    if (key == "major") v.dwMajorVersion = static_cast<DWORD>(n);
    if (key == "minor") v.dwMinorVersion = static_cast<DWORD>(n);
    if (key == "build") v.dwBuildNumber = static_cast<DWORD>(n);
    if (key == "platform") v.dwPlatformId = static_cast<DWORD>(n);
    if (key == "servicepackmajor") v.wServicePackMajor = static_cast<WORD>(n);
    if (key == "servicepackminor") v.wServicePackMinor = static_cast<WORD>(n);
    if (key == "suitemask") v.wSuiteMask = static_cast<WORD>(n);
    if (key == "producttype") v.wProductType = static_cast<BYTE>(n);
    if (key == "csd") {
        // At most 127 characters are kept, so that the array of 128 still ends in a zero. Clearing
        // it first removes what a longer earlier value left behind.
        std::wstring text = utf8ToWide(value).substr(0, 127);
        std::memset(v.szCSDVersion, 0, sizeof v.szCSDVersion);
        wmemcpy(v.szCSDVersion, text.c_str(), text.size());
    }
}

}  // namespace

OSVERSIONINFOEXW defaultVersion() {
    OSVERSIONINFOEXW v;
    // Zeroing gives an empty service pack text and service pack 0.0; only the fields set below
    // differ from zero.
    std::memset(&v, 0, sizeof v);
    v.dwOSVersionInfoSize = sizeof v;
    v.dwMajorVersion = 10;
    v.dwMinorVersion = 0;
    v.dwBuildNumber = 26100;
    v.dwPlatformId = VER_PLATFORM_WIN32_NT;
    v.wSuiteMask = VER_SUITE_SINGLEUSERTS;
    v.wProductType = VER_NT_WORKSTATION;
    return v;
}

// Parses the script into host. False leaves host at its initial state, with no section flagged,
// since it is reset before the first check.
bool ScriptedHost::load(ScriptedHost& host) {
    host = ScriptedHost();
    const char* path = std::getenv("ZIVRA_HOST_SCRIPT");
    if (path == nullptr || *path == '\0') return false;
    std::ifstream in(path);
    if (!in) return false;
    // Set before parsing, so a [power] or [version] section needs to name only the keys that
    // differ.
    host.power.ACLineStatus = AC_LINE_ONLINE;
    host.power.BatteryFlag = BATTERY_FLAG_NO_BATTERY;
    host.power.BatteryLifePercent = BATTERY_PERCENTAGE_UNKNOWN;
    host.power.BatteryLifeTime = BATTERY_LIFE_UNKNOWN;
    host.power.BatteryFullLifeTime = BATTERY_LIFE_UNKNOWN;
    host.version = defaultVersion();
    std::string section, line;
    while (std::getline(in, line)) {
        line = trim(line);
        // Comments are recognised only at the start of a line; a # after a value becomes part of
        // that value.
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line.front() == '[' && line.back() == ']') {
            section = lower(trim(line.substr(1, line.size() - 2)));
            if (section == "adapter") {
                NetAdapter a;
                a.adminUp = true;
                a.operStatus = IF_OPER_STATUS_OPERATIONAL;
                a.type = MIB_IF_TYPE_ETHERNET;
                a.mtu = 1500;
                // Without an index key the first adapter gets 2, the second 3 and so on, and the
                // names run eth0, eth1.
                a.index = static_cast<DWORD>(host.adapters.size() + 2);
                a.name = "eth" + std::to_string(host.adapters.size());
                a.guid = adapterGuid(a.name);
                host.adapters.push_back(a);
            }
            // A bare [adapters] section adds no adapter but sets the flag, which is how a script
            // describes a host with none.
            if (section == "adapter" || section == "adapters") host.hasAdapters = true;
            if (section == "power") host.hasPower = true;
            if (section == "version") host.hasVersion = true;
            continue;
        }
        // Splits at the first equals sign, so a value may contain further ones. Lines without one
        // are skipped.
        size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = lower(trim(line.substr(0, equals)));
        const std::string value = trim(line.substr(equals + 1));
        // The section is "adapter" only after its header has appended an adapter, so back() has an
        // element to return.
        if (section == "adapter")
            setAdapterKey(host.adapters.back(), key, value);
        else if (section == "power")
            setPowerKey(host.power, key, value);
        else if (section == "version")
            setVersionKey(host.version, key, value);
    }
    return true;
}

}  // namespace hostinfo
}  // namespace zplat
