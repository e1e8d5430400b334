#pragma once
// The task database (file "fullsaveTaskInfo.db" in the per-user folder). One connection and one
// non-recursive lock; getTaskInfo and getNode read beside the other operations without it (the
// connection is in SQLite's serialized mode).
#include <mutex>
#include <string>

#include "common/foundation/CppSQLite3DB.h"
#include "fullsave/db/FullsaveTaskDb.h"

class FullsaveTaskDbImpl : public FullsaveTaskDb {
public:
    // Creates the folder when missing and opens or creates the file with its tables. Never fails:
    // a folder or file that cannot be made leaves an object whose operations answer -9300.
    explicit FullsaveTaskDbImpl(const std::wstring& folder);
    ~FullsaveTaskDbImpl() override;

    FullsaveTaskDbImpl(const FullsaveTaskDbImpl&) = delete;
    FullsaveTaskDbImpl& operator=(const FullsaveTaskDbImpl&) = delete;

    // ---- task row and progress ----
    int addNode(const FullsaveTaskInfo& info) override;
    int setStartInfo(const FullsaveTaskInfo& info) override;
    int setPeriodInfo(const FullsaveTaskInfo& info) override;
    int updateRemoteId(int64_t remoteId) override;
    int updateStatus(int status) override;
    int addRunTime(int64_t seconds, const FullsaveTaskState& state) override;
    int updateNextStartTime(int64_t remoteId, std::wstring userDefine, int64_t nextStartTime) override;
    int selectNextStartTime(int64_t remoteId, int64_t& nextStartTime) override;
    int getTaskInfo(FullsaveTaskState& state) override;
    int updateFilterChange(bool changed) override;
    int getNode(FullsaveTaskInfo& info) override;

    // ---- volumes ----
    int getVolumeInfo(std::map<std::wstring, int64_t>& volumes, int status) override;
    int getVolumeInfo(std::map<std::wstring, int64_t>& volumes) override;
    int updateVolumeUsn(const std::wstring& volume) override;
    int updateVolumeUsn(const std::wstring& volume, int64_t usn) override;

    // ---- paths ----
    int getPathInfo(const std::wstring& folder, std::map<std::wstring, int>& paths) override;
    int getPathInfo(std::map<std::wstring, int>& paths, unsigned& maxLength) override;
    int getPathInfo(std::map<std::wstring, int64_t>& selected,
                    std::map<std::wstring, int64_t>& filtered) override;
    int getPathInfo(std::set<std::wstring>& selected, std::set<std::wstring>& filtered) override;
    int updateIdByPath(const std::wstring& path, const int64_t& localId) override;
    int updatePathById(const int64_t& localId, const std::wstring& path) override;
    int getSelectPathById(const int64_t& localId, std::wstring& path) override;
    int getNextSelectPath(const std::set<int64_t>& ids, FullsaveLocalNode& node) override;
    int updatePathInfo(const std::list<std::wstring>& addSelected, const std::list<std::wstring>& addFiltered,
                       const std::set<std::wstring>& removeSelected,
                       const std::set<std::wstring>& removeFiltered) override;
    int deleteAllPathInfo() override;
    int deletePath(const std::wstring& path) override;

    // ---- volumes, task row ----
    int updateVolumeInfo(const std::set<std::wstring>& volumes,
                         const std::map<std::wstring, int64_t>& dropped) override;
    int deleteVolumeInfo() override;
    int updateBackupType(int type) override;

private:
    void createBackupTaskTable(const std::wstring& folder);

    // Runs an operation's body under the lock (unless `locked` is false), logging a failure
    // under "FullsaveTaskDbImpl::<operation>".
    template <class Body>
    int run(const char* operation, bool locked, Body&& body);
    // One statement that changes rows, with its trace line.
    int modify(const char* operation, const std::string& statement);

    std::mutex lock_;
    CppSQLite3DB db_;
};
