/*
 * Routes file and folder operations to a local or a REST object picked by a kind number, and turns
 * the outcome into a result code. An operation first refuses unusable arguments or names, then
 * builds an object for the path and this one call, runs the request on it and hands its code back,
 * in many cases after logging a failure. Operations without a kind go straight to a REST object.
 * Between calls the manager keeps only the borrowed context and two extension lists, which a mutex
 * guards because online-edit calls may overlap.
 */
#include "common/resources/SyncFileSystemMgr.h"

#include <cwctype>
#include <memory>
#include <mutex>
#include <new>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/resources/FileInfoMask.h"
#include "common/resources/LocalFile.h"
#include "common/resources/LocalFolder.h"
#include "common/resources/LocalNameCheck.h"
#include "common/resources/RestFile.h"
#include "common/resources/RestFolder.h"
#include "common/session/FilterMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"

// The interface holds no data: its special members only exist to be exported.
SyncFileSystemMgr::SyncFileSystemMgr() = default;
// The implementation class below cannot be copied in spite of these: its std::mutex member has no
// copy operations.
SyncFileSystemMgr::SyncFileSystemMgr(const SyncFileSystemMgr&) = default;
SyncFileSystemMgr& SyncFileSystemMgr::operator=(const SyncFileSystemMgr&) = default;
SyncFileSystemMgr::~SyncFileSystemMgr() = default;

namespace {

const char* const kModule = "SyncFileSystemMgr";

// Builds the method label of a log line: fn("move") gives "SyncFileSystemMgrImpl::move".
std::string fn(const char* operation) { return std::string("SyncFileSystemMgrImpl::") + operation; }
// Returns a temporary. The log calls take its c_str() within the same statement, where it still
// lives; a pointer kept beyond that statement would dangle.
std::string ansi(const std::wstring& text) { return wstringToAnsi(text); }
// The log format uses %lld, which needs exactly a long long. int64_t is plain long on some
// platforms, and variadic arguments are not converted to fit the format.
long long num(int64_t value) { return static_cast<long long>(value); }

// Decides in rename which of the two name checks applies.
bool isLocalKind(int32_t kind) {
    return kind == SyncFileSystemMgr::LOCAL_FILE || kind == SyncFileSystemMgr::LOCAL_FOLDER;
}

// The folder that holds a local path: the text before its last "\".
std::wstring parentOf(const std::wstring& path) {
    // For "C:\docs\a.txt" this gives "C:\docs", without the closing separator. A path with no
    // backslash has no parent and gives an empty string; a forward slash does not count as a
    // separator.
    const size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// Works on its own copy, so the caller's text keeps its case for later use.
std::wstring lower(std::wstring text) {
    for (auto& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// Whether the extension (with its dot) is a whole item of the list; servers separate the items by
// commas or by semicolons, and write them with or without their dot, in any case.
bool listsExtension(const std::wstring& list, const std::wstring& extension) {
    // Refuses an empty extension and a lone dot, as left by a name such as "report.". Without
    // this, substr(1) on an empty string would throw.
    if (extension.size() < 2) return false;
    const std::wstring wanted = lower(extension.substr(1));
    size_t at = 0;
    // With the list "doc; .XLSX" and the extension ".xlsx", the first pass reads "doc" and moves
    // at to 4; the second reads " .XLSX", strips it to "XLSX" and matches. The test is <= because
    // at equals the size after a trailing separator: substr then gives an empty item, which is
    // skipped, and the next step passes the end.
    while (at <= list.size()) {
        size_t end = list.find_first_of(L",;", at);
        if (end == std::wstring::npos) end = list.size();
        std::wstring item = list.substr(at, end - at);
        while (!item.empty() && std::iswspace(item.front())) item.erase(item.begin());
        while (!item.empty() && std::iswspace(item.back())) item.pop_back();
        // Comes after the trimming, as the dot is the first character only once the blanks before
        // it are gone. One dot is removed, no more.
        if (!item.empty() && item.front() == L'.') item.erase(item.begin());
        // Compares the whole item, so "doc" does not match "docx". Empty items, as between two
        // separators, are passed over.
        if (!item.empty() && lower(item) == wanted) return true;
        at = end + 1;
    }
    return false;
}

// The one implementation, handed out by SyncFileSystemMgr::create at the end. It keeps no file or
// folder object between calls, so calls share nothing but the fields at the bottom of the class.
class SyncFileSystemMgrImpl : public SyncFileSystemMgr {
public:
    // Accepts a null context: the name filter is then skipped and ownUserId gives -1. The pointer
    // is still passed on unchanged to the objects built for a call.
    explicit SyncFileSystemMgrImpl(UserContext* owner) : context(owner) {}

    int32_t create(const Path& parent, const std::wstring& name, FILE_DIR_INFO& out, int32_t kind,
                   int32_t extraType, bool autoMerge) override;
    int32_t create(const Path& parent, const std::wstring& name, FILE_DIR_INFO& out, int32_t kind) override;
    int32_t remove(const Path& item, int32_t kind) override;
    int32_t move(const Path& item, const Path& destFolder, bool autoRename, int32_t kind) override;
    int32_t copy(const Path& item, const Path& destFolder, bool autoRename, int32_t kind) override;
    int32_t rename(const Path& item, const std::wstring& newName, int32_t kind) override;
    int32_t getProperty(const Path& item, FILE_DIR_INFO& out, int32_t kind) override;
    int32_t isExist(const Path& item, int32_t kind) override;
    int32_t listFolder(const Path& folder, std::list<FILE_DIR_INFO>& out, int32_t kind) override;
    int32_t listPage(const Path& folder, std::list<FILE_DIR_INFO>& out, const PageParam& page,
                     int64_t& total) override;
    int32_t listFileVersion(const Path& file, std::vector<FileVersionInfo>& out, int32_t kind) override;
    int32_t getRemoteInfoByName(const Path& child, FILE_DIR_INFO& out) override;
    int32_t getNewName(const Path& item, std::wstring& name) override;
    int32_t getFilePermissions(const Path& item, const int64_t& userId, File_Permissions& out) override;
    int32_t getOnLineEditUri(const Path& file, int64_t userId, std::wstring& uri, const int32_t& mode,
                             int64_t& sizeMax) override;
    int32_t listZipFileItem(const Path& folder, int64_t fileId, int64_t ownerId, std::string parentId,
                            int32_t pageSize, int32_t offset, std::list<FILE_DIR_INFO>& out) override;
    int32_t unZipRemoteFile(const Path& folder, int64_t fileId, int64_t ownerId, int64_t parent,
                            std::string password, std::string ids) override;
    int32_t getDownloadNumber(const Path& item, int64_t accountId, int64_t userId,
                              DownloadTimesInfo& out) override;
    int32_t getOnLineEditUrl(const Path& file, int32_t mode, int64_t currentUser, const std::string& userName,
                             const std::string& refreshToken, std::wstring& reply, std::wstring& message) override;

private:
    // The object of a file kind (0, 1) or of a folder kind (2, 3); null for any other kind.
    std::shared_ptr<IFile> makeFile(const Path& path, int32_t kind);
    std::shared_ptr<IFolder> makeFolder(const Path& path, int32_t kind);
    // The name check of a remote create or rename: no separator, nothing the context filters.
    int32_t checkRemoteName(const std::wstring& name);
    // The name check of a local item: the one check of names that become local paths.
    int32_t checkLocalName(const std::wstring& parentPath, const std::wstring& name, std::wstring& joined);
    void logKind(const char* operation, int32_t kind);
    // The session's own user on the server.
    int64_t ownUserId();

    // Borrowed, not deleted here; it has to outlive the manager, since it is used anew in later
    // calls.
    UserContext* context;
    std::mutex typesMutex;  // guards the two type lists, which concurrent online-edit calls write
    std::wstring previewTypes;
    std::wstring editTypes;
};

// Null means "not a file kind" and is part of the normal flow: callers try this first and
// makeFolder next, and refuse the kind when both give null. The object is new each time and is
// released when the calling operation ends, so errors and state it holds do not reach another
// call.
std::shared_ptr<IFile> SyncFileSystemMgrImpl::makeFile(const Path& path, int32_t kind) {
    if (kind == LOCAL_FILE) return std::make_shared<LocalFile>(path, context);
    if (kind == REMOTE_FILE) return std::make_shared<RestFile>(path, context);
    return nullptr;
}

// Counterpart of makeFile. No kind is served by both, so the order in which callers try them does
// not change the result.
std::shared_ptr<IFolder> SyncFileSystemMgrImpl::makeFolder(const Path& path, int32_t kind) {
    if (kind == LOCAL_FOLDER) return std::make_shared<LocalFolder>(path, context);
    if (kind == REMOTE_FOLDER) return std::make_shared<RestFolder>(path, context);
    return nullptr;
}

// Refuses both kinds of slash, so "a/b" and "a\b" give kInvalidName. An empty name is not caught
// here; the callers test for that beforehand. Without a context or a filter only the separator
// test applies.
int32_t SyncFileSystemMgrImpl::checkRemoteName(const std::wstring& name) {
    if (name.find_first_of(L"\\/") != std::wstring::npos) return resultcode::kInvalidName;
    FilterMgr* filter = context != nullptr ? context->getFilterMgr() : nullptr;
    if (filter != nullptr && filter->isFiltered(name)) return resultcode::kInvalidName;
    return resultcode::kOk;
}

int32_t SyncFileSystemMgrImpl::checkLocalName(const std::wstring& parentPath, const std::wstring& name,
                                              std::wstring& joined) {
    // The join comes before the filter, so joined may already be set when the filter refuses the
    // name. Use it only after kOk. create takes it as the path of the new folder, while rename
    // needs only the verdict.
    if (makeSafeLocalPath(context, parentPath, name, joined) != 0) return resultcode::kInvalidName;
    FilterMgr* filter = context != nullptr ? context->getFilterMgr() : nullptr;
    if (filter != nullptr && filter->isFiltered(name)) return resultcode::kInvalidName;
    return resultcode::kOk;
}

// The line number logged is the one in this helper, so the operation name, present in both the
// label and the text, is what tells which method refused the kind.
void SyncFileSystemMgrImpl::logKind(const char* operation, int32_t kind) {
    CLogAssist::WriteLog(fn(operation), __LINE__, kModule, loglevel::kError, resultcode::kInvalidArgument,
                         "%s of kind %d is not served.", operation, kind);
}

// Gives -1 when there is no context or no account manager. Callers have to test for -1 before
// comparing with an owner id, because a path may carry -1 as well.
int64_t SyncFileSystemMgrImpl::ownUserId() {
    UserInfoMgr* account = context != nullptr ? context->getUserInfoMgr() : nullptr;
    return account != nullptr ? account->getCloudUserId() : -1;
}

// --- Creating -------------------------------------------------------------------------------

int32_t SyncFileSystemMgrImpl::create(const Path& parent, const std::wstring& name, FILE_DIR_INFO& out,
                                      int32_t kind, int32_t extraType, bool autoMerge) {
    // An id of -1 counts as not set, here and in the other operations that test it.
    if (parent.id == -1 || name.empty()) return resultcode::kInvalidArgument;
    if (extraType == 0 && checkRemoteName(name) != 0) return resultcode::kInvalidName;
    if (kind != REMOTE_FOLDER) {
        logKind("create", kind);
        return resultcode::kInvalidArgument;
    }
    // The new folder is described by parent, name and owner. The owner is copied from the parent
    // and not from the session's user, so a folder made inside another user's folder carries that
    // user's id.
    Path child;
    child.parentId = parent.id;
    child.name = name;
    child.ownerId = parent.ownerId;
    // Uses the concrete class, as this create passes extraType and autoMerge; the one called
    // through IFolder in the next overload takes no arguments.
    RestFolder folder(child, context);
    const int32_t result = folder.create(extraType, autoMerge);
    if (result != 0) {
        CLogAssist::WriteLog(fn("create"), __LINE__, kModule, loglevel::kError, result,
                             "create file/folder %lld:%s failed.", num(parent.id), ansi(name).c_str());
        return result;
    }
    // Reached only on success, so a failed call leaves the caller's out as it was.
    out = folder.getInfo(FIELD_ALL);
    return resultcode::kOk;
}

int32_t SyncFileSystemMgrImpl::create(const Path& parent, const std::wstring& name, FILE_DIR_INFO& out,
                                      int32_t kind) {
    // Holds for a local folder too: its parent needs an id other than -1 besides a local path.
    if (parent.id == -1 || name.empty()) return resultcode::kInvalidArgument;
    Path child;
    child.parentId = parent.id;
    child.name = name;
    child.ownerId = parent.ownerId;
    if (kind == LOCAL_FOLDER) {
        std::wstring joined;
        if (checkLocalName(parent.localPath, name, joined) != 0) return resultcode::kInvalidName;
        // The path comes from the checked join, not from putting parent and name together again,
        // so what was checked is what gets created.
        child.localPath = joined;
    } else {
        // The file kinds also pass here before they are refused below: with such a kind "a/b"
        // gives kInvalidName, while "ab" gives kInvalidArgument.
        if (checkRemoteName(name) != 0) return resultcode::kInvalidName;
        child.extraId = 1;
    }
    std::shared_ptr<IFolder> folder = (kind == LOCAL_FOLDER || kind == REMOTE_FOLDER) ? makeFolder(child, kind) : nullptr;
    if (!folder) {
        logKind("create", kind);
        return kind == LOCAL_FOLDER ? resultcode::kNotSupported : resultcode::kInvalidArgument;
    }
    const int32_t result = folder->create();
    if (result != 0) {
        CLogAssist::WriteLog(fn("create"), __LINE__, kModule, loglevel::kError, result,
                             "create file/folder %lld:%s failed.", num(parent.id), ansi(name).c_str());
        return result;
    }
    out = folder->getInfo(FIELD_ALL);
    return resultcode::kOk;
}

// --- Changing -------------------------------------------------------------------------------

int32_t SyncFileSystemMgrImpl::remove(const Path& item, int32_t kind) {
    if (item.id == -1) return resultcode::kInvalidArgument;
    int32_t result = resultcode::kInvalidArgument;
    // The chain relies on null meaning "wrong sort of kind": a folder kind gets no file and falls
    // through to makeFolder. Each object lives only until the end of the if statement, so its code
    // is stored in result before the log step. The other operations serving both sorts follow the
    // same pattern.
    if (auto file = makeFile(item, kind)) {
        result = file->remove();
    } else if (auto folder = makeFolder(item, kind)) {
        result = folder->remove();
    } else {
        logKind("remove", kind);
        return kind == LOCAL_FOLDER ? resultcode::kNotSupported : resultcode::kInvalidArgument;
    }
    if (result != 0) {
        CLogAssist::WriteLog(fn("remove"), __LINE__, kModule, loglevel::kError, result,
                             "remove file/folder %lld:%s failed.", num(item.id), ansi(item.name).c_str());
    }
    return result;
}

// One kind stands for both ends: the object is built from the source, and the destination reaches
// it as a plain Path. autoRename is passed on untouched, so name clashes are settled by that
// object.
int32_t SyncFileSystemMgrImpl::move(const Path& item, const Path& destFolder, bool autoRename, int32_t kind) {
    if (item.id == -1 || destFolder.id == -1) return resultcode::kInvalidArgument;
    int32_t result = resultcode::kInvalidArgument;
    if (auto file = makeFile(item, kind)) {
        result = file->move(destFolder, autoRename);
    } else if (auto folder = makeFolder(item, kind)) {
        result = folder->move(destFolder, autoRename);
    } else {
        logKind("move", kind);
        return kind == LOCAL_FOLDER ? resultcode::kNotSupported : resultcode::kInvalidArgument;
    }
    if (result != 0) {
        // The message joins the item's id with the destination folder's name, so the two parts do
        // not describe the same item.
        CLogAssist::WriteLog(fn("move"), __LINE__, kModule, loglevel::kError, result,
                             "move file/folder %lld:%s failed.", num(item.id), ansi(destFolder.name).c_str());
    }
    return result;
}

int32_t SyncFileSystemMgrImpl::copy(const Path& item, const Path& destFolder, bool autoRename, int32_t kind) {
    // Tested before the kind, so a missing id at either end is refused for the local kinds as
    // well.
    if (item.id == -1 || destFolder.id == -1) return resultcode::kInvalidArgument;
    int32_t result = resultcode::kInvalidArgument;
    if (auto file = makeFile(item, kind)) {
        result = file->copy(destFolder, autoRename);
    } else if (auto folder = makeFolder(item, kind)) {
        result = folder->copy(destFolder, autoRename);
    } else if (kind == LOCAL_FOLDER) {
        return resultcode::kNotSupported;  // local folders do not copy
    } else {
        logKind("copy", kind);
        return resultcode::kInvalidArgument;
    }
    if (result != 0) {
        CLogAssist::WriteLog(fn("copy"), __LINE__, kModule, loglevel::kError, result,
                             "copy file/folder %lld:%s failed.", num(item.id), ansi(destFolder.name).c_str());
    }
    return result;
}

int32_t SyncFileSystemMgrImpl::rename(const Path& item, const std::wstring& newName, int32_t kind) {
    if (item.id == -1 || newName.empty()) return resultcode::kInvalidArgument;
    // A local name is checked against the folder that holds the item: renaming "C:\docs\a.txt" to
    // "b.txt" checks "b.txt" under "C:\docs". The joined path is then dropped, and the object
    // receives only the new name.
    if (isLocalKind(kind)) {
        std::wstring joined;
        if (checkLocalName(parentOf(item.localPath), newName, joined) != 0) return resultcode::kInvalidName;
    } else if (checkRemoteName(newName) != 0) {
        return resultcode::kInvalidName;
    }
    int32_t result = resultcode::kInvalidArgument;
    if (auto file = makeFile(item, kind)) {
        result = file->rename(newName);
    } else if (auto folder = makeFolder(item, kind)) {
        result = folder->rename(newName);
    } else {
        logKind("rename", kind);
        return kind == LOCAL_FOLDER ? resultcode::kNotSupported : resultcode::kInvalidArgument;
    }
    if (result != 0) {
        CLogAssist::WriteLog(fn("rename"), __LINE__, kModule, loglevel::kError, result,
                             "rename file/folder %lld:%s failed.", num(item.id), ansi(newName).c_str());
    }
    return result;
}

// --- Reading --------------------------------------------------------------------------------

int32_t SyncFileSystemMgrImpl::getProperty(const Path& item, FILE_DIR_INFO& out, int32_t kind) {
    // What identifies an item depends on the kind: a local file needs its path, a remote one its
    // id. The folder kinds are not tested here and go to their object as they are.
    if (kind == LOCAL_FILE && item.localPath.empty()) return resultcode::kInvalidArgument;
    if (kind == REMOTE_FILE && item.id == -1) return resultcode::kInvalidArgument;
    int32_t result = resultcode::kInvalidArgument;
    if (auto file = makeFile(item, kind)) {
        result = file->getProperty(out, FIELD_ALL);
    } else if (auto folder = makeFolder(item, kind)) {
        result = folder->getProperty(out, FIELD_ALL);
    } else {
        logKind("getProperty", kind);
        return kind == LOCAL_FOLDER ? resultcode::kNotSupported : resultcode::kInvalidArgument;
    }
    if (result != 0) {
        CLogAssist::WriteLog(fn("getProperty"), __LINE__, kModule, loglevel::kError, result,
                             "get property of file/folder %lld:%s failed.", num(item.id),
                             ansi(item.name).c_str());
    }
    return result;
}

int32_t SyncFileSystemMgrImpl::isExist(const Path& item, int32_t kind) {
    if (item.id == -1) return resultcode::kInvalidArgument;
    if (auto file = makeFile(item, kind)) {
        // The object answers with a bool, which is turned into a code. For a local item, false
        // becomes kItemMissing; for a remote one it becomes the object's lastError, which must be
        // read from this same object after isExist has run. Nothing is logged, as a missing item
        // is an ordinary answer here.
        if (file->isExist()) return resultcode::kOk;
        return kind == LOCAL_FILE ? resultcode::kItemMissing : file->lastError;
    }
    if (auto folder = makeFolder(item, kind)) {
        if (folder->isExist()) return resultcode::kOk;
        return kind == LOCAL_FOLDER ? resultcode::kItemMissing : folder->lastError;
    }
    return kind == LOCAL_FOLDER ? resultcode::kNotSupported : resultcode::kInvalidArgument;
}

int32_t SyncFileSystemMgrImpl::listFolder(const Path& folder, std::list<FILE_DIR_INFO>& out, int32_t kind) {
    if (kind == LOCAL_FOLDER && folder.localPath.empty()) return resultcode::kInvalidArgument;
    if (kind == REMOTE_FOLDER && folder.id == -1) return resultcode::kInvalidArgument;
    // File kinds end here: they pass both tests above, get no folder object and are logged and
    // refused.
    std::shared_ptr<IFolder> object = makeFolder(folder, kind);
    if (!object) {
        logKind("listFolder", kind);
        return kind == LOCAL_FOLDER ? resultcode::kNotSupported : resultcode::kInvalidArgument;
    }
    const int32_t result = object->listFolder(out);
    if (result != 0) {
        CLogAssist::WriteLog(fn("listFolder"), __LINE__, kModule, loglevel::kError, result,
                             "list folder %lld:%s failed.", num(folder.id), ansi(folder.name).c_str());
    }
    return result;
}

// Takes no kind and works on a remote folder only. out and total are handed through to the REST
// object, so on failure their content is whatever that call left in them.
int32_t SyncFileSystemMgrImpl::listPage(const Path& folder, std::list<FILE_DIR_INFO>& out, const PageParam& page,
                                        int64_t& total) {
    if (folder.id == -1) return resultcode::kInvalidArgument;
    RestFolder object(folder, context);
    const int32_t result = object.listPage(out, page, total);
    if (result != 0) {
        CLogAssist::WriteLog(fn("listPage"), __LINE__, kModule, loglevel::kError, result,
                             "list folder %lld:%s failed.", num(folder.id), ansi(folder.name).c_str());
    }
    return result;
}

int32_t SyncFileSystemMgrImpl::listFileVersion(const Path& file, std::vector<FileVersionInfo>& out, int32_t kind) {
    if (file.id == -1) return resultcode::kInvalidArgument;
    // The kind is taken only to be tested: anything but REMOTE_FILE is logged and refused before a
    // request is made.
    if (kind != REMOTE_FILE) {
        logKind("listFileVersion", kind);
        return resultcode::kInvalidArgument;
    }
    RestFile object(file, context);
    const int32_t result = object.listFileVersion(out);
    if (result != 0) {
        CLogAssist::WriteLog(fn("listFileVersion"), __LINE__, kModule, loglevel::kError, result,
                             "list versions of file %lld:%s failed.", num(file.id), ansi(file.name).c_str());
    }
    return result;
}

// child serves twice, as the path of the object and as the argument of the look-up. It is not
// tested here, and a failure is logged with its parent id and name rather than its own id.
int32_t SyncFileSystemMgrImpl::getRemoteInfoByName(const Path& child, FILE_DIR_INFO& out) {
    RestFolder object(child, context);
    const int32_t result = object.getRemoteInfoByName(child, out);
    if (result != 0) {
        CLogAssist::WriteLog(fn("getRemoteInfoByName"), __LINE__, kModule, loglevel::kError, result,
                             "getRemoteInfoByName parent:%lld, name:%s failed.", num(child.parentId),
                             ansi(child.name).c_str());
    }
    return result;
}

// Also passes the item twice, to the object and to the call. name is the call's own output and is
// not reset here on failure.
int32_t SyncFileSystemMgrImpl::getNewName(const Path& item, std::wstring& name) {
    RestFolder object(item, context);
    const int32_t result = object.getNewName(item, name);
    if (result != 0) {
        CLogAssist::WriteLog(fn("getNewName"), __LINE__, kModule, loglevel::kError, result,
                             "getNewName parent:%lld, name:%s failed.", num(item.parentId),
                             ansi(item.name).c_str());
    }
    return result;
}

// Goes through RestFolder whether the item is a file or a folder, as there is no kind to tell them
// apart. Here the caller names the user; getOnLineEditUri asks for the session's own user instead.
int32_t SyncFileSystemMgrImpl::getFilePermissions(const Path& item, const int64_t& userId, File_Permissions& out) {
    RestFolder object(item, context);
    const int32_t result = object.getFilePermissions(item, userId, out);
    if (result != 0) {
        CLogAssist::WriteLog(fn("getFilePermissions"), __LINE__, kModule, loglevel::kError, result,
                             "getFilePermissions id:%lld, user_id:%lld failed.", num(item.id), num(userId));
    }
    return result;
}

// --- Online editing -------------------------------------------------------------------------

int32_t SyncFileSystemMgrImpl::getOnLineEditUri(const Path& file, int64_t, std::wstring& uri, const int32_t& mode,
                                                int64_t& sizeMax) {
    // Runs in three steps: fetch the server's extension lists and size limit, work out the user's
    // level for this file (-1 none, 0 view, 1 edit), then ask for the address if the level covers
    // the mode. kOk alone does not mean that uri was filled.
    RestFile object(file, context);
    std::wstring preview, edit;
    bool canEdit = false;
    const int32_t asked = object.getOnlineEditEnable(preview, edit, sizeMax, canEdit);
    // Returned without a log line, and before the stored lists are touched, so they keep their
    // earlier values.
    if (asked != 0) return asked;
    {
        // Both lists are replaced under one lock, so they always come from the same answer. The
        // braces release it before the rights request, which would otherwise hold up other calls.
        // The code below reads the local copies and so needs no lock.
        std::lock_guard<std::mutex> guard(typesMutex);
        previewTypes = preview;
        editTypes = edit;
    }
    // The rights are those of the session's own user, whoever the caller names: the server
    // stays the judge, this only spares a request that would be refused.
    int level = -1;
    const int64_t self = ownUserId();
    const size_t dot = file.name.find_last_of(L'.');
    // The test for a dot has to come before substr(dot), which would throw on npos. "plan.v2.docx"
    // is looked up as ".docx". The match is made against the preview list alone, so an extension
    // found only in the edit list leaves level at -1.
    if (!file.name.empty() && dot != std::wstring::npos && !(preview.empty() && edit.empty()) &&
        listsExtension(preview, file.name.substr(dot))) {
        int32_t bits = 0;
        bool known = true;
        // The owner gets the full set of rights without a request. The test for -1 keeps an
        // unknown user from passing as the owner of a file whose ownerId is -1 too.
        if (self != -1 && file.ownerId == self) {
            bits = FP_preview | FP_download | FP_upload | FP_editFile;
        } else {
            File_Permissions granted = static_cast<File_Permissions>(0);
            // With no known user the && stops before the request. In that case, or when the
            // request fails, known is false and level stays -1, so no address is asked for.
            known = self != -1 && object.getFilePermissions(file, self, granted) == 0;
            bits = granted;
        }
        if (known) {
            // Download and upload together count as editing even without FP_editFile. Download
            // alone gives level 0, and upload alone leaves -1.
            if ((bits & FP_editFile) || ((bits & FP_download) && (bits & FP_upload))) {
                level = 1;
            } else if (bits & (FP_preview | FP_download)) {
                level = 0;
            }
        }
    }
    // Too low a level is no error: mode 1 with level 0 returns kOk and leaves uri as the caller
    // passed it. The separate test for -1 matters when mode is negative, since the comparison
    // alone would then let a user without rights through.
    if (level == -1 || level < mode) return resultcode::kOk;
    return object.getOnLineEditUri(mode, file.ownerId, file.id, uri);
}

int32_t SyncFileSystemMgrImpl::getOnLineEditUrl(const Path& file, int32_t mode, int64_t currentUser,
                                                const std::string& userName, const std::string& refreshToken,
                                                std::wstring& reply, std::wstring& message) {
    // Makes no test of extension or rights, unlike getOnLineEditUri, and returns the code without
    // logging it. reply and message are filled by the call.
    RestFile object(file, context);
    std::string name = wstringToAnsi(file.name);
    // The call works on copies, so whatever it does to them does not reach the caller's strings.
    std::string user = userName;
    std::string token = refreshToken;
    // RestFile hands its two trailing ids over in swapped places: the REST client then gets the
    // file's id as the node and the owner once more after it.
    return object.getOnLineEditUrl(mode, currentUser, name, file.ownerId, file.ownerId, file.id, user, token, reply,
                                   message);
}

// --- Zip files on the server, download counts ----------------------------------------------

int32_t SyncFileSystemMgrImpl::listZipFileItem(const Path& folder, int64_t fileId, int64_t ownerId,
                                               std::string parentId, int32_t pageSize, int32_t offset,
                                               std::list<FILE_DIR_INFO>& out) {
    // The folder only supplies the object's path and the text of the log line; the zip file itself
    // is named by fileId and ownerId, which the log line does not show.
    RestFolder object(folder, context);
    const int32_t result = object.listZipFileItem(fileId, ownerId, parentId, pageSize, offset, out);
    if (result != 0) {
        CLogAssist::WriteLog(fn("listZipFileItem"), __LINE__, kModule, loglevel::kError, result,
                             "listZipFileItem parent:%lld, name:%s failed.", num(folder.parentId),
                             ansi(folder.name).c_str());
    }
    return result;
}

int32_t SyncFileSystemMgrImpl::unZipRemoteFile(const Path& folder, int64_t fileId, int64_t ownerId, int64_t parent,
                                               std::string password, std::string ids) {
    RestFolder object(folder, context);
    // password and ids go to the request only. The log line below names just the folder, and the
    // password has to stay out of it.
    const int32_t result = object.UnzipOnlineFile(fileId, ownerId, parent, password, ids);
    if (result != 0) {
        CLogAssist::WriteLog(fn("unZipRemoteFile"), __LINE__, kModule, loglevel::kError, result,
                             "UnZipFile parent:%lld, name:%s failed.", num(folder.parentId),
                             ansi(folder.name).c_str());
    }
    return result;
}

int32_t SyncFileSystemMgrImpl::getDownloadNumber(const Path& item, int64_t accountId, int64_t userId,
                                                 DownloadTimesInfo& out) {
    // The item reaches the request only through the object built from it; the call itself is given
    // the account and the user.
    RestFolder object(item, context);
    const int32_t result = object.getDownloadNumber(accountId, userId, out);
    if (result != 0) {
        CLogAssist::WriteLog(fn("getDownloadNumber"), __LINE__, kModule, loglevel::kError, result,
                             "getDownloadNumber id:%lld, user_id:%lld failed.", num(item.id), num(userId));
    }
    return result;
}

}  // namespace

// Gives null when the memory for the object cannot be had, so the result has to be tested. The
// caller owns it, and the context is stored without a test.
SyncFileSystemMgr* SyncFileSystemMgr::create(UserContext* context) {
    return new (std::nothrow) SyncFileSystemMgrImpl(context);
}
