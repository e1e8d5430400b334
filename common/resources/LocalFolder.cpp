/*
 * Works on one local folder through its localPath: argument checks come first, then the disk call,
 * and a failure leaves through failWith, in most cases after a log line. Operations that succeed
 * bring the cached info up to date where it is affected, and getProperty refreshes it from the
 * disk. listFolder picks one of two private walks, by name search for a drive root and by folder
 * handle otherwise; both sort children into a folder list and a file list and leave error storing
 * to listFolder. The children take their parent from info.id, so that id has to be loaded, by
 * create or getProperty, before a listing is made.
 */
#include "common/resources/LocalFolder.h"

#include <cstring>
#include <vector>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/resources/FileInfoMask.h"
#include "common/resources/FindGuard.h"
#include "common/resources/HandleGuard.h"
#include "common/resources/LocalFile.h"
#include "common/session/SysConfigureMgr.h"
#include "common/session/UserContext.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/Text.h"

namespace {

const char kModule[] = "LocalFolder";
// The directory-information calls fill this much at a time.
const DWORD kListBufferSize = 1024;

int64_t largeValue(const LARGE_INTEGER& value) { return static_cast<int64_t>(value.QuadPart); }

// Directory enumerations report the folder itself and its parent under these names; listing them
// would send a caller that walks subfolders round in circles or back up the tree.
bool isDotEntry(const std::wstring& name) { return name == L"." || name == L".."; }

// The drive root as "X:", so that children are "X:\name" whether the path ends in a separator or not.
std::wstring driveBase(const std::wstring& path) { return path.substr(0, 2); }

}  // namespace

LocalFolder::LocalFolder(const Path& path, UserContext* owner) : IFolder(path), context(owner) {}

LocalFolder::~LocalFolder() = default;

// Storing and returning in one call keeps lastError equal to the answered code. The operations
// here do not reset it on success, so read it only after a call that failed.
int32_t LocalFolder::failWith(int32_t code) {
    lastError = code;
    return code;
}

int32_t LocalFolder::create() {
    if (localPath.empty()) return failWith(resultcode::kInvalidArgument);
    if (isPathExist(localPath)) {
        CLogAssist::WriteLog("LocalFolder::create", __LINE__, kModule, loglevel::kError,
                             resultcode::kNameExists, "create local folder %s failed, folder already exist.",
                             wstringToAnsi(localPath).c_str());
        return failWith(resultcode::kNameExists);
    }
    int32_t code = createDirectory(localPath);
    if (code != 0) {
        // Windows gives the same "path not found" code for several causes, so the parent is looked
        // up before the more exact code replaces it. When the parent does exist, the Windows code
        // is kept.
        if (code == static_cast<int32_t>(ERROR_PATH_NOT_FOUND) && !isPathExist(getParentPath(localPath))) {
            code = resultcode::kParentMissing;
        }
        CLogAssist::WriteLog("LocalFolder::create", __LINE__, kModule, loglevel::kError, code,
                             "create local folder %s failed.", wstringToAnsi(localPath).c_str());
        return failWith(code);
    }
    // Loads id, type and times into info, so that a listFolder on this object can hand the new id
    // to its children. The result is not examined: the folder exists by now, and create answers 0
    // even when this read fails.
    FILE_DIR_INFO fresh;
    getProperty(fresh, FIELD_ALL);
    return resultcode::kOk;
}

int32_t LocalFolder::remove() {
    if (localPath.empty()) return failWith(resultcode::kInvalidArgument);
    if (!isPathExist(localPath)) {
        CLogAssist::WriteLog("LocalFolder::remove", __LINE__, kModule, loglevel::kError,
                             resultcode::kItemMissing, "remove local folder %s failed, folder not exist.",
                             wstringToAnsi(localPath).c_str());
        return failWith(resultcode::kItemMissing);
    }
    const int32_t code = removePath(localPath);
    if (code != 0) {
        CLogAssist::WriteLog("LocalFolder::remove", __LINE__, kModule, loglevel::kError, code,
                             "remove local folder %s failed.", wstringToAnsi(localPath).c_str());
        return failWith(code);
    }
    return resultcode::kOk;
}

int32_t LocalFolder::rename(const std::wstring& newName) {
    if (localPath.empty() || newName.empty()) return failWith(resultcode::kInvalidArgument);
    // The comparison is exact, case included, so changing "Docs" to "docs" is not stopped here and
    // goes on to movePath.
    if (newName == getFileName(localPath)) {
        CLogAssist::WriteLog("LocalFolder::rename", __LINE__, kModule, loglevel::kError,
                             resultcode::kNameExists, "rename local folder %s failed, same path exist.",
                             wstringToAnsi(localPath).c_str());
        return failWith(resultcode::kNameExists);
    }
    // A rename is a move within the same parent: "C:\a\docs" with the new name "papers" becomes
    // "C:\a\papers".
    const int32_t code = movePath(localPath, getParentPath(localPath) + L"\\" + newName);
    if (code != 0) {
        CLogAssist::WriteLog("LocalFolder::rename", __LINE__, kModule, loglevel::kError, code,
                             "rename local folder %s failed.", wstringToAnsi(localPath).c_str());
        return failWith(code);
    }
    // Updated only after the disk has changed, so a failed rename leaves the old cached name.
    info.name = newName;
    return resultcode::kOk;
}

int32_t LocalFolder::move(const Path& destFolder, bool) {
    if (localPath.empty() || destFolder.localPath.empty()) return failWith(resultcode::kInvalidArgument);
    if (getParentPath(localPath) == destFolder.localPath) {
        CLogAssist::WriteLog("LocalFolder::move", __LINE__, kModule, loglevel::kError,
                             resultcode::kNameExists, "move local folder %s failed, same path exist.",
                             wstringToAnsi(localPath).c_str());
        return failWith(resultcode::kNameExists);
    }
    // The folder keeps its own name below the destination: "C:\a\docs" moved into "D:\b" is
    // requested as "D:\b\docs".
    const int32_t code = movePath(localPath, destFolder.localPath + L"\\" + getFileName(localPath));
    if (code != 0) {
        CLogAssist::WriteLog("LocalFolder::move", __LINE__, kModule, loglevel::kError, code,
                             "move local folder %s failed.", wstringToAnsi(localPath).c_str());
        return failWith(code);
    }
    info.parent = destFolder.id;
    return resultcode::kOk;
}

// False can mean an empty path or a missing one. Only the empty path sets lastError; a missing
// folder is an ordinary answer and leaves it alone.
bool LocalFolder::isExist() {
    if (localPath.empty()) {
        lastError = resultcode::kInvalidArgument;
        return false;
    }
    return isPathExist(localPath);
}

int32_t LocalFolder::getProperty(FILE_DIR_INFO& out, const int32_t& mask) {
    if (localPath.empty()) return failWith(resultcode::kInvalidArgument);
    // Read into a local record first, so that a failure leaves both out and the cached info as
    // they were.
    FILE_DIR_INFO read;
    const int32_t code = LocalFile::getPropertyByPath(localPath, read);
    if (code != resultcode::kOk) {
        CLogAssist::WriteLog("LocalFolder::getProperty", __LINE__, kModule, loglevel::kError, code,
                             "failed to get property of %s.", wstringToAnsi(localPath).c_str());
        return failWith(code);
    }
    out.type = info.type = read.type;
    // Fields outside the mask keep their earlier values in out and in info, so a caller must not
    // take an unrequested field as freshly read.
    if (mask & FIELD_ID) out.id = info.id = read.id;
    if (mask & FIELD_CREATED_AT) out.createdAt = info.createdAt = read.createdAt;
    if (mask & FIELD_MODIFIED_AT) out.modifiedAt = info.modifiedAt = read.modifiedAt;
    return resultcode::kOk;
}

// Without a context or a system configuration nothing is excluded, so such a folder lists all its
// children.
bool LocalFolder::isExcluded(uint32_t attributes) {
    if (context == nullptr) return false;
    SysConfigureMgr* system = context->getSysConfigureMgr();
    return system != nullptr && system->isBackupDisableAttr(attributes);
}

int32_t LocalFolder::listFolder(std::list<FILE_DIR_INFO>& out) {
    out.clear();
    if (localPath.empty()) return failWith(resultcode::kInvalidArgument);
    if (!isPathExist(localPath)) {
        CLogAssist::WriteLog("LocalFolder::listFolder", __LINE__, kModule, loglevel::kError,
                             resultcode::kItemMissing, "list local folder %s failed, folder is not exist.",
                             wstringToAnsi(localPath).c_str());
        return failWith(resultcode::kItemMissing);
    }
    // Folders go straight into out while files are gathered here and appended at the end, which
    // gives the folders-first order without sorting. splice relinks the list nodes instead of
    // copying the records.
    std::list<FILE_DIR_INFO> files;
    if (isDriveRoot(localPath)) {
        const int32_t code = listDriveRoot(out, files);
        if (code != resultcode::kOk) return failWith(code);
        out.splice(out.end(), files);
        return resultcode::kOk;
    }
    const int32_t code = listByHandle(out, files);
    // Whatever was read stays listed, also when the enumeration ended with an error.
    out.splice(out.end(), files);
    return code == resultcode::kOk ? resultcode::kOk : failWith(code);
}

int32_t LocalFolder::listDriveRoot(std::list<FILE_DIR_INFO>& folders, std::list<FILE_DIR_INFO>& files) {
    const std::wstring base = driveBase(localPath);
    WIN32_FIND_DATAW found;
    // "C:\" and "C:" both search for "C:\*". The guard holds the search handle, which has to
    // outlive the loop because FindNextFileW continues from it.
    FindGuard search(FindFirstFileW((base + L"\\*").c_str(), &found));
    if (!search.isOpen()) {
        // Fetched before the logging call, since further calls may overwrite the thread's last
        // error.
        const int32_t code = static_cast<int32_t>(GetLastError());
        CLogAssist::WriteLog("LocalFolder::listFolder", __LINE__, kModule, loglevel::kError, code,
                             "list local folder %s failed.", wstringToAnsi(localPath).c_str());
        return code;
    }
    do {
        const std::wstring name = found.cFileName;
        // In a do-while loop continue jumps to the condition, so FindNextFileW still advances past
        // a skipped entry.
        if (isDotEntry(name) || isExcluded(found.dwFileAttributes)) continue;
        FILE_DIR_INFO entry;
        entry.parent = info.id;
        entry.name = name;
        const std::wstring childPath = base + L"\\" + name;
        // The search record carries no file id, so each child is read by its own path. Parent and
        // name are filled in above because this call does not supply them. A child that cannot be
        // read ends the listing with its code.
        const int32_t code = LocalFile::getPropertyByPath(childPath, entry);
        if (code != resultcode::kOk) {
            CLogAssist::WriteLog("LocalFolder::listFolder", __LINE__, kModule, loglevel::kError, code,
                                 "failed to get property of %s.", wstringToAnsi(childPath).c_str());
            return code;
        }
        (entry.type == FILE_TYPE_DIR ? folders : files).push_back(std::move(entry));
    } while (FindNextFileW(search.get(), &found));
    // FindNextFileW returns false both at the end and on an error; only the last error tells them
    // apart, so no other call may come between the loop and this line.
    const DWORD error = GetLastError();
    if (error != ERROR_NO_MORE_FILES && error != ERROR_SUCCESS) {
        CLogAssist::WriteLog("LocalFolder::listFolder", __LINE__, kModule, loglevel::kError,
                             static_cast<int>(error), "list local folder %s failed.",
                             wstringToAnsi(localPath).c_str());
        return static_cast<int32_t>(error);
    }
    return resultcode::kOk;
}

int32_t LocalFolder::listByHandle(std::list<FILE_DIR_INFO>& folders, std::list<FILE_DIR_INFO>& files) {
    // CreateFileW opens a directory only with FILE_FLAG_BACKUP_SEMANTICS; without it the call
    // fails. longPath supplies the prefix that lifts the usual path length limit.
    HandleGuard folder(CreateFileW(LocalFile::longPath(localPath).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!folder.isOpen()) {
        const int32_t code = static_cast<int32_t>(GetLastError());
        CLogAssist::WriteLog("LocalFolder::listFolder", __LINE__, kModule, loglevel::kError, code,
                             "list folder of %s faild, open handle failed.",
                             wstringToAnsi(localPath).c_str());
        return code;
    }
    // 8-byte aligned, as the entries in it are.
    std::vector<uint64_t> storage(kListBufferSize / sizeof(uint64_t));
    uint8_t* buffer = reinterpret_cast<uint8_t*>(storage.data());
    std::memset(buffer, 0, kListBufferSize);
    // The handle remembers the position in the enumeration. This first call fetches the first
    // batch, and the call at the bottom of the loop fetches the following ones, so both must use
    // the same handle and information class.
    if (!GetFileInformationByHandleEx(folder.get(), FileIdBothDirectoryInfo, buffer, kListBufferSize)) {
        const int32_t code = static_cast<int32_t>(GetLastError());
        CLogAssist::WriteLog("LocalFolder::listFolder", __LINE__, kModule, loglevel::kError, code,
                             "list folder faild, get parent information of %s failed.",
                             wstringToAnsi(localPath).c_str());
        return code;
    }
    DWORD error = ERROR_SUCCESS;
    for (;;) {
        const uint8_t* at = buffer;
        for (;;) {
            const FILE_ID_BOTH_DIR_INFO* item = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
            // FileName is not null-terminated and FileNameLength counts bytes, so it is divided by
            // the size of a UTF-16 unit: 10 bytes make a name of 5 units.
            const std::wstring name =
                zplat::utf16ToWide(std::u16string(item->FileName, item->FileNameLength / sizeof(char16_t)));
            if (!isDotEntry(name) && !isExcluded(item->FileAttributes)) {
                FILE_DIR_INFO entry;
                entry.parent = info.id;
                entry.name = name;
                entry.id = largeValue(item->FileId);
                if (item->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) entry.type = FILE_TYPE_DIR;
                // Windows file times are stored unconverted, as counts of 100-nanosecond steps
                // since 1601.
                entry.createdAt = largeValue(item->CreationTime);
                entry.modifiedAt = largeValue(item->LastWriteTime);
                entry.size = largeValue(item->EndOfFile);
                (entry.type == FILE_TYPE_DIR ? folders : files).push_back(std::move(entry));
            }
            // An offset of 0 marks the last entry of the batch, not the end of the folder. Other
            // offsets count from the current entry, not from the start of the buffer.
            if (item->NextEntryOffset == 0) break;
            at += item->NextEntryOffset;
        }
        std::memset(buffer, 0, kListBufferSize);
        if (!GetFileInformationByHandleEx(folder.get(), FileIdBothDirectoryInfo, buffer, kListBufferSize)) {
            // The outer loop ends only through a failing call. ERROR_NO_MORE_FILES is the normal
            // end and is turned into success below; other codes are reported, with the entries
            // read so far left in the two lists.
            error = GetLastError();
            break;
        }
    }
    if (error != ERROR_NO_MORE_FILES && error != ERROR_SUCCESS) {
        CLogAssist::WriteLog("LocalFolder::listFolder", __LINE__, kModule, loglevel::kError,
                             static_cast<int>(error), "list folder of %s faild.",
                             wstringToAnsi(localPath).c_str());
        return static_cast<int32_t>(error);
    }
    return resultcode::kOk;
}
