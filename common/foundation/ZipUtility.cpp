/*
 * Packs files and folder trees into zip archives with minizip, and turns the rolled backups of a
 * log into numbered archives. minizip reaches the archive through a table of callbacks over
 * Win32-style file calls, while source files are read directly through handles. Creating an
 * archive opens it, walks a search pattern, recurses into subfolders and writes one entry per
 * match, then closes it. A failed entry stops the walk and makes the whole archive count as
 * failed. The log pass builds on this and shifts older archives first, so its caller must keep
 * other shifts of the same backups out meanwhile.
 */
#include "common/foundation/ZipUtility.h"

#include <zlib.h>

#include <cstdio>
#include <vector>

#include "platform/clock/Clock.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/Text.h"
#include "platform/win/Handle.h"
#include "platform/win/LastError.h"

namespace {

// minizip reads and writes the archive through the platform's file calls, so that archive paths
// are Windows paths like every other path here.
voidpf ZCALLBACK openArchive(voidpf, const void* fileName, int mode) {
    if (!fileName) return nullptr;
    DWORD access = 0;
    DWORD disposition = OPEN_EXISTING;
    // Both write modes carry the read bit too, so the two access bits are compared as a pair;
    // testing the read bit alone would open a new archive read-only.
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) == ZLIB_FILEFUNC_MODE_READ) {
        access = GENERIC_READ;
    } else if (mode & ZLIB_FILEFUNC_MODE_EXISTING) {
        access = GENERIC_READ | GENERIC_WRITE;
    } else if (mode & ZLIB_FILEFUNC_MODE_CREATE) {
        access = GENERIC_READ | GENERIC_WRITE;
        // Empties the file that createZipArchive has made just before, so minizip starts from zero
        // bytes.
        disposition = CREATE_ALWAYS;
    } else {
        return nullptr;
    }
    HANDLE file = CreateFileA(static_cast<const char*>(fileName), access, FILE_SHARE_READ, nullptr,
                              disposition, 0, nullptr);
    // minizip takes null for a failed open. INVALID_HANDLE_VALUE is not null and would pass for an
    // open stream.
    return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

// A failed read counts as zero bytes; minizip notices errors by comparing the returned count with
// the size it asked for.
uLong ZCALLBACK readArchive(voidpf, voidpf stream, void* buffer, uLong size) {
    DWORD done = 0;
    if (!ReadFile(stream, buffer, static_cast<DWORD>(size), &done, nullptr)) return 0;
    return done;
}

uLong ZCALLBACK writeArchive(voidpf, voidpf stream, const void* buffer, uLong size) {
    DWORD done = 0;
    if (!WriteFile(stream, buffer, static_cast<DWORD>(size), &done, nullptr)) return 0;
    return done;
}

// A move by zero bytes from the current position changes nothing and reports where the stream
// stands. All bits set means failure.
ZPOS64_T ZCALLBACK tellArchive(voidpf, voidpf stream) {
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    LARGE_INTEGER position;
    if (!SetFilePointerEx(stream, zero, &position, FILE_CURRENT)) return static_cast<ZPOS64_T>(-1);
    return static_cast<ZPOS64_T>(position.QuadPart);
}

// Follows fseek: 0 on success, nonzero on failure. The offset arrives unsigned and is turned back
// into a signed distance, so a backward move survives the cast.
long ZCALLBACK seekArchive(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    DWORD method = FILE_BEGIN;
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET:
            method = FILE_BEGIN;
            break;
        case ZLIB_FILEFUNC_SEEK_CUR:
            method = FILE_CURRENT;
            break;
        case ZLIB_FILEFUNC_SEEK_END:
            method = FILE_END;
            break;
        default:
            return -1;
    }
    LARGE_INTEGER distance;
    distance.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(stream, distance, nullptr, method) ? 0 : -1;
}

int ZCALLBACK closeArchive(voidpf, voidpf stream) { return CloseHandle(stream) ? 0 : -1; }

int ZCALLBACK archiveError(voidpf, voidpf) { return 0; }

}  // namespace

// The stream that the callbacks receive is the file handle itself, so they need no shared state
// and opaque stays null.
zlib_filefunc64_def platformFileFunctions() {
    zlib_filefunc64_def functions;
    functions.zopen64_file = openArchive;
    functions.zread_file = readArchive;
    functions.zwrite_file = writeArchive;
    functions.ztell64_file = tellArchive;
    functions.zseek64_file = seekArchive;
    functions.zclose_file = closeArchive;
    functions.zerror_file = archiveError;
    functions.opaque = nullptr;
    return functions;
}

namespace {

// Owns an open file handle.
class HandleGuard {
public:
    explicit HandleGuard(HANDLE handle) : handle_(handle) {}
    ~HandleGuard() {
        // CreateFileA reports failure with INVALID_HANDLE_VALUE, not null, so that is the value
        // that owns nothing.
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    // A copy would close the same handle twice.
    HandleGuard(const HandleGuard&) = delete;
    HandleGuard& operator=(const HandleGuard&) = delete;
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

// Owns a search handle.
class FindGuard {
public:
    explicit FindGuard(HANDLE handle) : handle_(handle) {}
    ~FindGuard() {
        // A search handle is released by FindClose; CloseHandle does not fit it, hence a guard of
        // its own.
        if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
    }
    FindGuard(const FindGuard&) = delete;
    FindGuard& operator=(const FindGuard&) = delete;
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

// Adds each match of the pattern and descends into folders. With prefix "" and pattern
// "C:\logs\*", a subfolder a becomes entry "a/", then the call repeats with prefix "a/" and
// pattern "C:\logs\a\*". folderContent is true only in these nested calls, where finding nothing
// is acceptable; a top-level pattern without a match fails.
bool addMatches(zipFile archive, const std::string& prefix, const std::string& pattern, bool utf8,
                bool folderContent) {
    WIN32_FIND_DATAA data;
    FindGuard find(FindFirstFileA(pattern.c_str(), &data));
    if (find.get() == INVALID_HANDLE_VALUE) {
        // The content of an empty folder is nothing to add, not a failure.
        const DWORD error = GetLastError();
        return folderContent && (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES);
    }
    const auto slash = pattern.find_last_of('\\');
    const std::string folder = slash == std::string::npos ? std::string() : pattern.substr(0, slash + 1);
    do {
        const std::string name = data.cFileName;
        // Following these two would recurse into the same folder or its parent without end.
        if (name == "." || name == "..") continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // The trailing slash marks a folder entry in a zip, and an entry of its own keeps even
            // an empty folder.
            if (!addFileToZip(archive, prefix + name + "/", folder + name, utf8)) return false;
            if (!addMatches(archive, prefix + name + "/", folder + name + "\\*", utf8, true)) return false;
        } else {
            if (!addFileToZip(archive, prefix + name, folder + name, utf8)) return false;
        }
    } while (FindNextFileA(find.get(), &data));
    return true;
}

// Pads the number with zeros to the width: "app.log", 3, width 2 and ".zip" give "app.log.03.zip".
// The result must match the names the appender gives its rolled files, or the backups are not
// found.
std::string numbered(const std::string& name, unsigned number, unsigned short width, const char* tail) {
    char digits[32];
    std::snprintf(digits, sizeof(digits), "%0*u", static_cast<int>(width), number);
    return name + "." + digits + tail;
}

// False when the path exists and cannot be removed.
bool removeIfExists(const std::string& path) { return !fileExists(path) || DeleteFileA(path.c_str()); }

// Must directly follow the failed call, since it reads the last error. A later failure overwrites
// an earlier one, so the caller sees the last.
void describe(std::string* failure, const char* step, const std::string& path) {
    if (failure != nullptr) {
        *failure = std::string(step) + " failed (error " + std::to_string(GetLastError()) + "): " + path;
    }
}

}  // namespace

// True for folders as well. A path whose attributes cannot be read counts as absent.
bool fileExists(const std::string& path) {
    if (path.empty()) return false;
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

int createZipArchive(const std::string& sourcePath, const std::string& archivePath, bool utf8Names) {
    // Archives hold log lines and collected logs: the owner's alone from their first byte. A link in
    // the archive's place is not written through.
    if (!zplat::createOwnerOnlyFile(zplat::ansiToWide(archivePath))) return 0;
    zlib_filefunc64_def functions = platformFileFunctions();
    zipFile archive = zipOpen2_64(archivePath.c_str(), APPEND_STATUS_CREATE, nullptr, &functions);
    if (!archive) return 0;
    // The result is kept rather than returned at once, because zipClose must run after a failure
    // too: it releases the archive and its file handle.
    const bool added = addFolderToZip(archive, "", sourcePath, utf8Names);
    // The archive is whole only once its central directory is written.
    const bool closed = zipClose(archive, nullptr) == ZIP_OK;
    return added && closed ? 1 : 0;
}

bool addFolderToZip(zipFile archive, const std::string& entryPrefix, const std::string& pattern,
                    bool utf8Names) {
    if (!archive) return false;
    return addMatches(archive, entryPrefix, pattern, utf8Names, false);
}

bool addFileToZip(zipFile archive, const std::string& entryName, const std::string& path, bool utf8Names) {
    if (!archive) return false;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // A folder can be opened only with backup semantics; its handle serves just to read the time.
    HandleGuard file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 folder ? FILE_FLAG_BACKUP_SEMANTICS : 0, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) return false;

    zip_fileinfo info = {};
    FILETIME written = {};
    FILETIME local = {};
    WORD dosDate = 0;
    WORD dosTime = 0;
    if (GetFileTime(file.get(), nullptr, nullptr, &written) && FileTimeToLocalFileTime(&written, &local) &&
        FileTimeToDosDateTime(&local, &dosDate, &dosTime)) {
        // The date fills the upper 16 bits and the time the lower: 0x582F and 0x63C0 give
        // 0x582F63C0. An unreadable time does not fail the entry; the field stays 0.
        info.dosDate = (static_cast<uLong>(dosDate) << 16) | dosTime;
    }
    info.internal_fa = 0;
    info.external_fa = attributes;

    LARGE_INTEGER size;
    // A folder keeps size 0, so it never asks for zip64 and has no data to copy.
    size.QuadPart = 0;
    if (!folder && !GetFileSizeEx(file.get(), &size)) return false;

    const std::wstring wideName = zplat::ansiToWide(entryName);
    const std::string storedName = utf8Names ? zplat::wideToUtf8(wideName) : zplat::wideToAnsi(wideName);
    // The 32-bit size field reserves 0xFFFFFFFF as the zip64 mark, so 4294967294 bytes still fit
    // and 4294967295 do not. The choice is needed before any data is written.
    const int zip64 = static_cast<ULONGLONG>(size.QuadPart) >= 0xFFFFFFFFull ? 1 : 0;
    // Negative window bits give raw deflate without a zlib header, as zip entries require. 2048 is
    // bit 11 of the entry flags, which declares the name as UTF-8.
    if (zipOpenNewFileInZip4_64(archive, storedName.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                Z_DEFLATED, 9, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                0, utf8Names ? 2048 : 0, zip64) != ZIP_OK) {
        return false;
    }
    bool ok = true;
    if (!folder) {
        std::vector<char> buffer(4096);
        // Copies at most the size measured above, so lines appended meanwhile are left out. 10000
        // bytes go as 4096, 4096 and 1808.
        LONGLONG left = size.QuadPart;
        while (left > 0) {
            const DWORD want = static_cast<DWORD>(left < 4096 ? left : 4096);
            DWORD got = 0;
            // A file that became shorter gives no data before its old size: the entry fails.
            if (!ReadFile(file.get(), buffer.data(), want, &got, nullptr) || got == 0) {
                ok = false;
                break;
            }
            if (zipWriteInFileInZip(archive, buffer.data(), got) != ZIP_OK) {
                ok = false;
                break;
            }
            left -= got;
        }
    }
    // The entry is closed even after a failed copy, and a successful close does not turn the
    // failure back into success.
    if (zipCloseFileInZip(archive) != ZIP_OK) ok = false;
    return ok;
}

// Works from the oldest backup to the newest, each taking archive slot 1 after the others move up.
// With a maximum of 3, plain backups 1 and 2 and an old 1.zip: backup 2 becomes 1.zip and the old
// archive 2.zip; then backup 1 becomes 1.zip, leaving backup 2 in 2.zip and the old archive in
// 3.zip.
void zipRolledLogs(unsigned maxBackupIndex, unsigned short indexWidth, const std::string& logFileName,
                   std::string* failure) {
    // Cleared first, so an empty text afterwards means that no step failed.
    if (failure != nullptr) failure->clear();
    if (maxBackupIndex == 0) return;
    // Built under a name outside the numbering, so an unfinished archive never takes a numbered
    // slot.
    const std::string workFile = logFileName + ".zip.tmp";
    for (unsigned i = maxBackupIndex; i >= 1; --i) {
        const std::string backup = numbered(logFileName, i, indexWidth, "");
        if (!fileExists(backup)) continue;
        const std::string oldest = numbered(logFileName, maxBackupIndex, indexWidth, ".zip");
        if (!removeIfExists(oldest)) describe(failure, "delete", oldest);
        // Runs downwards so that each target name has just been vacated; MoveFileA does not
        // replace an existing file.
        for (unsigned n = maxBackupIndex; n >= 2; --n) {
            const std::string from = numbered(logFileName, n - 1, indexWidth, ".zip");
            // Gaps in the numbering are normal while few archives exist, so a missing source is no
            // failure.
            if (!MoveFileA(from.c_str(), numbered(logFileName, n, indexWidth, ".zip").c_str()) &&
                GetLastError() != ERROR_FILE_NOT_FOUND) {
                describe(failure, "move", from);
            }
        }
        if (!removeIfExists(workFile)) describe(failure, "delete", workFile);
        // The backup's full path serves as a pattern that matches only itself, so the archive
        // holds one entry under the plain file name.
        if (createZipArchive(backup, workFile, false) == 0) {
            describe(failure, "zip", backup);
            return;
        }
        // The backup goes only once its archive is complete and in place.
        if (!MoveFileA(workFile.c_str(), numbered(logFileName, 1, indexWidth, ".zip").c_str())) {
            describe(failure, "move", workFile);
            return;
        }
        if (!DeleteFileA(backup.c_str())) {
            describe(failure, "delete", backup);
            return;
        }
    }
}
