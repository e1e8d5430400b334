#include "common/foundation/CLogAssist.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <log4cpp/BasicLayout.hh>
#include <log4cpp/Category.hh>
#include <log4cpp/PassThroughLayout.hh>
#include <log4cpp/PatternLayout.hh>
#include <log4cpp/PropertyConfigurator.hh>
#include <log4cpp/RollingFileAppender.hh>
#include <log4cpp/SimpleLayout.hh>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/ZipRollingFileAppender.h"
#include "platform/clock/Clock.h"
#include "platform/fs/DriveMap.h"
#include "platform/fs/FileSystem.h"
#include "platform/process/Process.h"
#include "platform/text/Text.h"

namespace {

// The state of this module's copy of the facade. Every module that carries the facade has its own.
std::mutex logMutex;
bool setUp = false;
int outputFlags = 0;
std::atomic<int> threshold{-1};
log4cpp::Category* category = nullptr;
std::string categoryName;
unsigned setUpSequence = 0;

const char kFileNameKey[] = "appender.file.fileName=";

// log4cpp opens its files by Linux path; the system hands Windows-form paths ("C:\\...") to the
// facade, which go through the drive map. Anything else is taken as it is. A Windows path that no
// drive holds gives an empty text.
std::string nativePath(const std::string& path) {
    const bool drive = path.size() >= 2 && path[1] == ':' &&
                       ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'));
    const bool network = path.compare(0, 2, "\\\\") == 0;
    if (!drive && !network) return path;
    return zplat::windowsToLinuxPath(zplat::ansiToWide(path));
}

// The console echo. The window keeps the size it was created with.
void openConsole() {
    AllocConsole();
    SetConsoleTitleA("Log4cpp Console");
}

void closeConsole() { FreeConsole(); }

void writeConsole(const std::string& text, bool failure) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    SetConsoleTextAttribute(out, failure ? 0x0C : 0x07);
    DWORD written = 0;
    WriteConsoleA(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void removeFile(const std::string& path) {
    if (!path.empty()) std::remove(nativePath(path).c_str());
}

std::string trim(const std::string& s) {
    const char* ws = " \t\r\n";
    const auto begin = s.find_first_not_of(ws);
    if (begin == std::string::npos) return std::string();
    const auto end = s.find_last_not_of(ws);
    return s.substr(begin, end - begin + 1);
}

// Log lines can tell much about a user's work: every log file that the module's copy of the
// properties names is the owner's alone from its first byte (log4cpp would create it 0644), and a
// log folder that does not exist yet is created 0700. The files created here are returned, so that
// a set-up that fails takes them away again.
std::vector<std::string> prepareLogFiles(const std::string& configCopy) {
    std::vector<std::string> created;
    std::ifstream in(nativePath(configCopy));
    std::string line;
    while (std::getline(in, line)) {
        const size_t key = line.find(".fileName=");
        if (key == std::string::npos || line.compare(0, 1, "#") == 0) continue;
        const std::string file = trim(line.substr(key + std::strlen(".fileName=")));
        if (file.empty()) continue;
        std::error_code error;
        if (std::filesystem::exists(file, error)) {
            continue;
        }
        const size_t slash = file.rfind('/');
        if (slash != std::string::npos && slash > 0) {
            const std::string folder = file.substr(0, slash);
            if (!std::filesystem::exists(folder, error)) zplat::createOwnerOnlyFolderAt(folder);
        }
        if (zplat::createOwnerOnlyFileAt(file)) created.push_back(file);
    }
    return created;
}

// A category name of this module alone: the log file's stem, then this copy's own address, so
// that two modules naming the same file still never share a category.
std::string moduleCategoryName(const std::string& logFilePath) {
    std::string stem = logFilePath;
    const auto slash = stem.find_last_of("\\/");
    if (slash != std::string::npos) stem = stem.substr(slash + 1);
    const auto dot = stem.find_last_of('.');
    if (dot != std::string::npos && dot > 0) stem = stem.substr(0, dot);
    std::string name;
    for (char c : stem) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '_' || c == '-';
        name += plain ? c : '_';
    }
    if (name.empty()) name = "log";
    char address[32];
    std::snprintf(address, sizeof(address), "@%llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(&logMutex)));
    return name + address;
}

// Appender names may not hold dots: the part between "appender." and the next dot is the name.
std::string appenderPrefix() { return categoryName + "-"; }

// "PRIORITY, a, b" -> "PRIORITY, <prefix>a, <prefix>b"
std::string scopeAppenderList(const std::string& value) {
    std::vector<std::string> tokens;
    std::string::size_type start = 0;
    while (true) {
        const auto comma = value.find(',', start);
        tokens.push_back(
            trim(value.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    std::string out = tokens[0];
    for (size_t i = 1; i < tokens.size(); ++i) {
        if (tokens[i].empty()) continue;
        out += ", " + appenderPrefix() + tokens[i];
    }
    return out;
}

// Rewrites one line of the properties file so that it configures this module's category and
// appenders only. The root category keeps its priority (log4cpp insists on it) but gets no
// appenders; what the file gives the root goes to the module's category, which does not pass
// its events on to the root.
std::vector<std::string> scopeLine(const std::string& line) {
    const std::string trimmed = trim(line);
    const auto eq = line.find('=');
    if (trimmed.empty() || trimmed[0] == '#' || eq == std::string::npos) return {line};
    std::string key = trim(line.substr(0, eq));
    const std::string value = line.substr(eq + 1);
    if (key.compare(0, 8, "log4cpp.") == 0) {
        key = key.substr(8);
    } else if (key.compare(0, 6, "log4j.") == 0) {
        key = key.substr(6);
    }
    if (key == "rootCategory") {
        const std::string list = scopeAppenderList(value);
        const auto comma = list.find(',');
        return {"rootCategory=" + list.substr(0, comma), "category." + categoryName + "=" + list,
                "additivity." + categoryName + "=false"};
    }
    if (key.compare(0, 9, "category.") == 0) {
        return {"category." + categoryName + "." + key.substr(9) + "=" + scopeAppenderList(value)};
    }
    if (key.compare(0, 11, "additivity.") == 0) {
        return {"additivity." + categoryName + "." + key.substr(11) + "=" + value};
    }
    if (key.compare(0, 9, "appender.") == 0) {
        return {"appender." + appenderPrefix() + key.substr(9) + "=" + value};
    }
    return {line};
}

// The categories that a set-up of this module configured.
std::vector<log4cpp::Category*> moduleCategories() {
    std::vector<log4cpp::Category*> result;
    std::unique_ptr<std::vector<log4cpp::Category*>> all(log4cpp::Category::getCurrentCategories());
    if (!all) return result;
    for (auto* c : *all) {
        const std::string& name = c->getName();
        if (name == categoryName || name.compare(0, categoryName.size() + 1, categoryName + ".") == 0) {
            result.push_back(c);
        }
    }
    return result;
}

// Detaches and closes every appender of this module's categories. log4cpp deletes the appenders
// that a category owns; the ones the configurator attached without handing them over would only
// go at a global shut-down, which must not happen while other modules log.
void removeModuleAppenders() {
    const auto categories = moduleCategories();
    std::set<log4cpp::Appender*> owned;
    std::set<log4cpp::Appender*> borrowed;
    for (auto* c : categories) {
        for (auto* a : c->getAllAppenders()) (c->ownsAppender(a) ? owned : borrowed).insert(a);
    }
    for (auto* c : categories) c->removeAllAppenders();
    for (auto* a : borrowed) {
        if (!owned.count(a)) delete a;
    }
}

// Reads the layout of a configured appender; log4cpp only lets subclasses see it.
struct LayoutAccess : log4cpp::LayoutAppender {
    static log4cpp::Layout& of(log4cpp::LayoutAppender& appender) {
        return (appender.*(&LayoutAccess::_getLayout))();
    }
};

log4cpp::Layout* copyLayout(log4cpp::LayoutAppender& appender) {
    log4cpp::Layout& layout = LayoutAccess::of(appender);
    if (auto* pattern = dynamic_cast<log4cpp::PatternLayout*>(&layout)) {
        auto copy = std::make_unique<log4cpp::PatternLayout>();
        copy->setConversionPattern(pattern->getConversionPattern());
        return copy.release();
    }
    if (dynamic_cast<log4cpp::SimpleLayout*>(&layout)) return new log4cpp::SimpleLayout();
    if (dynamic_cast<log4cpp::PassThroughLayout*>(&layout)) return new log4cpp::PassThroughLayout();
    return new log4cpp::BasicLayout();
}

// The rolling appender named "file" gives way to one that zips what it rolls over, with the
// same file, limits, layout and threshold.
void installZippingAppender(log4cpp::Category& target) {
    const std::string name = appenderPrefix() + "file";
    auto* rolling = dynamic_cast<log4cpp::RollingFileAppender*>(target.getAppender(name));
    if (!rolling || dynamic_cast<ZipRollingFileAppender*>(rolling)) return;
    const std::string fileName = ZipRollingFileAppender::fileNameOf(*rolling);
    const size_t maxFileSize = rolling->getMaxFileSize();
    const unsigned maxBackupIndex = rolling->getMaxBackupIndex();
    const log4cpp::Priority::Value appenderThreshold = rolling->getThreshold();
    std::unique_ptr<log4cpp::Layout> layout(copyLayout(*rolling));
    // The old appender goes first: appenders are known to log4cpp by name.
    const bool owned = target.ownsAppender(rolling);
    target.removeAppender(rolling);
    if (!owned) delete rolling;
    auto zipping =
        std::make_unique<ZipRollingFileAppender>(name, fileName, maxFileSize, maxBackupIndex, true, 0600);
    zipping->setLayout(layout.release());
    zipping->setThreshold(appenderThreshold);
    target.addAppender(zipping.release());
}

const char kBannerEdge[] = "##############################################################";

std::string banner(const std::string& title, const std::string& levelName, bool finalLineEnd) {
    const std::string blank = "#" + std::string(61, ' ');
    std::string text;
    text += kBannerEdge;
    text += "\n" + blank + "\n";
    text += "#" + std::string(20, ' ') + title + "\n";
    text += "#" + std::string(20, ' ') + CLogAssist::GetLocalTimeText() + std::string(18, ' ') + "\n";
    text += "#                    [level: " + levelName + "       ]       \n";
    text += blank + "\n";
    text += kBannerEdge;
    if (finalLineEnd) text += "\n";
    return text;
}

}  // namespace

CLogAssist::CLogAssist() {}
CLogAssist::~CLogAssist() {}

int CLogAssist::InitFileLog(const std::string& configPath, int flags, const std::string& logFilePath) {
    std::string tmpPath;
    std::vector<std::string> createdLogs;
    {
        std::lock_guard<std::mutex> lock(logMutex);
        if (setUp) return 0;
        // Fixed once chosen, so that a later set-up of this module finds its own category again.
        if (categoryName.empty()) categoryName = moduleCategoryName(logFilePath);
        // A copy of its own for each set-up: processes and modules that share one properties file
        // must not write over or delete each other's copy.
        char suffix[64];
        std::snprintf(suffix, sizeof(suffix), ".%lu-%lu-%u.tmp",
                      static_cast<unsigned long>(GetCurrentProcessId()),
                      static_cast<unsigned long>(GetCurrentThreadId()), ++setUpSequence);
        tmpPath = configPath + suffix;
        try {
            if (!ReplaceLogFileName(configPath, logFilePath, tmpPath)) {
                std::printf("can not modify configure file of %s.\n", configPath.c_str());
                removeFile(tmpPath);
                return resultcode::kFailed;
            }
            createdLogs = prepareLogFiles(tmpPath);
            log4cpp::PropertyConfigurator::configure(nativePath(tmpPath));
            log4cpp::Category& own = log4cpp::Category::getInstance(categoryName);
            installZippingAppender(own);
            category = &own;
            setUp = true;
            outputFlags = flags;
            threshold = own.getChainedPriority();
            if (flags & OUTPUT_CONSOLE) openConsole();
        } catch (...) {
            std::printf("unkown error occur on init log file of %s.\n", configPath.c_str());
            // A half-done configuration must not keep files open or write anywhere.
            removeModuleAppenders();
            setUp = false;
            outputFlags = 0;
            category = nullptr;
            removeFile(tmpPath);
            for (const auto& file : createdLogs) std::remove(file.c_str());
            return resultcode::kFailed;
        }
    }
    removeFile(tmpPath);
    WriteLog("CLogAssist::InitFileLog", 355, "LogInfo", loglevel::kEvent, resultcode::kOk, "%s",
             banner("[startup log service]" + std::string(20, ' '), GetLevelName(threshold), false).c_str());
    return 0;
}

void CLogAssist::UnInitFileLog() {
    {
        std::lock_guard<std::mutex> lock(logMutex);
        if (!setUp) return;
    }
    WriteLog("CLogAssist::UnInitFileLog", 408, "LogInfo", loglevel::kEvent, resultcode::kOk, "%s",
             banner("[shutdown log service]" + std::string(19, ' '), GetLevelName(threshold), true).c_str());
    std::lock_guard<std::mutex> lock(logMutex);
    // Only this module's appenders close: other modules of the process keep logging.
    removeModuleAppenders();
    if (outputFlags & OUTPUT_CONSOLE) closeConsole();
    setUp = false;
    outputFlags = 0;
    category = nullptr;
    threshold = -1;
}

void CLogAssist::WriteLog(const std::string& function, int line, const std::string& module, int level,
                          int code, const char* format, ...) {
    if (level > threshold.load(std::memory_order_relaxed)) return;
    std::lock_guard<std::mutex> lock(logMutex);
    if (!setUp) return;

    char prefix[256];
    std::snprintf(prefix, sizeof(prefix), "[%12s] [%7s] [%s,%d]: (%5lu) ", module.c_str(),
                  GetLevelName(level).c_str(), function.c_str(), line,
                  static_cast<unsigned long>(GetCurrentThreadId()));

    std::string message;
    if (format) {
        va_list args;
        va_start(args, format);
        message = FormatArgs(format, args);
        va_end(args);
    }

    char codeText[32];
    std::snprintf(codeText, sizeof(codeText), "[%d]", code);

    bool first = true;
    std::string::size_type start = 0;
    while (start <= message.size()) {
        auto end = message.find('\n', start);
        if (end == std::string::npos) end = message.size();
        if (end > start) {
            std::string out = prefix;
            out.append(message, start, end - start);
            if (first) out += codeText;
            first = false;
            OutputLog(level, code, out);
        }
        start = end + 1;
    }
}

std::string CLogAssist::GetLevelName(int level) {
    switch (level) {
        case 0:
            return "EMERG";
        case 300:
            return "ERROR";
        case 400:
            return "WARNING";
        case 500:
            return "EVENT";
        case 700:
            return "TRACE";
        default:
            return "UNKNOWN";
    }
}

std::string CLogAssist::GetLocalTimeText() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    char text[64];
    std::snprintf(text, sizeof(text), "[%04u/%02u/%02u %02u:%02u:%02u] ", now.wYear, now.wMonth, now.wDay,
                  now.wHour, now.wMinute, now.wSecond);
    return text;
}

std::string CLogAssist::FormatArgs(const char* format, va_list args) {
    size_t size = 1024;
    while (true) {
        std::unique_ptr<char[]> buffer(new (std::nothrow) char[size]);
        if (!buffer) return std::string();
        // Each attempt formats from a fresh copy: a list that was walked once cannot be walked again.
        va_list attempt;
        va_copy(attempt, args);
        const int result = std::vsnprintf(buffer.get(), size, format, attempt);
        va_end(attempt);
        if (result < 0) {
            // An encoding error does not go away with a larger buffer.
            if (size >= (1u << 24)) return std::string();
            size *= 2;
        } else if (static_cast<size_t>(result) >= size) {
            size = static_cast<size_t>(result) + 1;
        } else {
            return std::string(buffer.get());
        }
    }
}

bool CLogAssist::ReplaceLogFileName(const std::string& configPath, const std::string& logFilePath,
                                    const std::string& outputPath) {
    std::ifstream in(nativePath(configPath));
    if (!in) {
        std::printf("can not open configure file of %s.\n", configPath.c_str());
        return false;
    }
    const std::string logFileName = nativePath(logFilePath);
    if (!logFilePath.empty() && logFileName.empty()) return false;
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!logFilePath.empty() && line.find(kFileNameKey) != std::string::npos)
            line = kFileNameKey + logFileName;
        for (auto& scoped : scopeLine(line)) lines.push_back(scoped);
    }
    in.close();

    std::ofstream out(nativePath(outputPath), std::ios::out | std::ios::trunc);
    if (!out) return false;
    for (const auto& l : lines) {
        out << l << "\n";
        if (!out) break;
    }
    out.flush();
    return static_cast<bool>(out);
}

const std::string& CLogAssist::DefaultConfiguration() {
    static const std::string text =
        R"conf(# Logging of the system's processes and libraries. Each module points the appender "file" at its
# own log file when it sets logging up; the name below is only used when none is given.
# Levels: EMERG 0, ERROR 300, WARN 400, NOTICE 500 (EVENT), DEBUG 700 (TRACE).
log4cpp.rootCategory=NOTICE, file

# Rolled files are zipped into name.01.zip (newest) ... name.10.zip (oldest).
log4cpp.appender.file=RollingFileAppender
log4cpp.appender.file.fileName=Zivra.log
log4cpp.appender.file.maxFileSize=10485760
log4cpp.appender.file.maxBackupIndex=10
log4cpp.appender.file.append=true
log4cpp.appender.file.layout=PatternLayout
log4cpp.appender.file.layout.ConversionPattern=%d{%Y-%m-%d %H:%M:%S,%l} %m%n
)conf";
    return text;
}

void CLogAssist::OutputLog(int level, int code, std::string& line) {
    if ((outputFlags & OUTPUT_FILE) && category) category->log(level, line);
    if (outputFlags & OUTPUT_CONSOLE) {
        line += "\n";
        line = GetLocalTimeText() + line;
        writeConsole(line, code != 0);
    }
}

int initLogService(const std::string& configPath, int outputFlags, const std::string& logFilePath) {
    return CLogAssist::InitFileLog(configPath, outputFlags, logFilePath);
}

void uninitLogService() { CLogAssist::UnInitFileLog(); }
