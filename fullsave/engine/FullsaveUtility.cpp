/*
 * Works out when a schedule is next due, translates between local paths and file ids, and tests
 * paths against a selection. A schedule text is parsed into numbers, turned into a candidate in
 * the current day, week or month, and then pushed forward if that moment has passed. Ids come from
 * the file system, while paths of ids come from the journal service and are checked before use.
 * The functions share no state: each works from its arguments, the clock, the disk or a connection
 * made for the call.
 */
#include "fullsave/engine/FullsaveUtility.h"

#include <boost/thread/thread.hpp>
#include <chrono>
#include <ctime>
#include <cwctype>
#include <exception>

#include "KestroThriftService.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/resources/LocalNameCheck.h"
#include "common/session/SysConfigureMgr.h"
#include "common/session/UserContext.h"
#include "fullsave/engine/FullsaveMgr.h"
#include "fullsave/engine/JournalConnection.h"
#include "platform/clock/Clock.h"
#include "platform/fs/FileSystem.h"
#include "platform/win/LastError.h"

// The prefix is added without a look at the path, so one that already carries it would get it
// twice.
std::wstring toLongPath(const std::wstring& path) { return L"\\\\?\\" + path; }

namespace Fullsave {

namespace {

const char kModule[] = "FullsaveUtility";
constexpr int64_t kContinuousDelay = 600;
constexpr int64_t kDay = 86400;
constexpr int64_t kWeek = 604800;

int64_t now() { return static_cast<int64_t>(std::time(nullptr)); }

// Local time of the given month (0-based, may run past 11) on the day at hour:minute; a day the
// month lacks gives its last day.
int64_t monthlyTime(int year, int month, int day, int hour, int minute) {
    std::tm t{};
    // A month past 11 carries into the year: month 13 becomes the following year's month 1,
    // February.
    t.tm_year = year + month / 12;
    t.tm_mon = month % 12;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    // A negative value lets mktime decide whether daylight saving time holds on that date.
    t.tm_isdst = -1;
    // mktime normalizes the struct it is given, so a copy is tried and t keeps the wanted month.
    // Day 31 in February 2023 turns the copy into 3 March; the months differ, and t becomes day 0
    // of March, which is 28 February. Day 0, from a schedule without a day, also leaves the month
    // and so gives the month's last day.
    std::tm probe = t;
    std::mktime(&probe);
    if (probe.tm_mon != t.tm_mon || probe.tm_year != t.tm_year) {
        // Day 0 of the following month is the last day of this one.
        t.tm_mon += 1;
        t.tm_mday = 0;
    }
    return static_cast<int64_t>(std::mktime(&t));
}

void localTime(int64_t value, std::tm& out) {
    const std::time_t t = static_cast<std::time_t>(value);
    localtime_r(&t, &out);
}

// "<day>_<hour>:<minute>" into its numbers; missing parts count as 0.
void parseSchedule(const std::wstring& text, int& day, int& hour, int& minute) {
    // "15_02:30" gives 15, 2 and 30; "02:30" gives day 0; "3_7" gives day 3, hour 7 and minute 0.
    day = hour = minute = 0;
    const size_t underscore = text.find(L'_');
    const std::wstring dayText =
        underscore == std::wstring::npos ? std::wstring() : text.substr(0, underscore);
    const std::wstring clock = underscore == std::wstring::npos ? text : text.substr(underscore + 1);
    const size_t colon = clock.find(L':');
    day = wstringToInt(dayText);
    hour = wstringToInt(colon == std::wstring::npos ? clock : clock.substr(0, colon));
    minute = colon == std::wstring::npos ? 0 : wstringToInt(clock.substr(colon + 1));
}

}  // namespace

void computeNextStartTime(int type, const std::wstring& schedule, int64_t& nextStart) {
    // Any other type counts as continuous, and its schedule text is not read.
    if (type != FULLSAVE_DAILY && type != FULLSAVE_WEEKLY && type != FULLSAVE_MONTHLY) {
        nextStart = now() + kContinuousDelay;
        return;
    }
    int day = 0, hour = 0, minute = 0;
    parseSchedule(schedule, day, hour, minute);
    std::tm t{};
    // Today's date is the base; only the clock fields are replaced, so the candidate may lie
    // earlier today.
    localTime(now(), t);
    t.tm_sec = 0;
    t.tm_min = minute;
    t.tm_hour = hour;
    t.tm_isdst = -1;
    int64_t start;
    if (type == FULLSAVE_MONTHLY) {
        start = monthlyTime(t.tm_year, t.tm_mon, day, hour, minute);
    } else {
        // Moves to the wanted weekday of the current week, counted from Sunday as 0. On Wednesday
        // the 10th, day 1 gives 10 + 1 - 3 = 8, a Monday already past, which advanceStartTime
        // turns into the 15th. A day below 1 or beyond the month's end is carried over by mktime.
        if (type == FULLSAVE_WEEKLY) t.tm_mday += day - t.tm_wday;
        start = static_cast<int64_t>(std::mktime(&t));
    }
    advanceStartTime(type, start, day);
    nextStart = start;
}

void advanceStartTime(int type, int64_t& time, int day) {
    const int64_t current = now();
    // A future time stays as it is. A time equal to now also stays for the three calendar types,
    // because their loops run only while it is earlier.
    if (time > current) return;
    switch (type) {
        case FULLSAVE_DAILY:
            while (time < current) time += kDay;
            return;
        case FULLSAVE_WEEKLY:
            while (time < current) time += kWeek;
            return;
        case FULLSAVE_MONTHLY: {
            // The start's month and clock time are taken once, but the day comes from the
            // parameter, since the start may already have been cut to a short month. From 31
            // January with day 31 the steps are 28 February (29 in a leap year), then 31 March.
            std::tm t{};
            localTime(time, t);
            // Months are counted from the start month, so a short month never shifts the day.
            for (int months = 1; time < current; ++months) {
                time = monthlyTime(t.tm_year, t.tm_mon + months, day, t.tm_hour, t.tm_min);
            }
            return;
        }
        default:
            time += kContinuousDelay;
            return;
    }
}

int64_t getIdByPath(UserContext* context, const std::wstring& path) {
    if (path.size() < 3) return kRootFileId;
    // A second character that is a backslash means the path already starts with a prefix or a
    // network name, so it is opened as given.
    const std::wstring opened = path.size() > 1 && path[1] == L'\\' ? path : L"\\\\?\\" + path;
    // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS. Sharing read and write lets
    // other programs go on using the folder meanwhile.
    HANDLE handle = CreateFileW(opened.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        CLogAssist::WriteLog("Fullsave::getIdByPath", __LINE__, kModule, loglevel::kError,
                             static_cast<int>(GetLastError()), "get id failed, open handle failed. path:%s",
                             wstringToAnsi(path).c_str());
        return -1;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    int64_t id = -1;
    if (!GetFileInformationByHandle(handle, &info)) {
        CLogAssist::WriteLog("Fullsave::getIdByPath", __LINE__, kModule, loglevel::kError,
                             static_cast<int>(GetLastError()), "GetFileInformationByHandle failed. path:%s",
                             wstringToAnsi(path).c_str());
    } else {
        SysConfigureMgr* settings = context ? context->getSysConfigureMgr() : nullptr;
        // An excluded folder gives the same -1 as one that cannot be opened; only the log tells
        // them apart. Without a context or settings no attribute excludes anything.
        if (settings && settings->isBackupDisableAttr(info.dwFileAttributes)) {
            CLogAssist::WriteLog("Fullsave::getIdByPath", __LINE__, kModule, loglevel::kError,
                                 resultcode::kFailed, "isBackupDisableAttr. path:%s",
                                 wstringToAnsi(path).c_str());
        } else {
            // The high half is widened before the shift so that no bits are lost: high 0x00050000
            // and low 5 give 0x0005000000000005, the value of kRootFileId.
            id = (static_cast<int64_t>(info.nFileIndexHigh) << 32) | static_cast<int64_t>(info.nFileIndexLow);
        }
    }
    // Reached on success and on both failures after the open, so the handle is closed exactly
    // once.
    CloseHandle(handle);
    return id;
}

std::wstring getFullPathByFileId(const std::wstring& path, int64_t id) {
    std::wstring found;
    try {
        JournalConnection connection;
        connection.open();
        KestroThriftService::KestroThriftServiceClient client(connection.protocol);
        std::string answer;
        client.GetFullPathByFileId(answer, wstringToAnsi(path), id);
        connection.close();
        found = ansiToWString(answer);
    } catch (const std::exception& e) {
        CLogAssist::WriteLog("Fullsave::getFullPathByFileId", __LINE__, kModule, loglevel::kError,
                             resultcode::kFailed, "%s", e.what());
        return std::wstring();
    }
    // The answer is outside input: only an absolute path on the asked volume passes.
    if (found.size() < 3 || path.empty() || towupper(found[0]) != towupper(path[0]) || found[1] != L':' ||
        found[2] != L'\\' || found.find(L'\0') != std::wstring::npos) {
        return std::wstring();
    }
    std::wstring normalized;
    // The volume is checked on the raw answer first; a path that cannot be normalized counts as no
    // answer.
    if (!normalizeLocalPath(found, normalized)) return std::wstring();
    return normalized;
}

namespace {

// path equals base or lies below it, without regard to case.
bool atOrBelow(const std::wstring& path, const std::wstring& base) {
    // The length test comes first because the last line indexes path at base's length.
    if (base.empty() || path.size() < base.size()) return false;
    if (toLowerW(path.substr(0, base.size())) != toLowerW(base)) return false;
    // A matching prefix has to end at a folder boundary. With base C:\data, C:\data\a passes but
    // C:\database does not, as its next character is no backslash. A base that ends in a
    // backslash, such as a drive root, already holds that boundary.
    return path.size() == base.size() || base.back() == L'\\' || path[base.size()] == L'\\';
}

}  // namespace

bool isUnderSelection(const std::wstring& path, const std::set<std::wstring>& selected,
                      const std::set<std::wstring>& filtered) {
    bool inside = false;
    for (const std::wstring& s : selected) {
        if (atOrBelow(path, s)) {
            inside = true;
            break;
        }
    }
    if (!inside) return false;
    // A filter wins over every selection, even a selected path that lies deeper than the filtered
    // one. An empty selection has already given false.
    for (const std::wstring& f : filtered) {
        if (atOrBelow(path, f)) return false;
    }
    return true;
}

int readerWithPosition(UserContext* context, const std::wstring& root, std::unique_ptr<MFTReader>& reader,
                       int64_t& next) {
    constexpr int kFirstPauseMs = 250;
    constexpr int kLastPauseMs = 4000;
    reader = MFTReader::create(context, root);
    int result = reader->getNextUsn(next);
    // The pauses are 250, 500, 1000, 2000 and 4000 ms; the next would be 8000 and ends the loop,
    // so the question is asked at most six times.
    for (int pause = kFirstPauseMs; result != 0 && pause <= kLastPauseMs; pause *= 2) {
        zplat::clockSleepUnless(std::chrono::milliseconds(pause), [] {
            // Throws when an interruption of this thread was requested, which cuts the wait short.
            boost::this_thread::interruption_point();
            return false;
        });
        // A reader connects only in its constructor, so one that failed to connect stays unusable
        // and has to be replaced.
        reader = MFTReader::create(context, root);
        result = reader->getNextUsn(next);
    }
    return result;
}

}  // namespace Fullsave
