/*
 * Sends folder operations to the server and keeps the cached record, info, in step with the
 * answers. An operation on this folder refuses unset ids (-1), borrows a client, sends its request
 * and logs a failure; where the reply carries a record, that record is then written over info.
 * create is what brings a new folder's id into info, and the operations on an existing folder
 * refuse to run without it. Listings instead convert the received records into entries for the
 * caller and leave info alone. Callers should go by the returned code first, because lastError is
 * not updated on every path.
 */
#include "common/resources/RestFolder.h"

#include <memory>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/resources/BorrowedClient.h"
#include "platform/text/Text.h"

namespace {

const char* const kModule = "RestFolder";
// Compared with what the client returns, so this is the client's negative code (-1409) and not the
// bare HTTP status.
constexpr int kNameTaken = resultcode::kHttpConflict;
constexpr int kNoSuchNode = resultcode::kHttpNotFound;
// Both the page size listFolder asks for and the step by which it moves the offset. The two must
// stay equal, or children would be skipped or listed twice.
constexpr int32_t kListLimit = 1000;

// Applied by create, rename, copy and move, the calls that can collide with an existing name.
// Every other code, 0 included, passes through unchanged.
int32_t mapNameTaken(int32_t code) { return code == kNameTaken ? resultcode::kNameExists : code; }

std::string fn(const char* operation) { return std::string("RestFolder::") + operation; }

// The REST client hands out records the caller deletes.
struct OwnedItems {
    // Owning raw pointers. The destructor frees them on every return path, also when a request
    // fails after some records have arrived, so each reply list needs exactly one holder.
    std::list<FileItem*> items;
    ~OwnedItems() {
        for (FileItem* item : items) delete item;
    }
};

}  // namespace

// Decoding the whole name at once gives the same text as decoding each piece between zeros and
// joining them with L'\0': a zero byte never continues a sequence, so the decoder starts afresh
// at each zero and turns it into L'\0'.
std::wstring serverNameToWide(const std::string& name) { return zplat::utf8ToWide(name.data(), name.size()); }

// Writes onto an existing record instead of returning a new one, so the same function can refresh
// info after an operation and fill a fresh entry of a listing.
void fileItemToFileDirInfo(FILE_DIR_INFO& target, const FileItem& item) {
    target.id = item.id;
    target.parent = item.parent;
    target.ownedBy = item.ownedBy;
    // The name is converted by its length, so "a", a zero byte and "b" give three wide characters.
    // The other text fields go through utf8ToWString, which ends at the first zero.
    target.name = serverNameToWide(item.name);
    target.type = item.type;
    target.size = item.size;
    target.modifiedAt = item.modifiedAt;
    target.createdAt = item.createdAt;
    target.versions = item.versions;
    target.objectId = utf8ToWString(item.objectId);
    target.menderName = utf8ToWString(item.menderName);
    target.fingerprint = item.fingerprint;
    target.modifiedBy = item.modifiedBy;
    target.extraType = utf8ToWString(item.extraType);
    target.fileLockedStatus = item.fileLockedStatus;
    target.status = item.status;
    target.author = item.author;
    target.setAuthor = item.setAuthor;
    target.secretLevelId = item.secretLevelId;
    target.expiredDate = item.expiredDate;
    target.expiredSecretLevelId = item.expiredSecretLevelId;
    target.permission = item.permission;
    // Clears as well as sets, because target may be info with bits left from an earlier reply.
    // With flags 0x9 and bit 0x8, on == false leaves 0x1, while on == true keeps 0x9.
    auto setFlag = [&target](int32_t bit, bool on) { target.flags = on ? (target.flags | bit) : (target.flags & ~bit); };
    setFlag(FILE_DIR_INFO::FLAG_ENCRYPT, item.isEncrypt);
    setFlag(FILE_DIR_INFO::FLAG_SHARELINK, item.isSharelink);
    setFlag(FILE_DIR_INFO::FLAG_SHARE, item.isShare);
    setFlag(FILE_DIR_INFO::FLAG_SYNC, item.isSync);
}

// The context is kept as a plain pointer and not deleted here, so it must outlive the folder: each
// operation borrows its client from it.
RestFolder::RestFolder(const Path& path, UserContext* owner) : IFolder(path), context(owner) {}

RestFolder::~RestFolder() = default;

// --- Life of the folder ---------------------------------------------------------------------

int32_t RestFolder::create(int32_t extraType, bool autoMerge) {
    // Needs the parent and the name but not info.id, which the server assigns. -1 marks an id that
    // is not set.
    if (ownerId == -1 || info.parent == -1 || info.name.empty()) return fail(resultcode::kInvalidArgument);
    BorrowedClient client(context, RestClient_Plain);
    if (!client) return fail(resultcode::kOutOfMemory);
    FileItem reply;
    const int32_t result = mapNameTaken(client->createFolder(ownerId, info.parent, wstringToUtf8(info.name), 0, 0,
                                                             extraType, autoMerge, extraId, reply));
    if (result != 0) {
        CLogAssist::WriteLog(fn("create"), __LINE__, kModule, loglevel::kError, result,
                             "create remote folder of %lld failed.", static_cast<long long>(info.parent));
        return fail(result);
    }
    // Brings the new folder's id into info. From here on remove, rename, listFolder and the others
    // pass their id checks on this same object.
    fileItemToFileDirInfo(info, reply);
    return resultcode::kOk;
}

// The plain form: extraType 0 and no merging.
int32_t RestFolder::create() { return create(0, false); }

// Leaves info as it was, id included, so isExist can still be asked about the same folder
// afterwards.
int32_t RestFolder::remove() {
    if (ownerId == -1 || info.id == -1) return fail(resultcode::kInvalidArgument);
    BorrowedClient client(context, RestClient_Plain);
    if (!client) return fail(resultcode::kOutOfMemory);
    const int32_t result = client->removeFile(ownerId, info.id, FILE_TYPE_DIR);
    if (result != 0) {
        CLogAssist::WriteLog(fn("remove"), __LINE__, kModule, loglevel::kError, result,
                             "remove remote folder of %lld failed.", static_cast<long long>(info.id));
        return fail(result);
    }
    return resultcode::kOk;
}

int32_t RestFolder::rename(const std::wstring& newName) {
    if (ownerId == -1 || info.id == -1 || newName.empty()) return fail(resultcode::kInvalidArgument);
    BorrowedClient client(context, RestClient_Plain);
    if (!client) return fail(resultcode::kOutOfMemory);
    FileItem reply;
    const int32_t result =
        mapNameTaken(client->renameFile(ownerId, info.id, wstringToUtf8(newName), FILE_TYPE_DIR, reply));
    if (result != 0) {
        CLogAssist::WriteLog(fn("rename"), __LINE__, kModule, loglevel::kError, result,
                             "rename remote folder of %lld to %s failed.", static_cast<long long>(info.id),
                             wstringToAnsi(newName).c_str());
        return fail(result);
    }
    fileItemToFileDirInfo(info, reply);
    // Must follow the conversion, which has just overwritten info.name with the reply's name. In
    // the other order the requested name would be lost.
    info.name = newName;
    return resultcode::kOk;
}

int32_t RestFolder::copy(const Path& destFolder, bool autoRename) {
    // The destination's owner is checked too, because the request carries it next to the source's
    // owner.
    if (ownerId == -1 || info.id == -1 || destFolder.id == -1 || destFolder.ownerId == -1) {
        return fail(resultcode::kInvalidArgument);
    }
    BorrowedClient client(context, RestClient_Plain);
    if (!client) return fail(resultcode::kOutOfMemory);
    FileItem reply;
    const int32_t result = mapNameTaken(
        client->copyFile(ownerId, info.id, destFolder.ownerId, destFolder.id, autoRename, FILE_TYPE_DIR, reply));
    if (result != 0) {
        CLogAssist::WriteLog(fn("copy"), __LINE__, kModule, loglevel::kError, result,
                             "copy remote folder of %lld to %lld failed.", static_cast<long long>(info.id),
                             static_cast<long long>(destFolder.id));
        return fail(result);
    }
    // From here info describes the copy and no longer the source: later calls on this object send
    // the copy's id.
    fileItemToFileDirInfo(info, reply);
    // Set after the conversion, so the requested destination stands whatever parent the reply
    // held.
    info.parent = destFolder.id;
    return resultcode::kOk;
}

int32_t RestFolder::move(const Path& destFolder, bool autoRename) {
    // No check of destFolder.ownerId, unlike copy: the move request carries only this folder's
    // owner and the destination's id.
    if (ownerId == -1 || info.id == -1 || destFolder.id == -1) return fail(resultcode::kInvalidArgument);
    BorrowedClient client(context, RestClient_Plain);
    if (!client) return fail(resultcode::kOutOfMemory);
    FileItem reply;
    const int32_t result =
        mapNameTaken(client->moveFile(ownerId, info.id, destFolder.id, autoRename, FILE_TYPE_DIR, reply));
    if (result != 0) {
        CLogAssist::WriteLog(fn("move"), __LINE__, kModule, loglevel::kError, result,
                             "move remote folder of %lld to %lld failed.", static_cast<long long>(info.id),
                             static_cast<long long>(destFolder.id));
        return fail(result);
    }
    // Takes over the name in the reply as well, which matters with autoRename, when the folder may
    // arrive under another name.
    fileItemToFileDirInfo(info, reply);
    info.parent = destFolder.id;
    return resultcode::kOk;
}

bool RestFolder::isExist() {
    if (ownerId == -1 || info.id == -1) {
        fail(resultcode::kInvalidArgument);
        return false;
    }
    BorrowedClient client(context, RestClient_Plain);
    if (!client) {
        fail(resultcode::kOutOfMemory);
        return false;
    }
    int32_t result = client->checkFileExist(ownerId, info.id, FILE_TYPE_DIR);
    // Translated before the log test below, so that a missing folder counts as an ordinary answer
    // and writes no error line.
    if (result == kNoSuchNode) result = resultcode::kItemMissing;
    if (result != 0 && result != resultcode::kItemMissing) {
        CLogAssist::WriteLog(fn("isExist"), __LINE__, kModule, loglevel::kError, result,
                             "check remote folder of %lld exist failed.", static_cast<long long>(info.id));
    }
    // Called for success as well, which resets lastError to 0. The bool alone cannot tell a
    // missing folder from a failed request, so a stale code here would mislead the caller.
    fail(result);
    return result == 0;
}

// --- Contents and properties ----------------------------------------------------------------

int32_t RestFolder::listFolder(std::list<FILE_DIR_INFO>& out) {
    // Cleared before the argument check, so that even a refused call hands back an empty list and
    // not the caller's old entries.
    out.clear();
    if (ownerId == -1 || info.id == -1) return fail(resultcode::kInvalidArgument);
    PageParam page;
    page.offset = 0;
    page.limit = kListLimit;
    int64_t total = 0;
    // Declared outside the loop: when a later page fails, the records of the earlier pages are
    // freed with it.
    OwnedItems received;
    do {
        // Borrowed anew for each page and given back at the end of each pass, so no client is held
        // across the whole listing.
        BorrowedClient client(context, RestClient_Plain);
        if (!client) return resultcode::kOutOfMemory;
        const int32_t result = client->listPage(ownerId, info.id, page, total, received.items);
        if (result != 0) {
            CLogAssist::WriteLog(fn("listFolder"), __LINE__, kModule, loglevel::kError, result,
                                 "list remote folder of %lld failed.", static_cast<long long>(info.id));
            return result;
        }
        // With a total of 2500 the requests start at 0, 1000 and 2000, and 3000 ends the loop. The
        // test comes after the body because total is known only from a reply; an empty folder
        // therefore costs one request.
        page.offset += kListLimit;
    } while (page.offset < total);
    // Conversion waits until the last page has arrived, so a failure midway never hands the caller
    // part of the children.
    for (const FileItem* item : received.items) {
        FILE_DIR_INFO entry;
        fileItemToFileDirInfo(entry, *item);
        out.push_back(std::move(entry));
    }
    return resultcode::kOk;
}

int32_t RestFolder::getProperty(FILE_DIR_INFO& out, const int32_t& mask) {
    if (ownerId == -1 || info.id == -1) return fail(resultcode::kInvalidArgument);
    BorrowedClient client(context, RestClient_Plain);
    if (!client) return fail(resultcode::kOutOfMemory);
    FileItem reply;
    const int32_t result = client->getFileInfo(ownerId, info.id, FILE_TYPE_DIR, reply);
    if (result != 0) {
        CLogAssist::WriteLog(fn("getProperty"), __LINE__, kModule, loglevel::kError, result,
                             "get remote folder info of %lld failed.", static_cast<long long>(info.id));
        return fail(result);
    }
    // Refreshes the whole cache first; mask plays a part only in what getInfo then hands out. A
    // failed request returns before this and leaves both info and out untouched.
    fileItemToFileDirInfo(info, reply);
    out = getInfo(mask);
    return resultcode::kOk;
}

// The caller moves page.offset itself and may gather several pages in one list, since nothing is
// cleared here.
int32_t RestFolder::listPage(std::list<FILE_DIR_INFO>& out, const PageParam& page, int64_t& total) {
    if (ownerId == -1 || info.id == -1) return fail(resultcode::kInvalidArgument);
    BorrowedClient client(context, RestClient_Plain);
    if (!client) return resultcode::kOutOfMemory;
    OwnedItems received;
    const int32_t result = client->listPage(ownerId, info.id, page, total, received.items);
    if (result != 0) {
        CLogAssist::WriteLog(fn("listPage"), __LINE__, kModule, loglevel::kError, result,
                             "list page of %lld failed.", static_cast<long long>(info.id));
        return result;
    }
    // Reached only after a successful request, so a failed page leaves the entries already in out
    // as they were.
    for (const FileItem* item : received.items) {
        FILE_DIR_INFO entry;
        fileItemToFileDirInfo(entry, *item);
        out.push_back(std::move(entry));
    }
    return resultcode::kOk;
}

// Works from child alone: the ids of this folder play no part, and failures are returned without
// touching lastError.
int32_t RestFolder::getRemoteInfoByName(const Path& child, FILE_DIR_INFO& out) {
    if (child.parentId == -1 || child.name.empty()) return resultcode::kInvalidArgument;
    BorrowedClient client(context, RestClient_Plain);
    if (!client) return resultcode::kOutOfMemory;
    OwnedItems received;
    const int32_t result =
        client->getFileInfoByParentAndName(child.ownerId, child.parentId, wstringToUtf8(child.name), received.items);
    if (result != 0) {
        CLogAssist::WriteLog(fn("getRemoteInfoByName"), __LINE__, kModule, loglevel::kError, result,
                             "failed to find the same name as %s in %lld failed.",
                             wstringToAnsi(child.name).c_str(), static_cast<long long>(child.parentId));
        return result;
    }
    for (const FileItem* item : received.items) {
        // The request names no type, so the reply can hold a record of another type under the same
        // name. Such records are passed over and the first one of the wanted type is taken.
        if (item->type == child.type) {
            fileItemToFileDirInfo(out, *item);
            return resultcode::kOk;
        }
    }
    // An empty reply too: a caller must be able to tell a missing name from a found one.
    return resultcode::kNameExists;
}

// name is both input and output: it enters as the wanted name and is rewritten in place until the
// server reports one that is free.
int32_t RestFolder::getNewName(const Path& item, std::wstring& name) {
    if (item.parentId == -1) return fail(resultcode::kInvalidArgument);
    // If "Docs" and "Docs(2)" are taken, the loop asks for "Docs", "Docs(2)" and "Docs(3)" and
    // returns with the last one in name. There is no upper bound on the tries.
    for (int64_t n = 2;; ++n) {
        int32_t result = 0;
        {
            // The inner scope gives the client back before the next candidate is built.
            BorrowedClient client(context, RestClient_Plain);
            if (!client) return resultcode::kOutOfMemory;
            result = client->checkExistByParentAndName(item.ownerId, item.parentId, wstringToUtf8(name));
        }
        // Here "not found" is the success case: no child holds the name. A result of 0 means it is
        // taken and the search goes on.
        if (result == kNoSuchNode) return resultcode::kOk;
        // Cutting at the last "(" replaces the previous number instead of stacking them, giving
        // "Docs(3)" and not "Docs(2)(3)". A bracket belonging to the wanted name goes too:
        // "Plan(old)" becomes "Plan(2)".
        const size_t open = name.find_last_of(L'(');
        if (open != std::wstring::npos) name.erase(open);
        name += L"(" + std::to_wstring(n) + L")";
        if (result != 0) {
            CLogAssist::WriteLog(fn("getNewName"), __LINE__, kModule, loglevel::kError, result,
                                 "check the name %s in %lld failed.", wstringToAnsi(name).c_str(),
                                 static_cast<long long>(item.parentId));
            return result;
        }
    }
}

// Asks about item, which need not be this folder. All three ids must be set, and failures are kept
// in lastError.
int32_t RestFolder::getFilePermissions(const Path& item, const int64_t& userId, File_Permissions& out) {
    if (item.ownerId == -1 || item.id == -1 || userId == -1) return fail(resultcode::kInvalidArgument);
    BorrowedClient client(context, RestClient_Plain);
    if (!client) return fail(resultcode::kOutOfMemory);
    const int32_t result = client->getFilePermissions(item.ownerId, item.id, userId, out);
    if (result != 0) {
        CLogAssist::WriteLog(fn("getFilePermissions"), __LINE__, kModule, loglevel::kError, result,
                             "get remote folder info of %lld failed.", static_cast<long long>(item.id));
        return fail(result);
    }
    return resultcode::kOk;
}

// --- Zip files and counters -----------------------------------------------------------------

int32_t RestFolder::listZipFileItem(int64_t fileId, int64_t owner, std::string parentId, int32_t pageSize,
                                    int32_t offset, std::list<FILE_DIR_INFO>& out) {
    BorrowedClient client(context, RestClient_Plain);
    if (!client) return resultcode::kOutOfMemory;
    // The client fills out with finished entries, so no record conversion follows. The ids are
    // passed on unchecked, and a failure is logged and returned but not stored in lastError.
    const int32_t result = client->getZipFileInnerInfo(fileId, owner, parentId, pageSize, offset, out);
    if (result != 0) {
        CLogAssist::WriteLog(fn("listZipFileItem"), __LINE__, kModule, loglevel::kError, result,
                             "list the entries of zip file %lld failed.", static_cast<long long>(fileId));
    }
    return result;
}

int32_t RestFolder::UnzipOnlineFile(int64_t fileId, int64_t owner, int64_t parent, std::string password,
                                    std::string ids) {
    BorrowedClient client(context, RestClient_Plain);
    if (!client) return resultcode::kOutOfMemory;
    const int32_t result = client->unZipFile(fileId, owner, parent, password, ids);
    // The log line names only the file id. The password must stay out of it.
    if (result != 0) {
        CLogAssist::WriteLog(fn("UnzipOnlineFile"), __LINE__, kModule, loglevel::kError, result,
                             "UnzipOnlineFile of %lld failed.", static_cast<long long>(fileId));
    }
    return result;
}

int32_t RestFolder::getDownloadNumber(int64_t accountId, int64_t userId, DownloadTimesInfo& out) {
    BorrowedClient client(context, RestClient_Plain);
    if (!client) return resultcode::kOutOfMemory;
    // The code goes straight back to the caller, with neither a log line nor a change to
    // lastError.
    return client->getDownloadNumber(accountId, userId, out);
}
