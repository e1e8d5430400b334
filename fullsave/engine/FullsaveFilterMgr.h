#pragma once
// The set of paths a backup task takes: selected folders minus the filtered folders inside them,
// held as one table and asked for every local path the scans meet. It also keeps the stored paths
// in step with the disk (a selected folder found again by its file id after a rename or a move)
// and carries changes of the path set into the volumes' tables and the transfer queue.
#include <cstdint>
#include <set>
#include <string>

class FullsaveFilterMgr {
public:
    virtual ~FullsaveFilterMgr();
    // The file ids of the stored selected folders on the path's drive that lie below a top-level
    // folder (those directly under a drive root are reached from the root's listing).
    virtual void addSelectedIds(const std::wstring& path, std::set<int64_t>& ids) = 0;
    // Follows moved and renamed folders, then reads the table again from the stored paths.
    virtual void reloadPaths() = 0;
    // Withdraws the volumes that left the task: their rows count as filtered, their queued
    // uploads leave the transfer group, their volume rows go.
    virtual void clearRemovedVolumes() = 0;
    // Carries the stored path set into the rows of every active volume.
    virtual void applyPathChanges() = 0;
    // The path's own entry decides (true: filtered); without an entry, the fallback.
    virtual bool isFiltered(const std::wstring& path, bool fallback) = 0;
    // True when the backup does not take the path: it is filtered itself, its nearest listed
    // ancestor is filtered, or it lies below no selected folder.
    virtual bool isPathFiltered(const std::wstring& path) = 0;
};
