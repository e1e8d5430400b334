#pragma once
// The local copy of the folder listings of one owner of files (the signed-in user, a team space or
// a user who shares files with the signed-in user) that the file pages have looked at. Local
// changes made through the data facade are written straight in; a refresh brings a folder in step
// with the server, on the caller's thread or on the cache's own worker.
#include <cstdint>
#include <list>
#include <set>
#include <string>

#include "cloudwire/model/FileItem.h"
#include "cloudwire/model/PageParam.h"
#include "common/resources/Path.h"

class UserContext;

class CacheMetaData {
public:
    // A new cache on "cacheMetaData8.2.db" in folder (a Windows path, made when missing). ownFiles
    // is true for the signed-in user's own files. Null only when memory runs out.
    static CacheMetaData* create(UserContext* context, const std::wstring& folder, bool ownFiles);

    virtual ~CacheMetaData() {}

    // Appends one page of the folder's cached children and sets count to the folder's stored
    // child count (left as given when the folder has no row): 0; -1000 for folder id -1 or an
    // order field or direction the table does not know; -9300 on failure.
    virtual int listPage(int64_t folderId, std::list<FILE_DIR_INFO>& out, const PageParam& page,
                         int64_t& count) = 0;
    // Inserts the ids of the folder's cached children: 0, -1000 for folder id -1, -9300.
    virtual int getAllFileId(int64_t folderId, std::set<int64_t>& ids) = 0;
    // Reads the item from the server and rewrites its row; 0 in every case.
    virtual int flushFileInfo(const Path& item) = 0;
    // Brings the folder's children in step with the server. Synchronous: 0, -9300 or the listing's
    // failure code (-1404: the server has no such folder, notification 1004 posted). Background:
    // 0 at once; notification 118 follows when a row changed.
    virtual int flushCache(const Path& folder, bool synchronous) = 0;
    virtual int saveName(const Path& item, const std::wstring& name) = 0;
    virtual int saveParent(const Path& item, const Path& newParent) = 0;
    virtual int saveDelete(const Path& item) = 0;
    // ownerId: the own id of the context that made the item.
    virtual int saveCreate(int64_t ownerId, const FILE_DIR_INFO& info) = 0;
};
