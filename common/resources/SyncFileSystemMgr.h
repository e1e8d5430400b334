#pragma once
// The one entry through which the rest of the system creates, removes, moves, copies, renames,
// inspects and lists the files and folders of one user context. Each call names its item by a
// Path and, where it takes one, a kind: 0 local file, 1 remote file, 2 local folder, 3 remote folder.
// Made by the context on first request and deleted with it; callers never delete it.
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "cloudwire/model/DownloadTimesInfo.h"
#include "cloudwire/model/FileItem.h"
#include "cloudwire/model/PageParam.h"
#include "common/CommonExport.h"
#include "common/resources/FileVersionInfo.h"
#include "common/resources/Path.h"

class UserContext;

class COMMON_API SyncFileSystemMgr {
public:
    enum Kind : int32_t { LOCAL_FILE = 0, REMOTE_FILE = 1, LOCAL_FOLDER = 2, REMOTE_FOLDER = 3 };

    // The facade of the context, or null when memory runs out.
    static SyncFileSystemMgr* create(UserContext* context);

    SyncFileSystemMgr();
    SyncFileSystemMgr(const SyncFileSystemMgr& other);
    SyncFileSystemMgr& operator=(const SyncFileSystemMgr& other);
    virtual ~SyncFileSystemMgr();

    // --- Creating ---
    // A remote folder (kind 3 only) with an extra type (1 computer, 2 disk) and auto-merge; the name
    // check is made only for extra type 0.
    virtual int32_t create(const Path& parent, const std::wstring& name, FILE_DIR_INFO& out, int32_t kind,
                           int32_t extraType, bool autoMerge) = 0;
    // A local (kind 2) or remote (kind 3) folder named name under parent.
    virtual int32_t create(const Path& parent, const std::wstring& name, FILE_DIR_INFO& out,
                           int32_t kind) = 0;

    // --- Changing ---
    virtual int32_t remove(const Path& item, int32_t kind) = 0;
    virtual int32_t move(const Path& item, const Path& destFolder, bool autoRename, int32_t kind) = 0;
    virtual int32_t copy(const Path& item, const Path& destFolder, bool autoRename, int32_t kind) = 0;
    virtual int32_t rename(const Path& item, const std::wstring& newName, int32_t kind) = 0;

    // --- Reading ---
    virtual int32_t getProperty(const Path& item, FILE_DIR_INFO& out, int32_t kind) = 0;
    // 0 when the item exists.
    virtual int32_t isExist(const Path& item, int32_t kind) = 0;
    virtual int32_t listFolder(const Path& folder, std::list<FILE_DIR_INFO>& out, int32_t kind) = 0;
    virtual int32_t listPage(const Path& folder, std::list<FILE_DIR_INFO>& out, const PageParam& page,
                             int64_t& total) = 0;
    virtual int32_t listFileVersion(const Path& file, std::vector<FileVersionInfo>& out, int32_t kind) = 0;
    virtual int32_t getRemoteInfoByName(const Path& child, FILE_DIR_INFO& out) = 0;
    // A name for item that no child of its remote folder holds yet.
    virtual int32_t getNewName(const Path& item, std::wstring& name) = 0;
    virtual int32_t getFilePermissions(const Path& item, const int64_t& userId, File_Permissions& out) = 0;

    // --- Online editing ---
    // The preview (mode 0) or edit (mode 1) address of a remote file, asked for only when the user's
    // rights on the file reach mode; otherwise 0 with uri unchanged.
    virtual int32_t getOnLineEditUri(const Path& file, int64_t userId, std::wstring& uri, const int32_t& mode,
                                     int64_t& sizeMax) = 0;

    // --- Zip files on the server ---
    virtual int32_t listZipFileItem(const Path& folder, int64_t fileId, int64_t ownerId, std::string parentId,
                                    int32_t pageSize, int32_t offset, std::list<FILE_DIR_INFO>& out) = 0;
    virtual int32_t unZipRemoteFile(const Path& folder, int64_t fileId, int64_t ownerId, int64_t parent,
                                    std::string password, std::string ids) = 0;

    // --- Downloads and online editing, continued ---
    virtual int32_t getDownloadNumber(const Path& item, int64_t accountId, int64_t userId,
                                      DownloadTimesInfo& out) = 0;
    virtual int32_t getOnLineEditUrl(const Path& file, int32_t mode, int64_t currentUser,
                                     const std::string& userName, const std::string& refreshToken,
                                     std::wstring& reply, std::wstring& message) = 0;
};
