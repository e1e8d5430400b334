/*
 * Unpacks a zip archive below one folder and stops at the first entry that is refused or fails.
 * unzipToFolder walks the archive's entries and extractCurrentEntry handles the one the archive
 * stands on: check the name, make and check its folders one level at a time, then write the file.
 * The minizip handle carries the position between the two, so entries are handled strictly one
 * after another. Files written before a failure stay on the disk.
 */
#include "upgrader/PackageUnzip.h"

#include <vector>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/foundation/ZipUtility.h"
#include "platform/clock/Clock.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/Text.h"
#include "platform/win/Handle.h"
#include "platform/win/LastError.h"

namespace upgrader {

namespace {

const char kModule[] = "PackageUnzip";
constexpr DWORD kInvalidAttributes = 0xFFFFFFFFu;
constexpr unsigned kUtf8NameFlag = 0x800;
constexpr size_t kChunk = 4096;

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The name rules: no leading separator, no ":" (a drive or a stream), no ".." part.
bool nameAllowed(const std::string& name) {
    if (name.empty() || isSeparator(name[0]) || name.find(':') != std::string::npos) return false;
    size_t start = 0;
    // The bound includes size() so that a last part after a separator is looked at too; it may be
    // empty. "a/.." gives "a" and then "..", which is refused, while "..a" has three characters
    // and passes.
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !isSeparator(name[end])) ++end;
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

bool isLink(DWORD attributes) {
    // The value for a missing file has all bits set, the link bit among them, so without the first
    // test every new file would look like a link.
    return attributes != kInvalidAttributes && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// A folder of the entry's path: made when missing; a link or a file in its place refuses the entry.
bool makeFolder(std::string path) {
    // Asked without the closing separator, which would make the question about a link's target.
    while (!path.empty() && isSeparator(path.back())) path.pop_back();
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == kInvalidAttributes) {
        // The result is not looked at: the attributes asked for next decide, which also covers a
        // folder that someone else made in the meantime. Only one level can be missing, as the
        // caller goes down from the top.
        CreateDirectoryA(path.c_str(), nullptr);
        attributes = GetFileAttributesA(path.c_str());
    }
    return attributes != kInvalidAttributes && !isLink(attributes) &&
           (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

class FileGuard {
public:
    explicit FileGuard(HANDLE handle) : handle_(handle) {}
    ~FileGuard() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    FileGuard(const FileGuard&) = delete;
    FileGuard& operator=(const FileGuard&) = delete;
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

// Closes the entry on every way out. Build it only after unzOpenCurrentFile succeeded.
class EntryGuard {
public:
    explicit EntryGuard(unzFile archive) : archive_(archive) {}
    ~EntryGuard() { unzCloseCurrentFile(archive_); }
    EntryGuard(const EntryGuard&) = delete;
    EntryGuard& operator=(const EntryGuard&) = delete;

private:
    unzFile archive_;
};

// An archive of no entries at all is only its end record (22 bytes, "PK\5\6", counts 0), which
// the zip reader does not open.
bool isEmptyArchive(const std::string& path) {
    FileGuard file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) return false;
    // One byte more than the record, so that a longer file reads 23 bytes and fails the test for
    // exactly 22.
    unsigned char bytes[23] = {0};
    DWORD read = 0;
    if (!ReadFile(file.get(), bytes, sizeof(bytes), &read, nullptr) || read != 22) return false;
    static const unsigned char kEnd[4] = {'P', 'K', 5, 6};
    for (int i = 0; i < 4; ++i) {
        if (bytes[i] != kEnd[i]) return false;
    }
    for (int i = 8; i < 12; ++i) {
        if (bytes[i] != 0) return false;  // entries on this disk and in all
    }
    return true;
}

}  // namespace

bool extractCurrentEntry(unzFile archive, const std::string& targetFolder) {
    unz_file_info64 info;
    // minizip writes no terminator when a name fills the space it was given; the last byte is
    // withheld from it and stays zero.
    char rawName[260] = {0};
    if (unzGetCurrentFileInfo64(archive, &info, rawName, sizeof(rawName) - 1, nullptr, 0, nullptr, 0) !=
        UNZ_OK)
        return false;
    if (unzOpenCurrentFile(archive) != UNZ_OK) return false;
    EntryGuard entry(archive);

    // Both forms of names end up in the ANSI code page, which is UTF-8 here.
    std::string name = rawName;
    if ((info.flag & kUtf8NameFlag) == 0) name = zplat::wideToAnsi(zplat::ansiToWide(name));
    // Checked after the conversion, so that the text tested is the text the path is built from.
    if (!nameAllowed(name)) {
        CLogAssist::WriteLog("upgrader::extractCurrentEntry", __LINE__, kModule, loglevel::kError,
                             resultcode::kFailed, "refused the package entry %s", name.c_str());
        return false;
    }

    std::string path = targetFolder;
    size_t start = 0;
    // For "docs/en/a.txt" this makes "docs\" and then "docs\en\", and start ends at 8, where
    // "a.txt" begins. Both separators become "\".
    for (size_t i = 0; i < name.size(); ++i) {
        if (!isSeparator(name[i])) continue;
        path += name.substr(start, i - start) + "\\";
        start = i + 1;
        if (!makeFolder(path)) {
            CLogAssist::WriteLog("upgrader::extractCurrentEntry", __LINE__, kModule, loglevel::kError,
                                 resultcode::kFailed,
                                 "the folder %s of the package entry is not a plain folder", path.c_str());
            return false;
        }
    }
    // "docs/" leaves start at 5, its length: the folder was made above and there is nothing to
    // write.
    if (start >= name.size()) return true;  // a folder entry
    path += name.substr(start);

    // An existing link in the file's place is never written through.
    if (isLink(GetFileAttributesA(path.c_str()))) {
        CLogAssist::WriteLog("upgrader::extractCurrentEntry", __LINE__, kModule, loglevel::kError,
                             resultcode::kFailed, "the package entry %s would be written through a link",
                             path.c_str());
        return false;
    }
    // An existing file is emptied and replaced. The reparse flag asks for a link itself and not
    // its target, in case one appears after the check above.
    FileGuard file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) return false;

    std::vector<char> buffer(kChunk);
    while (true) {
        const int read = unzReadCurrentFile(archive, buffer.data(), static_cast<unsigned>(buffer.size()));
        // Negative is a read or unpacking error, 0 the end of the entry. The guards close both
        // sides, but the part written so far remains.
        if (read < 0) return false;
        if (read == 0) break;
        DWORD written = 0;
        if (!WriteFile(file.get(), buffer.data(), static_cast<DWORD>(read), &written, nullptr) ||
            written != static_cast<DWORD>(read))
            return false;
    }
    // A zip keeps local time, with the date in the upper 16 bits and the time in the lower, while
    // file times are UTC. This comes after the writing, which would change the time again. A date
    // that cannot be converted is no failure; the file then keeps the time of its writing.
    FILETIME local, utc;
    if (DosDateTimeToFileTime(static_cast<WORD>(info.dosDate >> 16), static_cast<WORD>(info.dosDate & 0xFFFF),
                              &local) &&
        LocalFileTimeToFileTime(&local, &utc)) {
        SetFileTime(file.get(), &utc, &utc, &utc);
    }
    return true;
}

bool unzipToFolder(const std::string& archivePath, const std::string& targetFolder) {
    zlib_filefunc64_def functions = platformFileFunctions();
    unzFile archive = unzOpen2_64(archivePath.c_str(), &functions);
    if (archive == nullptr) {
        // The reader refuses an archive with no entries as it does a broken one; only the former
        // counts as success.
        if (!isEmptyArchive(archivePath)) return false;
        CreateDirectoryA(targetFolder.c_str(), nullptr);
        return true;
    }
    // The result is ignored because the folder may exist already. If it is really missing, the
    // first entry fails, since makeFolder makes only the folders below it.
    CreateDirectoryA(targetFolder.c_str(), nullptr);
    std::string folder = targetFolder;
    if (folder.empty() || !isSeparator(folder.back())) folder += "\\";

    bool result = true;
    unz_global_info64 global;
    if (unzGetGlobalInfo64(archive, &global) != UNZ_OK) {
        result = false;
    } else if (global.number_entry > 0) {
        if (unzGoToFirstFile(archive) != UNZ_OK) result = false;
        for (ZPOS64_T index = 0; result; ++index) {
            if (!extractCurrentEntry(archive, folder)) {
                result = false;
                break;
            }
            // With 3 entries the loop leaves at index 2. One more unzGoToNextFile would report the
            // end of the list, which the next line would take for a failure.
            if (index + 1 >= global.number_entry) break;
            if (unzGoToNextFile(archive) != UNZ_OK) result = false;
        }
    }
    // Failures above only set result instead of returning, so that the archive is closed here.
    unzClose(archive);
    return result;
}

}  // namespace upgrader
