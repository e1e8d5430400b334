// The stand-in of the task tool schtasks.exe, over the user's tasks folder: one file
// "<task name>.xml" per task, holding its definition (ZIVRA_TASKS_DIR, else "tasks" in the user's
// data folder; the folder is the user's alone). Task names are matched without regard to letter
// case, switches too.
//
//   /create /TN <name> /XML <definition file> [/F]   stores the task; the definition must be a task
//                                                    definition naming the account
//                                                    (Principals/Principal/UserId) and the program
//                                                    (Actions/Exec/Command); /F replaces a task
//   /delete /TN <name> /F                            removes the task
//   /query /TN <name>                                shows the task
//
// Exit code 0 on success, 1 on any failure. Messages are in the user's language: Chinese, German,
// else English; success lines go to the standard output, errors to the standard error.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <tinyxml.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/fs/DriveMap.h"
#include "platform/hostinfo/Locale.h"
#include "platform/knownfolders/KnownFolders.h"
#include "platform/text/Text.h"

namespace {

const int kFailed = 1;
// A definition is a small document; anything larger is no task definition.
const off_t kLargestDefinition = 1 << 20;

enum Message {
    kCreated,
    kDeleted,
    kNotFound,
    kExists,
    kMalformed,
    kIncomplete,
    kBadName,
    kSyntax,
    kDenied,
    kFolder,
    kTaskName,
    kNextRun,
    kStatus,
    kReady,
    kMessageCount
};

// %s is the task name where a message names it.
const char* const kEnglish[kMessageCount] = {
    "SUCCESS: The scheduled task \"%s\" has successfully been created.",
    "SUCCESS: The scheduled task \"%s\" was successfully deleted.",
    "ERROR: The system cannot find the file specified.",
    "ERROR: Cannot create a file when that file already exists.",
    "ERROR: The task XML is malformed.",
    "ERROR: The task XML is missing a required element or attribute.",
    "ERROR: The filename, directory name, or volume label syntax is incorrect.",
    "ERROR: Invalid syntax.\nType \"SCHTASKS /?\" for usage.",
    "ERROR: Access is denied.",
    "Folder: \\",
    "TaskName",
    "Next Run Time",
    "Status",
    "Ready",
};
const char* const kChinese[kMessageCount] = {
    "成功: 成功创建计划任务 \"%s\"。",
    "成功: 计划的任务 \"%s\" 被成功删除。",
    "错误: 系统找不到指定的文件。",
    "错误: 当文件已存在时，无法创建该文件。",
    "错误: 任务 XML 格式不正确。",
    "错误: 任务 XML 缺少必需的元素或属性。",
    "错误: 文件名、目录名或卷标语法不正确。",
    "错误: 无效语法。\n键入 \"SCHTASKS /?\" 以了解用法。",
    "错误: 拒绝访问。",
    "文件夹: \\",
    "任务名",
    "下次运行时间",
    "模式",
    "就绪",
};
const char* const kGerman[kMessageCount] = {
    "ERFOLGREICH: Die geplante Aufgabe \"%s\" wurde erfolgreich erstellt.",
    "ERFOLGREICH: Die geplante Aufgabe \"%s\" wurde erfolgreich gelöscht.",
    "FEHLER: Das System kann die angegebene Datei nicht finden.",
    "FEHLER: Eine Datei kann nicht erstellt werden, wenn sie bereits vorhanden ist.",
    "FEHLER: Der Aufgaben-XML-Code ist falsch formatiert.",
    "FEHLER: Im Aufgaben-XML-Code fehlt ein erforderliches Element oder Attribut.",
    "FEHLER: Die Syntax für den Dateinamen, Verzeichnisnamen oder die Datenträgerbezeichnung ist falsch.",
    "FEHLER: Ungültige Syntax.\nGeben Sie \"SCHTASKS /?\" ein, um die Syntax anzuzeigen.",
    "FEHLER: Zugriff verweigert",
    "Ordner: \\",
    "Aufgabenname",
    "Nächste Laufzeit",
    "Status",
    "Bereit",
};

const char* const* messages() {
    const LANGID primary = static_cast<LANGID>(GetUserDefaultUILanguage() & 0x3ff);
    if (primary == 0x04) return kChinese;
    if (primary == 0x07) return kGerman;
    return kEnglish;
}

std::string text(Message m, const std::string& name = std::string()) {
    const std::string pattern = messages()[m];
    const size_t slot = pattern.find("%s");
    return slot == std::string::npos ? pattern : pattern.substr(0, slot) + name + pattern.substr(slot + 2);
}

int failure(Message m) {
    std::fprintf(stderr, "%s\n", text(m).c_str());
    return kFailed;
}

bool sameNoCase(const std::wstring& a, const std::wstring& b) { return StrCmpIW(a.c_str(), b.c_str()) == 0; }

// A task name of the root folder ("\" before it allowed), usable as a file name on Windows: no
// separators, wildcards, quotes or control characters, not "." or "..", not ending in a dot or
// blank. The stored file is the name and ".xml".
bool taskFileName(const std::wstring& given, std::wstring& name) {
    name = !given.empty() && given[0] == L'\\' ? given.substr(1) : given;
    if (name.empty() || name.size() > 200 || name == L"." || name == L"..") return false;
    if (name.back() == L'.' || name.back() == L' ') return false;
    for (wchar_t c : name) {
        if (c < 0x20 || c == 0x7f || std::wstring(L"\\/:*?\"<>|").find(c) != std::wstring::npos) return false;
    }
    return true;
}

std::string tasksFolder() {
    const char* forced = std::getenv("ZIVRA_TASKS_DIR");
    if (forced != nullptr && *forced != '\0') return forced;
    return zplat::userDataFolder() + "/tasks";
}

// Makes the folder (and its parents) for the user alone; false when it cannot be had.
bool makeFolder(const std::string& folder) {
    for (size_t cut = folder.find('/', 1); cut != std::string::npos; cut = folder.find('/', cut + 1))
        ::mkdir(folder.substr(0, cut).c_str(), 0700);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat info;
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The file of an existing task, its name as stored; empty when there is none.
std::string findTask(const std::string& folder, const std::wstring& name,
                     std::wstring* storedName = nullptr) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return std::string();
    std::string found;
    while (struct dirent* entry = ::readdir(dir)) {
        const std::string file = entry->d_name;
        if (file.size() <= 4 || file.compare(file.size() - 4, 4, ".xml") != 0 || file[0] == '.') continue;
        const std::wstring stem = zplat::utf8ToWide(file.substr(0, file.size() - 4));
        if (sameNoCase(stem, name)) {
            found = folder + "/" + file;
            if (storedName) *storedName = stem;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// Holds the folder's lock for the life of the object: create and delete of one name never
// interleave, in any process.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder)
        : fd_(::open((folder + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)) {
        if (fd_ >= 0) {
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_;
};

bool readDefinition(const std::wstring& path, std::string& content, int& error) {
    std::string file = zplat::windowsToLinuxPath(path);
    if (file.empty() && !path.empty() && path[0] == L'/') file = zplat::wideToUtf8(path);
    const int fd = file.empty() ? -1 : ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno == EACCES ? kDenied : kNotFound;
        return false;
    }
    struct stat info;
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (!regular || info.st_size > kLargestDefinition) {
        ::close(fd);
        error = regular ? kMalformed : kNotFound;
        return false;
    }
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) content.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    if (n < 0) {
        error = kDenied;
        return false;
    }
    return true;
}

// The text of the element at the path below the root, trimmed; empty when it is missing.
std::string elementText(TiXmlElement* root, std::initializer_list<const char*> path) {
    TiXmlElement* element = root;
    for (const char* name : path) {
        element = element != nullptr ? element->FirstChildElement(name) : nullptr;
    }
    const char* value = element != nullptr ? element->GetText() : nullptr;
    std::string text = value != nullptr ? value : "";
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Written beside the task and renamed over it, so that a task is always whole.
bool storeTask(const std::string& folder, const std::wstring& name, const std::string& content) {
    const std::string target = folder + "/" + zplat::wideToUtf8(name) + ".xml";
    const std::string temporary = folder + "/.new-" + std::to_string(getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    const bool whole = done == content.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!whole || ::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

int createTask(const std::wstring& name, const std::wstring& definitionPath, bool replace) {
    std::string content;
    int error = kNotFound;
    if (!readDefinition(definitionPath, content, error)) return failure(static_cast<Message>(error));
    TiXmlDocument document;
    document.Parse(content.c_str(), nullptr, TIXML_ENCODING_UTF8);
    TiXmlElement* root = document.RootElement();
    if (document.Error() || root == nullptr || std::string(root->Value()) != "Task")
        return failure(kMalformed);
    if (elementText(root, {"Principals", "Principal", "UserId"}).empty() ||
        elementText(root, {"Actions", "Exec", "Command"}).empty())
        return failure(kIncomplete);

    const std::string folder = tasksFolder();
    if (!makeFolder(folder)) return failure(kDenied);
    FolderLock lock(folder);
    if (!lock.held()) return failure(kDenied);
    const std::string existing = findTask(folder, name);
    if (!existing.empty()) {
        if (!replace) return failure(kExists);
        // The stored spelling of the name may differ; the new one takes its place.
        if (::unlink(existing.c_str()) != 0) return failure(kDenied);
    }
    if (!storeTask(folder, name, content)) return failure(kDenied);
    std::printf("%s\n", text(kCreated, zplat::wideToUtf8(name)).c_str());
    return 0;
}

int deleteTask(const std::wstring& name) {
    const std::string folder = tasksFolder();
    FolderLock lock(folder);
    const std::string existing = findTask(folder, name);
    if (existing.empty()) return failure(kNotFound);
    if (::unlink(existing.c_str()) != 0) return failure(kDenied);
    std::printf("%s\n", text(kDeleted, zplat::wideToUtf8(name)).c_str());
    return 0;
}

// Pads to a number of characters (not bytes), as the tool's columns count them.
std::string column(const std::string& value, size_t width) {
    const size_t characters = zplat::utf8ToWide(value).size();
    return value + std::string(characters < width ? width - characters : 0, ' ') + " ";
}

int queryTask(const std::wstring& name) {
    std::wstring stored;
    if (findTask(tasksFolder(), name, &stored).empty()) return failure(kNotFound);
    std::printf("\n%s\n", text(kFolder).c_str());
    std::printf("%s%s%s\n", column(text(kTaskName), 40).c_str(), column(text(kNextRun), 22).c_str(),
                text(kStatus).c_str());
    std::printf("%s %s %s\n", std::string(40, '=').c_str(), std::string(22, '=').c_str(),
                std::string(15, '=').c_str());
    std::printf("%s%s%s\n", column(zplat::wideToUtf8(stored), 40).c_str(), column("N/A", 22).c_str(),
                text(kReady).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::wstring> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(zplat::utf8ToWide(argv[i]));
    if (arguments.empty()) return failure(kSyntax);
    const std::wstring verb = arguments[0];
    bool haveName = false, haveDefinition = false, force = false;
    std::wstring name, definition;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::wstring& a = arguments[i];
        if (sameNoCase(a, L"/TN") && i + 1 < arguments.size() && !haveName) {
            name = arguments[++i];
            haveName = true;
        } else if (sameNoCase(a, L"/XML") && i + 1 < arguments.size() && !haveDefinition) {
            definition = arguments[++i];
            haveDefinition = true;
        } else if (sameNoCase(a, L"/F") && !force) {
            force = true;
        } else {
            return failure(kSyntax);
        }
    }
    if (!haveName) return failure(kSyntax);
    std::wstring fileName;
    const bool nameUsable = taskFileName(name, fileName);
    if (sameNoCase(verb, L"/create")) {
        if (!haveDefinition) return failure(kSyntax);
        return nameUsable ? createTask(fileName, definition, force) : failure(kBadName);
    }
    if (haveDefinition) return failure(kSyntax);
    if (sameNoCase(verb, L"/delete")) {
        // Removing asks first unless forced; there is nobody to ask here.
        if (!force) return failure(kSyntax);
        return nameUsable ? deleteTask(fileName) : failure(kNotFound);
    }
    if (sameNoCase(verb, L"/query") && !force) return nameUsable ? queryTask(fileName) : failure(kNotFound);
    return failure(kSyntax);
}
