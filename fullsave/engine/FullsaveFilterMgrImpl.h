#pragma once
#include <list>
#include <map>
#include <mutex>
#include <string>

#include "fullsave/engine/FullsaveFilterMgr.h"
#include "fullsave/engine/ManagerLink.h"

class FullsaveDbMgr;
class FullsaveTaskDb;
class SysConfigureMgr;
class UserContext;

class FullsaveFilterMgrImpl : public FullsaveFilterMgr {
public:
    // The table from the stored paths of the task. databases null: the process-wide manager's.
    // manager: the link of the manager served, asked to look at the task again (recheckTask).
    explicit FullsaveFilterMgrImpl(UserContext* context, FullsaveDbMgr* databases = nullptr,
                                   Fullsave::ManagerLinkPtr manager = nullptr);
    // Exactly these paths; nothing is read.
    FullsaveFilterMgrImpl(UserContext* context, const std::list<std::wstring>& selected,
                          const std::list<std::wstring>& filtered, FullsaveDbMgr* databases = nullptr);

    void addSelectedIds(const std::wstring& path, std::set<int64_t>& ids) override;
    void reloadPaths() override;
    void clearRemovedVolumes() override;
    void applyPathChanges() override;
    bool isFiltered(const std::wstring& path, bool fallback) override;
    bool isPathFiltered(const std::wstring& path) override;

    // Keeps one stored path in step with the disk; build is set for selected paths, whose remote
    // folder chain is made before a new place is stored.
    void flushPath(const std::wstring& path, int64_t id, bool build);
    // True when a folder on the way from the drive down to the path carries attributes the
    // server's rule excludes from backups.
    bool isBackupHide(const std::wstring& path);

protected:
    // The server's exclusion rule; null when there is none.
    virtual SysConfigureMgr* rules();
    // Makes the remote folders from the volume root down to the path: 0 on success.
    virtual int buildRemotePath(const std::wstring& path);
    // Asks the manager to look at the task again after a path left it.
    virtual void recheckTask();

private:
    FullsaveTaskDb* taskDb();
    // The entry of the text; a drive root is found in either form ("C:" or "C:\").
    const int* find(const std::wstring& text) const;
    void readTable();

    UserContext* context_;
    FullsaveDbMgr* databases_;
    const Fullsave::ManagerLinkPtr manager_;
    std::map<std::wstring, int> paths_;
    unsigned maxLength_ = 0;
    std::mutex reloadLock_;
};
