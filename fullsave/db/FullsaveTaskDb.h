#pragma once
// The task database: the one full-backup task of the signed-in user, its selected and filtered
// paths, the volumes they lie on with their change-journal positions, and the progress of the
// current run. Results: 0 success, -9300 database error (logged), -9301 no such row.
#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>

#include "fullsave/db/FullsaveLocalNode.h"
#include "fullsave/db/FullsaveTaskInfo.h"

class FullsaveTaskState;

class FullsaveTaskDb {
public:
    virtual ~FullsaveTaskDb() {}

    // ---- task row and progress ----
    virtual int addNode(const FullsaveTaskInfo& info) = 0;
    virtual int setStartInfo(const FullsaveTaskInfo& info) = 0;
    virtual int setPeriodInfo(const FullsaveTaskInfo& info) = 0;
    virtual int updateRemoteId(int64_t remoteId) = 0;
    virtual int updateStatus(int status) = 0;
    // Adds the seconds to the run time and replaces the progress row with the record's figures.
    virtual int addRunTime(int64_t seconds, const FullsaveTaskState& state) = 0;
    virtual int updateNextStartTime(int64_t remoteId, std::wstring userDefine, int64_t nextStartTime) = 0;
    // Leaves the output as it was when the task has no row.
    virtual int selectNextStartTime(int64_t remoteId, int64_t& nextStartTime) = 0;
    virtual int getTaskInfo(FullsaveTaskState& state) = 0;
    virtual int updateFilterChange(bool changed) = 0;
    virtual int getNode(FullsaveTaskInfo& info) = 0;

    // ---- volumes ----
    virtual int getVolumeInfo(std::map<std::wstring, int64_t>& volumes, int status) = 0;
    // Every volume that still holds a selected path.
    virtual int getVolumeInfo(std::map<std::wstring, int64_t>& volumes) = 0;
    // End of a full scan: a negative position turns positive and the volume counts as scanned.
    virtual int updateVolumeUsn(const std::wstring& volume) = 0;
    virtual int updateVolumeUsn(const std::wstring& volume, int64_t usn) = 0;

    // ---- paths ----
    // The paths at or under the folder, path to type, added to the map.
    virtual int getPathInfo(const std::wstring& folder, std::map<std::wstring, int>& paths) = 0;
    // Every path, added to the map, and the length of the longest in UTF-16 units.
    virtual int getPathInfo(std::map<std::wstring, int>& paths, unsigned& maxLength) = 0;
    virtual int getPathInfo(std::map<std::wstring, int64_t>& selected,
                            std::map<std::wstring, int64_t>& filtered) = 0;
    virtual int getPathInfo(std::set<std::wstring>& selected, std::set<std::wstring>& filtered) = 0;
    // Stores the file id of a path; -1 deletes the path.
    virtual int updateIdByPath(const std::wstring& path, const int64_t& localId) = 0;
    virtual int updatePathById(const int64_t& localId, const std::wstring& path) = 0;
    virtual int getSelectPathById(const int64_t& localId, std::wstring& path) = 0;
    // The selected path, first in path order, whose id is in the set.
    virtual int getNextSelectPath(const std::set<int64_t>& ids, FullsaveLocalNode& node) = 0;
    // Deletes the removed paths and inserts the added ones, in one transaction.
    virtual int updatePathInfo(const std::list<std::wstring>& addSelected,
                               const std::list<std::wstring>& addFiltered,
                               const std::set<std::wstring>& removeSelected,
                               const std::set<std::wstring>& removeFiltered) = 0;
    virtual int deleteAllPathInfo() = 0;
    virtual int deletePath(const std::wstring& path) = 0;

    // ---- volumes, task row ----
    // Rewrites every volume row: the set as selected volumes, the map's keys as dropped ones.
    virtual int updateVolumeInfo(const std::set<std::wstring>& volumes,
                                 const std::map<std::wstring, int64_t>& dropped) = 0;
    virtual int deleteVolumeInfo() = 0;
    virtual int updateBackupType(int type) = 0;
};
