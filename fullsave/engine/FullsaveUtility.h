#pragma once
// Free functions of the backup engine: the next start time of a task from its schedule, the file
// id of a local folder, and the current path of a file id as the change-journal service knows it.
// Nothing here throws; failures are -1 ids, empty paths and log lines (module FullsaveUtility).
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "fullsave/engine/ChangeRule.h"
#include "fullsave/engine/MFTReader.h"

class UserContext;

// The path with the long-path prefix "\\?\" in front.
std::wstring toLongPath(const std::wstring& path);

namespace Fullsave {

// The file reference of an NTFS volume's root folder.
constexpr int64_t kRootFileId = 0x0005000000000005LL;

// The next start of a schedule (type 0 continuous, 1 daily, 2 weekly, 3 monthly; text
// "<day>_<hour>:<minute>", an empty day counting as 0), in Unix seconds of local time. Continuous:
// now + 600 s.
void computeNextStartTime(int type, const std::wstring& schedule, int64_t& nextStart);
// Moves a time that is not in the future forward by whole schedule periods until it is not before
// now. A monthly schedule on a day the month lacks runs on that month's last day.
void advanceStartTime(int type, int64_t& time, int day);

// The 64-bit file index of the folder; a drive text such as "C:" gives the root's reference
// without touching the disk; -1 when the folder cannot be opened or read, or when its attributes
// are those the server excludes from backups.
int64_t getIdByPath(UserContext* context, const std::wstring& path);

// The full path of the file id on the volume of path, asked of the change-journal service over a
// fresh connection; empty when the service is not there, knows no such id, or answers with
// something that is no path of that volume.
std::wstring getFullPathByFileId(const std::wstring& path, int64_t id);

// True when path is one of the selected paths or lies below one, and neither is nor lies below a
// filtered path; paths compare without regard to case, as on the volume.
bool isUnderSelection(const std::wstring& path, const std::set<std::wstring>& selected,
                      const std::set<std::wstring>& filtered);

// A reader of the volume's journal and the next USN it will write. The journal service may not
// listen yet (it starts with the session, on a loaded machine after the backup), so the question
// is asked again, each time over a new connection, after pauses that double (250 ms to 4 s,
// 7.75 s in all). 0 with the reader that answered, else the last failure with the last reader.
// A thread interruption ends the pauses.
int readerWithPosition(UserContext* context, const std::wstring& root, std::unique_ptr<MFTReader>& reader,
                       int64_t& next);

}  // namespace Fullsave
