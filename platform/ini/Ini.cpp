/*
 * Serves the Windows private profile calls from ini files on Linux. A reading call turns the file
 * name into a Linux path, gets a decoded text that it may share with other readers, scans its
 * lines for the section and key, and copies the result into the caller's buffer. A writing call
 * goes through changeIni, which takes a lock file, reads the file afresh, lets the call edit the
 * lines and replaces the file whole if there is something to write. Readers take no file lock,
 * because the rename leaves them either the old or the new file.
 */
#include "platform/ini/Ini.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/fs/DriveMap.h"
#include "platform/knownfolders/KnownFolders.h"
#include "platform/text/Text.h"
#include "platform/win/LastError.h"

namespace {

// Chosen by the byte order mark at the start of the file; a file without a known mark is handled
// as Utf8.
enum class Encoding { Utf8, Utf8Bom, Utf16Le, Utf16Be };

// One line as it stands in the file, so that lines nobody changed are written back byte for byte
// (also when they are not valid in the file's encoding).
struct Line {
    std::wstring text;
    std::string raw;     // the encoded bytes without the line end; empty for a changed line
    std::string ending;  // "\r\n", "\n", "\r" or "" for a last line without one
    // Must be set with every edit of text, or serialize writes the old raw bytes again.
    bool changed = false;
};

// The byte order mark is not part of any line; serialize puts it back from the encoding.
struct IniText {
    Encoding encoding = Encoding::Utf8;
    std::string newline = "\r\n";  // for new lines: what the file uses already
    std::vector<Line> lines;
};

bool isBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// A text of blanks alone gives an empty string, since b then meets e and the second loop has
// nothing left to do.
std::wstring trim(const std::wstring& s) {
    size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && isBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

bool sameName(const std::wstring& a, const std::wstring& b) {
    // Comparing the sizes first keeps a zero character inside a name from ending the comparison
    // early and matching a shorter name.
    return a.size() == b.size() && StrCmpIW(a.c_str(), b.c_str()) == 0;
}

// The section name of a "[name]" line.
bool sectionOf(const Line& line, std::wstring& name) {
    std::wstring t = trim(line.text);
    if (t.empty() || t[0] != L'[') return false;
    // Text after the bracket is ignored, and a missing bracket takes the rest of the line: "[ab]
    // x" has close at 3 and gives the 2 characters "ab", "[ab" gives "ab" too.
    size_t close = t.find(L']');
    name = trim(t.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1));
    return true;
}

// The key and raw value of a "key=value" line; comments and lines without "=" have none.
bool entryOf(const Line& line, std::wstring& key, std::wstring& value) {
    std::wstring t = trim(line.text);
    if (t.empty() || t[0] == L';' || t[0] == L'[') return false;
    // The first "=" splits the line, so "a = b=c" has the key "a" and the value "b=c". A line such
    // as "=x" has an empty key and does not count as an entry.
    size_t eq = t.find(L'=');
    if (eq == std::wstring::npos) return false;
    key = trim(t.substr(0, eq));
    value = trim(t.substr(eq + 1));
    return !key.empty();
}

// Takes off one pair of equal quotes. A lone quote character stays, which the size check ensures,
// and so do quotes that differ at the two ends.
std::wstring unquoted(const std::wstring& value) {
    if (value.size() >= 2 && (value.front() == L'"' || value.front() == L'\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

void decodeLines(const std::string& bytes, Encoding encoding, IniText& out) {
    // The text starts behind the byte order mark, which is 3 bytes long in UTF-8 and 2 in UTF-16.
    size_t start = encoding == Encoding::Utf8 ? 0 : (encoding == Encoding::Utf8Bom ? 3 : 2);
    size_t unit = (encoding == Encoding::Utf16Le || encoding == Encoding::Utf16Be) ? 2 : 1;
    // Gives one code unit in the file's byte order. With two-byte units the caller must make sure
    // that i + 1 still lies inside the bytes.
    auto unitAt = [&](size_t i) -> unsigned {
        if (unit == 1) return static_cast<unsigned char>(bytes[i]);
        unsigned a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        return encoding == Encoding::Utf16Le ? (a | (b << 8)) : ((a << 8) | b);
    };
    auto decode = [&](size_t from, size_t to) {
        if (unit == 1) return zplat::utf8ToWide(bytes.substr(from, to - from));
        std::u16string units;
        for (size_t i = from; i < to && i + 1 < bytes.size(); i += 2)
            units.push_back(static_cast<char16_t>(unitAt(i)));
        return zplat::utf16ToWide(units);
    };
    bool newlineSeen = false;
    size_t lineStart = start;
    // A stray last byte of a UTF-16 file is no whole unit and is left out of the scan: 7 bytes
    // with a 2-byte mark leave 5, so end is 6.
    size_t end = bytes.size() - ((bytes.size() - start) % unit);
    size_t i = start;
    while (i < end) {
        unsigned u = unitAt(i);
        if (u == '\n' || u == '\r') {
            Line line;
            line.raw = bytes.substr(lineStart, i - lineStart);
            line.text = decode(lineStart, i);
            size_t next = i + unit;
            // A "\r\n" pair is one line end; taken apart it would add an empty line after each
            // line of such a file.
            if (u == '\r' && next < end && unitAt(next) == '\n') {
                line.ending = "\r\n";
                next += unit;
            } else {
                line.ending = u == '\n' ? "\n" : "\r";
            }
            // The first line end found decides what added lines get, even if the file mixes
            // several kinds.
            if (!newlineSeen) {
                out.newline = line.ending;
                newlineSeen = true;
            }
            out.lines.push_back(line);
            lineStart = next;
            i = next;
        } else {
            i += unit;
        }
    }
    // Measured against the full size instead of end, so that a stray last byte stays in raw and is
    // written back, though the decoded text does not have it.
    if (lineStart < bytes.size()) {
        Line line;
        line.raw = bytes.substr(lineStart);
        line.text = decode(lineStart, end);
        out.lines.push_back(line);
    }
}

// Reads the file; false when it does not exist or cannot be read (the error is set).
bool readIni(const std::string& path, IniText& out) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);  // a folder where the file should be reads as no file
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // changeIni goes on to create a file after ERROR_FILE_NOT_FOUND, so a file that exists but
        // may not be opened must report another error, or a new one would take its place.
        SetLastError(errno == ENOENT || errno == 0 ? ERROR_FILE_NOT_FOUND
                                                   : zplat::win32ErrorFromErrno(errno));
        return false;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Drops whatever the caller's object held, as decodeLines appends to the lines it is given.
    out = IniText();
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        out.encoding = Encoding::Utf8Bom;
    else if (bytes.size() >= 2 && bytes.compare(0, 2, "\xFF\xFE") == 0)
        out.encoding = Encoding::Utf16Le;
    else if (bytes.size() >= 2 && bytes.compare(0, 2, "\xFE\xFF") == 0)
        out.encoding = Encoding::Utf16Be;
    decodeLines(bytes, out.encoding, out);
    return true;
}

// The files the reading calls read lately. A file is read and decoded again when it is another
// file (every write replaces it whole: another inode), its size or its times changed, or it
// changed in the last seconds, where a rewrite in place may keep the time it had.
struct ReadIni {
    dev_t device;
    ino_t inode;
    off_t size;
    struct timespec modified;
    struct timespec changed;
    // Shared with the callers, who may still be reading it after its entry has left the map; it
    // must not be edited once stored.
    std::shared_ptr<const IniText> text;
};
// With 2 seconds, a file changed at second 100 counts as settled from second 103 on; until then it
// is read anew at each call.
constexpr time_t kSettledSeconds = 2;
constexpr size_t kReadIniFiles = 64;

bool sameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The file for reading only; null when it does not exist or cannot be read (the error is set).
std::shared_ptr<const IniText> readIniShared(const std::string& path) {
    // Mutex and map are never freed, so calls made while static objects are being destroyed at
    // exit still find them.
    static std::mutex* mutex = new std::mutex;
    static auto* files = new std::map<std::string, ReadIni>;
    struct stat st;
    // The state is taken before the file is read. If the file is replaced in between, the newer
    // text is stored under the older state, the next call finds a difference and reads again. The
    // other order could keep an old text under the new state.
    const bool known = stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    const bool settled = known && st.st_mtim.tv_sec + kSettledSeconds < time(nullptr) &&
                         st.st_ctim.tv_sec + kSettledSeconds < time(nullptr);
    if (settled) {
        std::lock_guard<std::mutex> lock(*mutex);
        auto it = files->find(path);
        if (it != files->end() && it->second.device == st.st_dev && it->second.inode == st.st_ino &&
            it->second.size == st.st_size && sameTime(it->second.modified, st.st_mtim) &&
            sameTime(it->second.changed, st.st_ctim)) {
            SetLastError(ERROR_SUCCESS);
            return it->second.text;
        }
    }
    auto text = std::make_shared<IniText>();
    // Done without holding the mutex, so a slow read does not hold up callers of other files. Two
    // threads may decode the same file at once; the later one simply stores its result over the
    // first.
    if (!readIni(path, *text)) return nullptr;
    if (settled) {
        std::lock_guard<std::mutex> lock(*mutex);
        // The map is emptied whole when it is full, which bounds its size without tracking which
        // entry was used last.
        if (files->size() >= kReadIniFiles) files->clear();
        (*files)[path] = ReadIni{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, text};
    }
    return text;
}

// Adds no byte order mark, because it is used on pieces of the file: line texts and line ends.
std::string encode(const std::wstring& text, Encoding encoding) {
    if (encoding == Encoding::Utf8 || encoding == Encoding::Utf8Bom) return zplat::wideToUtf8(text);
    std::u16string units = zplat::wideToUtf16(text);
    std::string bytes;
    for (char16_t u : units) {
        // The unit 0x0041 is split into lo 0x41 and hi 0x00, written as 41 00 in little endian and
        // 00 41 in big endian.
        char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
        if (encoding == Encoding::Utf16Le) {
            bytes += lo;
            bytes += hi;
        } else {
            bytes += hi;
            bytes += lo;
        }
    }
    return bytes;
}

// The reverse of decodeLines: a text in which no line was changed, added or removed gives back the
// bytes it was read from.
std::string serialize(const IniText& ini) {
    std::string out;
    if (ini.encoding == Encoding::Utf8Bom) out = "\xEF\xBB\xBF";
    if (ini.encoding == Encoding::Utf16Le) out = "\xFF\xFE";
    if (ini.encoding == Encoding::Utf16Be) out = "\xFE\xFF";
    for (const Line& line : ini.lines) {
        out += line.changed ? encode(line.text, ini.encoding) : line.raw;
        // The ending is kept as plain characters and has to be encoded like the text, as "\r\n"
        // takes 4 bytes in a UTF-16 file.
        std::wstring ending(line.ending.begin(), line.ending.end());
        out += encode(ending, ini.encoding);
    }
    return out;
}

// Asked of /proc because umask() tells the mask only by setting a new one, which would for a
// moment hit files created by other threads. The number is octal: "0022" is read as 022, which is
// also the answer when no such line is found.
mode_t currentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "Umask:") == 0)
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    return 022;
}

// Holds the lock file of an ini file for as long as it lives: writers of every process take it
// for their whole read-change-replace.
class IniLock {
public:
    // The lock is a file of its own because replaceFile puts a new inode under the ini file's
    // name. A flock on the ini file would stay with the replaced inode, and the next writer would
    // lock another one.
    explicit IniLock(const std::string& iniPath) {
        // As open to others as the file it guards: a private file's lock is private too, a
        // file others write together keeps a lock they can take.
        struct stat st;
        const mode_t mode = stat(iniPath.c_str(), &st) == 0 ? (st.st_mode & 0666) : 0666;
        fd_ = open((iniPath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, mode);
        if (fd_ < 0) return;
        // A signal can interrupt the wait; the lock is then asked for again instead of giving up.
        while (flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                close(fd_);
                fd_ = -1;
                return;
            }
        }
    }
    ~IniLock() {
        if (fd_ >= 0) close(fd_);  // closing lets go of the lock
    }
    // A copy would close the same descriptor a second time and let go of the lock while the other
    // object still counts on it.
    IniLock(const IniLock&) = delete;
    IniLock& operator=(const IniLock&) = delete;
    // The constructor reports a failure only through this, so it has to be asked before the file
    // is read for a change.
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Replaces the file whole: a temporary file beside it, then a rename over it.
DWORD replaceFile(const std::string& path, const std::string& content) {
    // The temporary file has to lie in the same folder, since a rename cannot cross from one file
    // system to another.
    std::string templ = path + ".tmp-XXXXXX";
    std::vector<char> name(templ.begin(), templ.end());
    // mkostemp needs a writable, zero-ended name and puts the name it chose in place of the X
    // characters.
    name.push_back('\0');
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? ERROR_PATH_NOT_FOUND : zplat::win32ErrorFromErrno(errno);
    struct stat st;
    // mkostemp creates the file for its owner alone. It gets the mode of the file it replaces or,
    // for a new one, the usual mode: 0666 under a umask of 022 gives 0644.
    mode_t mode = stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : (0666 & ~currentUmask());
    fchmod(fd, mode);
    size_t done = 0;
    DWORD error = ERROR_SUCCESS;
    while (done < content.size()) {
        // write may take fewer bytes than offered, so the loop goes on from where it stopped.
        ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = zplat::win32ErrorFromErrno(errno);
            break;
        }
        done += static_cast<size_t>(n);
    }
    // The content must reach the disk before the rename, or a crash could leave the name on an
    // incomplete file.
    if (error == ERROR_SUCCESS && fsync(fd) != 0) error = zplat::win32ErrorFromErrno(errno);
    close(fd);
    if (error == ERROR_SUCCESS && rename(name.data(), path.c_str()) != 0)
        error = zplat::win32ErrorFromErrno(errno);
    // After any failure the old file still stands untouched and just the temporary one has to go.
    if (error != ERROR_SUCCESS) unlink(name.data());
    return error;
}

// The Linux path of an ini file name; a bare name lies in the Windows folder.
DWORD iniPath(LPCWSTR fileName, std::string& out) {
    if (fileName == nullptr || *fileName == L'\0') return ERROR_INVALID_PARAMETER;
    std::wstring name = fileName;
    // Any slash, backslash or colon makes the name a path: "app.ini" goes into the Windows folder,
    // ".\app.ini" does not.
    if (name.find_first_of(L"\\/:") == std::wstring::npos) {
        wchar_t windows[MAX_PATH];
        UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
        // A result of MAX_PATH or more is the length that would have been needed, and the buffer
        // then holds no usable path.
        if (n == 0 || n >= MAX_PATH) return ERROR_PATH_NOT_FOUND;
        name = std::wstring(windows) + L"\\" + name;
    }
    return zplat::windowsToLinuxPath(name, out);
}

// Index of the first line of the section's header, or -1.
long findSection(const IniText& ini, const std::wstring& section) {
    // The first matching header wins, so a second section of the same name is never searched for
    // keys.
    for (size_t i = 0; i < ini.lines.size(); ++i) {
        std::wstring name;
        if (sectionOf(ini.lines[i], name) && sameName(name, section)) return static_cast<long>(i);
    }
    return -1;
}

// One past the last line of the section that starts at header.
size_t sectionEnd(const IniText& ini, size_t header) {
    // Runs to the next header or the end of the file, so comments and blank lines in between
    // belong to the section.
    size_t i = header + 1;
    std::wstring name;
    while (i < ini.lines.size() && !sectionOf(ini.lines[i], name)) ++i;
    return i;
}

// Gives the index among all lines of the file, or -1. The first matching key wins. The value comes
// trimmed but with its quotes, and is left alone when the key is not found.
long findKey(const IniText& ini, size_t header, const std::wstring& key, std::wstring* value) {
    size_t end = sectionEnd(ini, header);
    // Blanks around a key name count as little in the asked name as in the file's lines.
    const std::wstring asked = trim(key);
    for (size_t i = header + 1; i < end; ++i) {
        std::wstring k, v;
        if (entryOf(ini.lines[i], k, v) && sameName(k, asked)) {
            if (value != nullptr) *value = v;
            return static_cast<long>(i);
        }
    }
    return -1;
}

Line newLine(const std::wstring& text, const IniText& ini) {
    Line line;
    line.text = text;
    line.ending = ini.newline;
    // raw stays empty, so without this mark the line would be written as nothing but its line end.
    line.changed = true;
    return line;
}

// Inserts lines after the last non-blank line of a section.
void insertIntoSection(IniText& ini, size_t header, const std::vector<std::wstring>& texts) {
    size_t at = sectionEnd(ini, header);
    while (at > header + 1 && trim(ini.lines[at - 1].text).empty()) --at;
    // Only a last line of the file can lack its line end; without one, the added text would run on
    // in that same line.
    if (at > 0 && ini.lines[at - 1].ending.empty()) ini.lines[at - 1].ending = ini.newline;
    std::vector<Line> added;
    for (const std::wstring& t : texts) added.push_back(newLine(t, ini));
    ini.lines.insert(ini.lines.begin() + static_cast<long>(at), added.begin(), added.end());
}

void appendSection(IniText& ini, const std::wstring& section, const std::vector<std::wstring>& texts) {
    // Gives the last line its missing end, or the new header would become part of it.
    if (!ini.lines.empty() && ini.lines.back().ending.empty()) ini.lines.back().ending = ini.newline;
    ini.lines.push_back(newLine(L"[" + section + L"]", ini));
    for (const std::wstring& t : texts) ini.lines.push_back(newLine(t, ini));
}

// Null counts as having no line break, so optional arguments can be passed unchecked.
bool hasLineBreak(LPCWSTR text) { return text != nullptr && std::wcspbrk(text, L"\r\n") != nullptr; }

// Copies a list of names, each ended by a zero and the list by a second one; a list that does
// not fit is cut to size-2 characters and ended by two zeros.
DWORD copyList(const std::vector<std::wstring>& names, LPWSTR buffer, DWORD size) {
    std::wstring all;
    for (const std::wstring& n : names) {
        all += n;
        all += L'\0';
    }
    if (size == 0) return 0;
    // The names "ab" and "c" make 5 characters with their zeros and need a size of 6 for the
    // closing one; the result is 5.
    if (all.size() + 1 <= size) {
        wmemcpy(buffer, all.data(), all.size());
        buffer[all.size()] = L'\0';
        // An empty list has no name whose zero could be the first of the two, so the second is
        // written here if there is room.
        if (all.empty() && size >= 2) buffer[1] = L'\0';
        return static_cast<DWORD>(all.size());
    }
    if (size < 2) {
        buffer[0] = L'\0';
        return 0;
    }
    // With a size of 4, "ab" and "c" are cut to the characters "ab" and two zeros, and the result
    // is 2.
    wmemcpy(buffer, all.data(), size - 2);
    buffer[size - 2] = L'\0';
    buffer[size - 1] = L'\0';
    SetLastError(ERROR_MORE_DATA);
    return size - 2;
}

// The result does not count the closing zero: "abc" fits a size of 4 and gives 3, while a size of
// 3 gets "ab", gives 2 and sets ERROR_MORE_DATA.
DWORD copyValue(const std::wstring& value, LPWSTR buffer, DWORD size) {
    if (size == 0) return 0;
    if (value.size() < size) {
        wmemcpy(buffer, value.c_str(), value.size() + 1);
        return static_cast<DWORD>(value.size());
    }
    wmemcpy(buffer, value.c_str(), size - 1);
    buffer[size - 1] = L'\0';
    SetLastError(ERROR_MORE_DATA);
    return size - 1;
}

// Runs one change of the file under its lock; the change returns false when nothing changed.
template <class Change>
BOOL changeIni(LPCWSTR fileName, bool createWhenMissing, Change change) {
    std::string path;
    DWORD error = iniPath(fileName, path);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    // Taken before the read and held until the replacement is done. Two writers that read the same
    // state would otherwise each write their own change, and the later one would undo the earlier.
    IniLock lock(path);
    if (!lock.held()) {
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : zplat::win32ErrorFromErrno(errno));
        return FALSE;
    }
    IniText ini;
    bool exists = readIni(path, ini);
    if (!exists && GetLastError() != ERROR_FILE_NOT_FOUND) return FALSE;
    // Deleting from a file that does not exist has nothing to do and counts as a success.
    if (!exists && !createWhenMissing) {
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    // The change has to run first, as it edits the lines. For a missing file the text is written
    // whatever the change returned, which is how the file comes into being.
    if (!change(ini) && exists) {
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }
    error = replaceFile(path, serialize(ini));
    SetLastError(error);
    return error == ERROR_SUCCESS ? TRUE : FALSE;
}

}  // namespace

// Has three forms: no section lists the section names, no key lists the keys of the section, and
// both together look up one value. The lists name duplicates as often as they stand in the file.
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size,
                               LPCWSTR fileName) {
    if (buffer == nullptr || size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string path;
    DWORD error = iniPath(fileName, path);
    const std::shared_ptr<const IniText> read = error == ERROR_SUCCESS ? readIniShared(path) : nullptr;
    // An empty text stands in for a file that could not be read, so that the code below needs no
    // second path: it finds nothing and gives an empty list or the default.
    static const IniText kNoFile;
    const IniText& ini = read ? *read : kNoFile;
    bool loaded = read != nullptr;
    DWORD readError = loaded ? ERROR_SUCCESS : (error != ERROR_SUCCESS ? error : GetLastError());
    SetLastError(readError);

    if (section == nullptr) {
        std::vector<std::wstring> names;
        for (const Line& line : ini.lines) {
            std::wstring name;
            if (sectionOf(line, name)) names.push_back(name);
        }
        return copyList(names, buffer, size);
    }
    long header = findSection(ini, section);
    if (key == nullptr) {
        std::vector<std::wstring> names;
        if (header >= 0) {
            size_t end = sectionEnd(ini, static_cast<size_t>(header));
            for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
                std::wstring k, v;
                if (entryOf(ini.lines[i], k, v)) names.push_back(k);
            }
        }
        return copyList(names, buffer, size);
    }
    std::wstring value;
    if (header >= 0 && findKey(ini, static_cast<size_t>(header), key, &value) >= 0) {
        // Quotes are taken off only on the way out; the file keeps them.
        return copyValue(unquoted(value), buffer, size);
    }
    // The default loses its trailing blanks, as Windows does it.
    std::wstring fallback = defaultValue != nullptr ? std::wstring(defaultValue) : std::wstring();
    while (!fallback.empty() && isBlank(fallback.back())) fallback.pop_back();
    // If the file could not be read, the reason set above stays. Set before copyValue, which may
    // replace it with ERROR_MORE_DATA.
    if (loaded) SetLastError(ERROR_FILE_NOT_FOUND);
    return copyValue(fallback, buffer, size);
}

// The default is given when the file or the key is not found. A key whose value does not start
// with a number gives 0 instead.
UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, int defaultValue, LPCWSTR fileName) {
    if (section == nullptr || key == nullptr) return static_cast<UINT>(defaultValue);
    std::string path;
    const std::shared_ptr<const IniText> read =
        iniPath(fileName, path) == ERROR_SUCCESS ? readIniShared(path) : nullptr;
    if (!read) return static_cast<UINT>(defaultValue);
    const IniText& ini = *read;
    long header = findSection(ini, section);
    std::wstring value;
    if (header < 0 || findKey(ini, static_cast<size_t>(header), key, &value) < 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return static_cast<UINT>(defaultValue);
    }
    value = unquoted(value);
    size_t i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == L'-' || value[i] == L'+')) negative = value[i++] == L'-';
    // Unsigned, so a number too large wraps around in a defined way: 4294967297 becomes 1. Reading
    // stops at the first character that is no digit, so "12abc" gives 12.
    uint32_t number = 0;
    for (; i < value.size() && value[i] >= L'0' && value[i] <= L'9'; ++i)
        number = number * 10u + static_cast<uint32_t>(value[i] - L'0');
    SetLastError(ERROR_SUCCESS);
    // A negative number comes back as its two's complement: "-12" gives 4294967284, which the
    // caller turns into -12 by a cast to int.
    return negative ? static_cast<UINT>(0u - number) : static_cast<UINT>(number);
}

BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName) {
    if (section == nullptr) {
        // All three null only asks to flush a cache, and there is none.
        SetLastError(key == nullptr && value == nullptr ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER);
        return key == nullptr && value == nullptr ? TRUE : FALSE;
    }
    // A line break would make the rest of the text into lines of its own (keys or sections
    // nobody wrote), and a "=" in a key would move part of it into the value: both are refused.
    if (hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value) ||
        (key != nullptr && std::wcschr(key, L'=') != nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::wstring s = section;
    if (key == nullptr) {
        // No key means the whole section goes, from its header to the next one, with the comments
        // in it. The false keeps a deletion from creating a missing file.
        return changeIni(fileName, false, [&](IniText& ini) {
            long header = findSection(ini, s);
            if (header < 0) return false;
            size_t end = sectionEnd(ini, static_cast<size_t>(header));
            ini.lines.erase(ini.lines.begin() + header, ini.lines.begin() + static_cast<long>(end));
            return true;
        });
    }
    std::wstring k = key;
    if (value == nullptr) {
        return changeIni(fileName, false, [&](IniText& ini) {
            long header = findSection(ini, s);
            if (header < 0) return false;
            long at = findKey(ini, static_cast<size_t>(header), k, nullptr);
            if (at < 0) return false;
            ini.lines.erase(ini.lines.begin() + at);
            return true;
        });
    }
    std::wstring v = value;
    // Setting a value may create the file, the section and the key, whichever is missing.
    return changeIni(fileName, true, [&](IniText& ini) {
        long header = findSection(ini, s);
        if (header < 0) {
            appendSection(ini, s, {k + L"=" + v});
            return true;
        }
        long at = findKey(ini, static_cast<size_t>(header), k, nullptr);
        if (at < 0) {
            insertIntoSection(ini, static_cast<size_t>(header), {k + L"=" + v});
            return true;
        }
        Line& line = ini.lines[static_cast<size_t>(at)];
        // The key keeps the spelling it has in the file: setting "NAME" to 2 over "Name=1" gives
        // "Name=2".
        std::wstring existingKey, existingValue;
        entryOf(line, existingKey, existingValue);
        std::wstring text = existingKey + L"=" + v;
        // An equal line leaves the file unwritten. The comparison is with the whole line, so "a =
        // b" set to b again still becomes "a=b".
        if (text == line.text) return false;
        line.text = text;
        line.changed = true;
        return true;
    });
}

// Gives the entries as "key=value" put together anew, without blanks around the "=" but with the
// value's quotes; comments and lines without "=" are left out.
DWORD GetPrivateProfileSectionW(LPCWSTR section, LPWSTR buffer, DWORD size, LPCWSTR fileName) {
    if (buffer == nullptr || size == 0 || section == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string path;
    DWORD error = iniPath(fileName, path);
    const std::shared_ptr<const IniText> read = error == ERROR_SUCCESS ? readIniShared(path) : nullptr;
    static const IniText kNoFile;
    const IniText& ini = read ? *read : kNoFile;
    bool loaded = read != nullptr;
    SetLastError(loaded ? ERROR_SUCCESS : (error != ERROR_SUCCESS ? error : GetLastError()));
    std::vector<std::wstring> lines;
    long header = findSection(ini, section);
    if (header >= 0) {
        size_t end = sectionEnd(ini, static_cast<size_t>(header));
        for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
            std::wstring k, v;
            if (entryOf(ini.lines[i], k, v)) lines.push_back(k + L"=" + v);
        }
    }
    return copyList(lines, buffer, size);
}

BOOL WritePrivateProfileSectionW(LPCWSTR section, LPCWSTR lines, LPCWSTR fileName) {
    if (section == nullptr || hasLineBreak(section)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<std::wstring> texts;
    if (lines != nullptr) {
        // The list is a row of zero-ended texts ended by an empty one: for "a=1" and "b=2", p
        // moves on by 4 characters each time and then stops at the closing zero.
        for (const wchar_t* p = lines; *p != L'\0'; p += std::wcslen(p) + 1) {
            if (hasLineBreak(p)) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
            texts.push_back(p);
        }
    }
    std::wstring s = section;
    // Null lines remove the section, header included, and create no file. An empty list keeps or
    // creates the header with nothing below it.
    return changeIni(fileName, lines != nullptr, [&](IniText& ini) {
        long header = findSection(ini, s);
        if (header >= 0) {
            size_t end = sectionEnd(ini, static_cast<size_t>(header));
            // The lines below the header go first; header stays a valid index for the steps that
            // follow.
            ini.lines.erase(ini.lines.begin() + header + 1, ini.lines.begin() + static_cast<long>(end));
            if (lines == nullptr) {
                ini.lines.erase(ini.lines.begin() + header);
            } else {
                std::vector<Line> added;
                for (const std::wstring& t : texts) added.push_back(newLine(t, ini));
                // A header that was the file's last line may have no line end, and the first added
                // line would run on in it.
                if (ini.lines[static_cast<size_t>(header)].ending.empty())
                    ini.lines[static_cast<size_t>(header)].ending = ini.newline;
                ini.lines.insert(ini.lines.begin() + header + 1, added.begin(), added.end());
            }
            return true;
        }
        if (lines == nullptr) return false;
        appendSection(ini, s, texts);
        return true;
    });
}

DWORD GetPrivateProfileSectionNamesW(LPWSTR buffer, DWORD size, LPCWSTR fileName) {
    if (buffer == nullptr || size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A null section selects the list of section names, and the null key and default are not
    // looked at on that path.
    return GetPrivateProfileStringW(nullptr, nullptr, nullptr, buffer, size, fileName);
}
