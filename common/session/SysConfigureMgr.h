#pragma once
// The enterprise administrator's rule of what the full backup leaves alone: excluded folders, a
// file-attribute mask and three name filters, read from the server once per context and answered
// to the full backup, the IPC server, the main program and the file-system layer.
#include <cstdint>
#include <list>
#include <string>

#include "common/CommonExport.h"

class UserContext;

// The rule's name filters, as the server wrote them; the backup engine splits them into names.
struct SysFilter {
    std::wstring nameFilter;
    std::wstring nameStartWith;
    std::wstring nameEndWith;
};

class COMMON_API SysConfigureMgr {
public:
    SysConfigureMgr();
    virtual ~SysConfigureMgr();
    SysConfigureMgr(const SysConfigureMgr&) = delete;
    SysConfigureMgr& operator=(const SysConfigureMgr&) = delete;

    // Null when memory runs out.
    static SysConfigureMgr* create(UserContext* context);

    // Each of the next four loads the rule first when it has not been read yet.
    // Replaces the list's content with the excluded folders. 0.
    virtual int getBackupDisableList(std::list<std::wstring>& paths) = 0;
    // True when an excluded folder equals the path, letter case aside (whole paths only).
    virtual bool isBackupDisablePath(const std::wstring& path) = 0;
    // True when the attributes share a bit with the excluded-attribute mask.
    virtual bool isBackupDisableAttr(uint32_t attributes) = 0;
    virtual SysFilter getSysFilter() = 0;
    // Whether the system folders are excluded (always); reads nothing.
    virtual bool isExcludeWindowsFolder() = 0;
};
