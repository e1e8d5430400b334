/*
 * Performs the operations on one server file, from naming, moving and reading to the steps of an
 * upload. A typical operation rejects unset ids, borrows a client, makes its REST call, and on
 * failure logs the code and stores it as the last error. An upload starts with preUpload, which
 * obtains the file id and the upload address; the content then goes out whole or in parts, and
 * parts are closed by completeUploadPart. Threads may share the upload address, so it and the last
 * error are guarded by one mutex.
 */
#include "common/resources/RestFile.h"

#include <utility>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/resources/BorrowedClient.h"
#include "common/resources/RestFolder.h"

namespace {

const char* const kModule = "RestFile";
constexpr int kNameTaken = resultcode::kHttpConflict;
constexpr int kNoSuchNode = resultcode::kHttpNotFound;
// The server's "forbidden" reply is read as an expired upload address only by getUploadParts and
// completeUploadPart; elsewhere it is passed on as an ordinary failure.
constexpr int kAddressExpired = resultcode::kHttpForbidden;
constexpr int kContentHeld = resultcode::kContentOnServer;

// Used on calls where a conflict means that the name is taken, so callers see the same code as for
// other resource objects. Other codes, 0 included, pass through unchanged.
int32_t mapNameTaken(int32_t code) { return code == kNameTaken ? resultcode::kNameExists : code; }
int32_t mapMissing(int32_t code) { return code == kNoSuchNode ? resultcode::kItemMissing : code; }

std::string fn(const char* operation) { return std::string("RestFile::") + operation; }

}  // namespace

// The content times start at -1 and are replaced when getProperty succeeds; preUpload sends
// whatever they hold at that moment.
RestFile::RestFile(const Path& path, UserContext* owner)
    : IFile(path), contentCreatedAt(-1), contentModifiedAt(-1), context(owner) {}

RestFile::~RestFile() = default;

// Stores the code and returns it, so that callers can write "return fail(code)". It takes
// urlMutex, which is not recursive, and therefore must not be called while that mutex is held.
// Operations that succeed mostly leave the old value in place, so the last error is meaningful
// only after a failure, or after isExist and preUpload, which also store 0.
int32_t RestFile::fail(int32_t code) {
    std::lock_guard<std::mutex> guard(urlMutex);
    lastError = code;
    return code;
}

// Overwrites the cached info with a server reply. The content times of the item are not taken over
// here; getProperty copies them itself.
void RestFile::setInfoFromFileItem(const FileItem& item) {
    info.id = item.id;
    info.parent = item.parent;
    info.type = item.type;
    info.size = item.size;
    info.createdAt = item.createdAt;
    info.modifiedAt = item.modifiedAt;
    info.versions = item.versions;
    info.modifiedBy = item.modifiedBy;
    info.ownedBy = item.ownedBy;
    info.name = serverNameToWide(item.name);
    info.objectId = utf8ToWString(item.objectId);
    info.fingerprint = item.fingerprint;
    // Sets or clears one bit and leaves the others alone, so flags outside the four below survive
    // a refresh. With flags 6 and bit 4, "off" gives 2 and "on" keeps 6.
    auto setFlag = [this](int32_t bit, bool on) { info.flags = on ? (info.flags | bit) : (info.flags & ~bit); };
    setFlag(FILE_DIR_INFO::FLAG_ENCRYPT, item.isEncrypt);
    setFlag(FILE_DIR_INFO::FLAG_SHARELINK, item.isSharelink);
    setFlag(FILE_DIR_INFO::FLAG_SHARE, item.isShare);
    setFlag(FILE_DIR_INFO::FLAG_SYNC, item.isSync);
}

// --- Names and places -----------------------------------------------------------------------

int32_t RestFile::remove() {
    // An id of -1 means not set. The test comes before borrowing, so a request that could not name
    // its file costs no client.
    if (ownerId == -1 || info.id == -1) return fail(resultcode::kInvalidArgument);
    BorrowedClient client(context, RestClient_Plain);
    if (!client) return fail(resultcode::kOutOfMemory);
    const int32_t result = client->removeFile(ownerId, info.id, FILE_TYPE_FILE);
    if (result != 0) {
        CLogAssist::WriteLog(fn("remove"), __LINE__, kModule, loglevel::kError, result,
                             "remove remote file of %lld failed.", static_cast<long long>(info.id));
        return fail(result);
    }
    return resultcode::kOk;
}

int32_t RestFile::rename(const std::wstring& newName) {
    if (ownerId == -1 || info.id == -1 || newName.empty()) return fail(resultcode::kInvalidArgument);
    BorrowedClient client(context, RestClient_Plain);
    if (!client) return fail(resultcode::kOutOfMemory);
    FileItem item;
    const int32_t result = mapNameTaken(client->renameFile(ownerId, info.id, wstringToUtf8(newName), FILE_TYPE_FILE, item));
    if (result != 0) {
        CLogAssist::WriteLog(fn("rename"), __LINE__, kModule, loglevel::kError, result,
                             "rename remote file: %lld to %s failed.", static_cast<long long>(info.id),
                             wstringToAnsi(newName).c_str());
        return fail(result);
    }
    // Changed only after the server agreed, so a failed rename leaves the cached name as it was.
    info.name = newName;
    return resultcode::kOk;
}

int32_t RestFile::copy(const Path& destFolder, bool autoRename) {
    // The destination needs an owner too, because a copy may go from one owner's space to
    // another's and both owners are sent.
    if (ownerId == -1 || info.id == -1 || destFolder.id == -1 || destFolder.ownerId == -1) {
        return fail(resultcode::kInvalidArgument);
    }
    BorrowedClient client(context, RestClient_Plain);
    if (!client) return fail(resultcode::kOutOfMemory);
    FileItem item;
    const int32_t result = mapNameTaken(
        client->copyFile(ownerId, info.id, destFolder.ownerId, destFolder.id, autoRename, FILE_TYPE_FILE, item));
    if (result != 0) {
        CLogAssist::WriteLog(fn("copy"), __LINE__, kModule, loglevel::kError, result,
                             "copy remote file %lld to %lld failed.", static_cast<long long>(info.id),
                             static_cast<long long>(destFolder.id));
        return fail(result);
    }
    info.parent = destFolder.id;
    return resultcode::kOk;
}

// Unlike copy, the request carries only this file's owner, so destFolder.ownerId is neither
// checked nor used.
int32_t RestFile::move(const Path& destFolder, bool autoRename) {
    if (ownerId == -1 || info.id == -1 || destFolder.id == -1) return fail(resultcode::kInvalidArgument);
    BorrowedClient client(context, RestClient_Plain);
    if (!client) return fail(resultcode::kOutOfMemory);
    FileItem item;
    const int32_t result =
        mapNameTaken(client->moveFile(ownerId, info.id, destFolder.id, autoRename, FILE_TYPE_FILE, item));
    if (result != 0) {
        CLogAssist::WriteLog(fn("move"), __LINE__, kModule, loglevel::kError, result,
                             "move remote file %lld to %lld failed.", static_cast<long long>(info.id),
                             static_cast<long long>(destFolder.id));
        return fail(result);
    }
    info.parent = destFolder.id;
    return resultcode::kOk;
}

// False can mean either "missing" or "could not be checked". The last error tells them apart:
// kItemMissing for the first, another code for the second.
bool RestFile::isExist() {
    if (ownerId == -1 || info.id == -1) {
        fail(resultcode::kInvalidArgument);
        return false;
    }
    BorrowedClient client(context, RestClient_Plain);
    if (!client) {
        fail(resultcode::kOutOfMemory);
        return false;
    }
    const int32_t result = mapMissing(client->checkFileExist(ownerId, info.id, FILE_TYPE_FILE));
    // A missing file is a regular answer to this question and is not logged as an error.
    if (result != 0 && result != resultcode::kItemMissing) {
        CLogAssist::WriteLog(fn("isExist"), __LINE__, kModule, loglevel::kError, result,
                             "check exist remote file of %lld failed.", static_cast<long long>(info.id));
    }
    // Called for success as well, so that a stored 0 replaces the code of an earlier failure.
    fail(result);
    return result == 0;
}

// --- Content --------------------------------------------------------------------------------

int32_t RestFile::read(const int64_t& offset, uint32_t length, uint8_t* buffer) {
    if (buffer == nullptr || length == 0) return fail(resultcode::kInvalidArgument);
    BorrowedClient client(context, RestClient_Download);
    if (!client) return fail(resultcode::kOutOfMemory);
    std::string url;
    int32_t result = client->getDownloadUrl(ownerId, info.id, url);
    if (result != 0) {
        CLogAssist::WriteLog(fn("read"), __LINE__, kModule, loglevel::kError, result,
                             "get download url of remote file of %lld failed.",
                             static_cast<long long>(info.id));
        return fail(result);
    }
    // Goes in as the wanted length and comes back as the bytes received. If 4096 were asked for
    // and 1000 came with result 0, the comparison below would turn that into -2018.
    int64_t arrived = length;
    result = client->downloadFile(url, buffer, arrived, offset);
    // Only the whole range is a read: a short reply is the REST client's -2018, and a success
    // that somehow brought fewer bytes is refused the same way rather than passed off as whole.
    if (result == 0 && arrived != static_cast<int64_t>(length)) result = -2018;
    if (result != 0) {
        CLogAssist::WriteLog(fn("read"), __LINE__, kModule, loglevel::kError, result,
                             "read remote file of %lld failed.", static_cast<long long>(info.id));
        return fail(result);
    }
    return static_cast<int32_t>(length);
}

// Streams a range to the write callback instead of filling a buffer. callbackData is required even
// if the callback would not need it, and a length of 0 or less is refused before anything is sent.
int32_t RestFile::download(ReplyWriteFunction write, void* callbackData, int64_t offset, int64_t length,
                           TransferProgressFunction abort, CQorvTask* task) {
    if (length <= 0 || callbackData == nullptr) return fail(resultcode::kInvalidArgument);
    std::string url;
    {
        // Lives in its own block so that the plain client is handed back before the download
        // client is borrowed; the long transfer then holds one client, not two.
        BorrowedClient client(context, RestClient_Plain);
        if (!client) return fail(resultcode::kOutOfMemory);
        const int32_t result = client->getDownloadUrl(ownerId, info.id, url);
        if (result != 0) {
            CLogAssist::WriteLog(fn("download"), __LINE__, kModule, loglevel::kError, result,
                                 "get download url of remote file of %lld failed.",
                                 static_cast<long long>(info.id));
            return fail(result);
        }
    }
    BorrowedClient client(context, RestClient_Download);
    if (!client) return fail(resultcode::kOutOfMemory);
    const int32_t result = client->downloadFile(url, offset, length, write, callbackData, abort, task);
    if (result != 0) {
        CLogAssist::WriteLog(fn("download"), __LINE__, kModule, loglevel::kError, result,
                             "read remote file of %lld failed.", static_cast<long long>(info.id));
        return fail(result);
    }
    return resultcode::kOk;
}

// --- Properties -----------------------------------------------------------------------------

int32_t RestFile::getProperty(FILE_DIR_INFO& out, const int32_t& mask) {
    if (ownerId == -1 || info.id == -1) return fail(resultcode::kInvalidArgument);
    BorrowedClient client(context, RestClient_Plain);
    if (!client) return fail(resultcode::kOutOfMemory);
    FileItem item;
    const int32_t result = mapMissing(client->getFileInfo(ownerId, info.id, FILE_TYPE_FILE, item));
    if (result != 0) {
        CLogAssist::WriteLog(fn("getProperty"), __LINE__, kModule, loglevel::kError, result,
                             "get information of remote file of %lld failed.",
                             static_cast<long long>(info.id));
        return fail(result);
    }
    setInfoFromFileItem(item);
    out = getInfo(mask);
    // Kept apart from info, whose times are those of the server's node; getContentProperty and
    // preUpload read them from here.
    contentCreatedAt = item.contentCreatedAt;
    contentModifiedAt = item.contentModifiedAt;
    return resultcode::kOk;
}

// Depends on getProperty having just stored the content times. A failure is returned directly,
// because getProperty has already logged and recorded it.
int32_t RestFile::getContentProperty(FILE_DIR_INFO& out, const int32_t& mask) {
    const int32_t result = getProperty(out, mask);
    if (result != 0) return result;
    // Replaces the node's times in the caller's copy only, and does so whatever mask says; the
    // cached info keeps the server's times.
    out.createdAt = contentCreatedAt;
    out.modifiedAt = contentModifiedAt;
    return resultcode::kOk;
}

// Collects the pages first and converts them after the last one, so a failure on a later page
// leaves out untouched. The versions are added behind whatever out already holds.
int32_t RestFile::listFileVersion(std::vector<FileVersionInfo>& out) {
    if (ownerId == -1 || info.id == -1) return fail(resultcode::kInvalidArgument);
    PageParam page;
    int64_t next = 0;
    std::vector<FileVersionItem> items;
    int32_t result = 0;
    do {
        // The call writes the start of the following page into next, and 0 ends the loop: if the
        // first request leaves 100 there, the second starts at 100.
        page.offset = next;
        // Lasts for one page and is returned before the next page is requested.
        BorrowedClient client(context, RestClient_Plain);
        if (!client) return fail(resultcode::kOutOfMemory);
        result = client->listFileVersion(ownerId, info.id, page, next, items);
        if (result != 0) {
            CLogAssist::WriteLog(fn("listFileVersion"), __LINE__, kModule, loglevel::kError, result,
                                 "list versions of remote file of %lld failed.",
                                 static_cast<long long>(info.id));
            return fail(result);
        }
    } while (next != 0);
    for (const FileVersionItem& item : items) {
        FileVersionInfo v;
        v.id = item.id;
        v.parent = item.parent;
        v.name = utf8ToWString(item.name);
        v.type = item.type;
        v.ownedBy = item.ownedBy;
        v.size = item.size;
        v.status = item.status;
        v.modifiedAt = item.modifiedAt;
        v.createdAt = item.createdAt;
        v.createdBy = item.createdBy;
        v.modifiedBy = item.modifiedBy;
        v.objectId = utf8ToWString(item.objectId);
        v.fingerprint = item.fingerprint;
        v.contentCreatedAt = item.contentCreatedAt;
        v.contentModifiedAt = item.contentModifiedAt;
        v.createdByName = utf8ToWString(item.createdByName);
        v.version = utf8ToWString(item.version);
        out.push_back(std::move(v));
    }
    return result;
}

// Asks about the node passed in, not about this object's own file; the object supplies only the
// context and the place for the last error.
int32_t RestFile::getFilePermissions(const Path& node, const int64_t& userId, File_Permissions& out) {
    if (node.ownerId == -1 || node.id == -1 || userId == -1) return fail(resultcode::kInvalidArgument);
    BorrowedClient client(context, RestClient_Plain);
    if (!client) return fail(resultcode::kOutOfMemory);
    const int32_t result = client->getFilePermissions(node.ownerId, node.id, userId, out);
    if (result != 0) {
        CLogAssist::WriteLog(fn("getFilePermissions"), __LINE__, kModule, loglevel::kError, result,
                             "get permissions of remote file of %lld failed.",
                             static_cast<long long>(node.id));
        return fail(result);
    }
    return resultcode::kOk;
}

// --- Upload steps ---------------------------------------------------------------------------

void RestFile::setUploadUrl(std::wstring url) {
    std::lock_guard<std::mutex> guard(urlMutex);
    uploadUrl = std::move(url);
}

// Returns a copy, so a transfer can run for a long time on its address without holding the lock.
// Another thread may renew the address meanwhile, and the copy then still shows which one was
// used.
std::wstring RestFile::getUploadUrl() {
    std::lock_guard<std::mutex> guard(urlMutex);
    return uploadUrl;
}

// Announces the file to the server and must succeed before the other upload steps, which need the
// address it stores. Parent, owner, name and fingerprint have to be set first.
int32_t RestFile::preUpload() {
    // Only SHA1 and MD5 with a non-empty value are accepted; a missing fingerprint ends the step
    // before a request is made.
    const bool fingerprintUsable =
        (info.fingerprint.algorithm == Fingerprint::SHA1 || info.fingerprint.algorithm == Fingerprint::MD5) &&
        !info.fingerprint.fingerprint.empty();
    if (info.parent == -1 || ownerId == -1 || info.name.empty() || !fingerprintUsable) {
        return fail(resultcode::kInvalidArgument);
    }
    FileItem request;
    request.id = info.id;
    request.type = FILE_TYPE_FILE;
    request.name = wstringToUtf8(info.name);
    request.parent = info.parent;
    request.ownedBy = ownerId;
    request.size = info.size;
    request.fingerprint = info.fingerprint;
    request.contentCreatedAt = contentCreatedAt;
    request.contentModifiedAt = contentModifiedAt;
    BorrowedClient client(context, RestClient_Upload);
    if (!client) return fail(resultcode::kOutOfMemory);
    FileItem existing;
    UploadInfo upload;
    int32_t result = client->preUpload(request, existing, upload, std::string());
    // The server already has this content, so there is nothing to send. The call returns kOk with
    // kContentHeld as the last error, and a caller has to look at that error before uploading,
    // since no new address is stored on this path.
    if (result == kContentHeld) {
        setInfoFromFileItem(existing);
        fail(kContentHeld);
        return resultcode::kOk;
    }
    // Comes after the test above, which needs the code as the server gave it.
    result = mapNameTaken(result);
    if (result != 0) {
        CLogAssist::WriteLog(fn("preUpload"), __LINE__, kModule, loglevel::kError, result,
                             "preUpload remote file of %s failed.", wstringToAnsi(info.name).c_str());
        return fail(result);
    }
    setUploadUrl(utf8ToWString(upload.uploadUrl));
    // The server's id is taken over at once because refreshUploadURL names the file by it.
    info.id = upload.fileId;
    // Clears the last error, so that a kContentHeld or failure from an earlier call is not
    // mistaken for the outcome of this one.
    fail(0);
    return resultcode::kOk;
}

// Sends the whole content in one request, with the body drawn from the read callback. An expired
// address is not renewed here; the code goes back to the caller, who decides about a repeat.
int32_t RestFile::totalUpload(BodyReadFunction read, void* callbackData, int64_t size, TransferProgressFunction abort,
                              CQorvTask* task, std::wstring* sentTo) {
    const std::wstring url = getUploadUrl();
    // Filled before the checks, so the caller learns the address that was used even when the
    // upload fails. It can be empty if preUpload has not stored one.
    if (sentTo != nullptr) *sentTo = url;
    if (url.empty() || callbackData == nullptr) return fail(resultcode::kInvalidArgument);
    BorrowedClient client(context, RestClient_Upload);
    if (!client) return fail(resultcode::kOutOfMemory);
    const int32_t result = client->totalUpload(wstringToUtf8(url), size, read, callbackData, abort, task);
    if (result != 0) {
        CLogAssist::WriteLog(fn("totalUpload"), __LINE__, kModule, loglevel::kError, result,
                             "total upload remote file of %lld failed.", static_cast<long long>(info.id));
        return fail(result);
    }
    return resultcode::kOk;
}

int32_t RestFile::uploadPart(BodyReadFunction read, void* callbackData, int32_t partIndex, int64_t size,
                             TransferProgressFunction abort, CQorvTask* task, std::wstring* sentTo) {
    const std::wstring url = getUploadUrl();
    if (sentTo != nullptr) *sentTo = url;
    // A part must have content, whereas totalUpload does not check the size and so lets an empty
    // file through.
    if (url.empty() || callbackData == nullptr || size <= 0) return fail(resultcode::kInvalidArgument);
    BorrowedClient client(context, RestClient_Upload);
    if (!client) return fail(resultcode::kOutOfMemory);
    // Callers count parts from 0 and the request counts from 1: index 0 is sent as part 1, index 4
    // as part 5.
    const int32_t result =
        client->partUpload(wstringToUtf8(url), partIndex + 1, size, read, callbackData, abort, task);
    if (result != 0) {
        CLogAssist::WriteLog(fn("uploadPart"), __LINE__, kModule, loglevel::kError, result,
                             "part upload remote file of %lld failed.", static_cast<long long>(info.id));
        return fail(result);
    }
    return resultcode::kOk;
}

// Asks which parts the server holds, with at most two tries: the second follows only when the
// first met an expired address and the renewal worked.
int32_t RestFile::getUploadParts(std::vector<PartInfo>& out) {
    for (int attempt = 0;; ++attempt) {
        const std::wstring url = getUploadUrl();
        if (url.empty()) return fail(resultcode::kInvalidArgument);
        // Filled locally and moved out on success, so a failed or repeated try leaves the caller's
        // list alone.
        std::vector<PartInfo> parts;
        int32_t result = 0;
        {
            // The block ends the loan before refreshUploadURL borrows a client of its own.
            BorrowedClient client(context, RestClient_Plain);
            if (!client) return fail(resultcode::kOutOfMemory);
            result = client->getUploadPart(wstringToUtf8(url), parts);
        }
        if (result == 0) {
            out = std::move(parts);
            return resultcode::kOk;
        }
        if (result == kAddressExpired && attempt == 0) {
            // Passes the address that was refused, not the current one, so the renewal can see
            // whether another thread has already replaced it.
            const int32_t refreshed = refreshUploadURL(url);
            if (refreshed != 0) {
                CLogAssist::WriteLog(fn("getUploadParts"), __LINE__, kModule, loglevel::kError, refreshed,
                                     "refresh upload url of remote file %lld failed.",
                                     static_cast<long long>(info.id));
                return fail(refreshed);
            }
            // The next pass reads the address again and so picks up the renewed one. A second
            // refusal finds attempt at 1 and is returned as a failure.
            continue;
        }
        CLogAssist::WriteLog(fn("getUploadParts"), __LINE__, kModule, loglevel::kError, result,
                             "get remote file of %lld upload partial id failed.",
                             static_cast<long long>(info.id));
        return fail(result);
    }
}

// Closes a multipart upload by naming its parts; an empty list is refused. An expired address is
// renewed once and the request repeated, in the same way as in getUploadParts.
int32_t RestFile::completeUploadPart(const std::list<int32_t>& partIds) {
    for (int attempt = 0;; ++attempt) {
        const std::wstring url = getUploadUrl();
        if (url.empty() || partIds.empty()) return fail(resultcode::kInvalidArgument);
        int32_t result = 0;
        {
            BorrowedClient client(context, RestClient_Plain);
            if (!client) return fail(resultcode::kOutOfMemory);
            result = client->partUploadComplete(wstringToUtf8(url), std::list<int>(partIds.begin(), partIds.end()));
        }
        if (result == 0) return resultcode::kOk;
        // Limited to the first attempt, otherwise a server that keeps refusing would hold the
        // thread in this loop.
        if (result == kAddressExpired && attempt == 0) {
            const int32_t refreshed = refreshUploadURL(url);
            if (refreshed != 0) {
                CLogAssist::WriteLog(fn("completeUploadPart"), __LINE__, kModule, loglevel::kError, refreshed,
                                     "refresh upload url of remote file %lld failed.",
                                     static_cast<long long>(info.id));
                return fail(refreshed);
            }
            continue;
        }
        CLogAssist::WriteLog(fn("completeUploadPart"), __LINE__, kModule, loglevel::kError, result,
                             "complete upload remote file of %lld failed.", static_cast<long long>(info.id));
        return fail(result);
    }
}

// The empty string switches off the comparison with the current address, so this form requests a
// new one whenever the ids and an old address are present.
int32_t RestFile::refreshUploadURL() { return refreshUploadURL(std::wstring()); }

// Renews the address once for all threads that met the same expired one. Say two threads used U1:
// the first gets the lock and stores U2, the second then finds U1 differs from U2 and returns kOk
// without a request, ready to retry with U2.
int32_t RestFile::refreshUploadURL(const std::wstring& expired) {
    // Held across the REST call, so other threads wait here, in getUploadUrl and in fail until the
    // renewal is over. The code below writes lastError directly because fail would lock the same
    // mutex again.
    std::lock_guard<std::mutex> guard(urlMutex);
    if (ownerId == -1 || info.id == -1 || uploadUrl.empty()) {
        lastError = resultcode::kInvalidArgument;
        return resultcode::kInvalidArgument;
    }
    // Another thread renewed the address while this one waited: the new one is still fresh.
    if (!expired.empty() && expired != uploadUrl) return resultcode::kOk;
    BorrowedClient client(context, RestClient_Plain);
    if (!client) {
        lastError = resultcode::kOutOfMemory;
        return resultcode::kOutOfMemory;
    }
    std::string fresh;
    const int32_t result = client->refreshUploadURL(ownerId, info.id, wstringToUtf8(uploadUrl), fresh);
    if (result != 0 || fresh.empty()) {
        // A success without an address is of no use to the caller and is reported as -1; the old
        // address stays in place.
        const int32_t code = result != 0 ? result : -1;
        CLogAssist::WriteLog(fn("refreshUploadURL"), __LINE__, kModule, loglevel::kError, code,
                             "refresh upload url of %lld failed.", static_cast<long long>(info.id));
        lastError = code;
        return code;
    }
    uploadUrl = utf8ToWString(fresh);
    return resultcode::kOk;
}

// --- Online editing -------------------------------------------------------------------------

int32_t RestFile::getOnLineEditUri(int32_t mode, int64_t owner, int64_t nodeId, std::wstring& out) {
    BorrowedClient client(context, RestClient_Plain);
    if (!client) return resultcode::kOutOfMemory;
    return client->getOnLineEditUri(mode, owner, nodeId, out);
}

int32_t RestFile::getOnLineEditUrl(int32_t kind, int64_t currentUser, std::string& fileName, int64_t ownerBy,
                                   int64_t a, int64_t b, std::string& userName, std::string& refreshToken,
                                   std::wstring& reply, std::wstring& message) {
    BorrowedClient client(context, RestClient_Plain);
    if (!client) return resultcode::kOutOfMemory;
    return client->getOnLineEditUrl(kind, currentUser, fileName, ownerBy, b, a, userName, refreshToken, reply,
                                    message);
}

int32_t RestFile::getOnlineEditEnable(std::wstring& previewTypes, std::wstring& editTypes, int64_t& sizeMax,
                                      bool& canEdit) {
    BorrowedClient client(context, RestClient_Plain);
    if (!client) return resultcode::kOutOfMemory;
    return client->getOnlineEditEnable(previewTypes, editTypes, sizeMax, canEdit);
}
