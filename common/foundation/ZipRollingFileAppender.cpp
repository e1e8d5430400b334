#include "common/foundation/ZipRollingFileAppender.h"

#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include "common/foundation/ZipUtility.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/Text.h"

// The zipping state of one log file, shared by its appenders and by the thread that zips.
struct ZipRollingFileAppender::Job {
    // Held while backups are shifted or zipped: the two never meet.
    std::mutex files;
    std::mutex state;
    std::condition_variable idle;
    bool running = false;
    bool pending = false;
};

namespace {

// The jobs by log file. Never destroyed: log4cpp may delete appenders while the process exits,
// after this module's own statics are gone.
std::mutex& jobsMutex() {
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}
std::map<std::string, std::weak_ptr<ZipRollingFileAppender::Job>>& jobs() {
    static auto* all = new std::map<std::string, std::weak_ptr<ZipRollingFileAppender::Job>>;
    return *all;
}

struct FileNameAccess : log4cpp::FileAppender {
    static const std::string& of(const log4cpp::FileAppender& appender) {
        return appender.*(&FileNameAccess::_fileName);
    }
};

std::string numbered(const std::string& name, unsigned number, unsigned short width) {
    char digits[32];
    std::snprintf(digits, sizeof(digits), "%0*u", static_cast<int>(width), number);
    return name + "." + digits;
}

std::string windowsFormOf(const std::string& fileName) {
    if (fileName.empty()) return std::string();
    if (fileName[0] == '/') return zplat::wideToAnsi(zplat::linuxToWindowsPath(fileName));
    // A relative name is relative to the current folder.
    wchar_t current[MAX_PATH * 4];
    const DWORD length = GetCurrentDirectoryW(MAX_PATH * 4, current);
    if (length == 0 || length >= MAX_PATH * 4) return std::string();
    std::string relative = fileName;
    for (auto& c : relative) {
        if (c == '/') c = '\\';
    }
    std::string folder = zplat::wideToAnsi(std::wstring(current, length));
    if (!folder.empty() && folder.back() != '\\') folder += '\\';
    return folder + relative;
}

}  // namespace

ZipRollingFileAppender::ZipRollingFileAppender(const std::string& name, const std::string& fileName,
                                               size_t maxFileSize, unsigned int maxBackupIndex, bool append,
                                               mode_t mode)
    : log4cpp::RollingFileAppender(name, fileName, maxFileSize, maxBackupIndex, append, mode),
      windowsName_(windowsFormOf(fileName)) {
    std::lock_guard<std::mutex> lock(jobsMutex());
    auto& entry = jobs()[_fileName];
    job_ = entry.lock();
    if (!job_) {
        job_ = std::make_shared<Job>();
        entry = job_;
    }
}

ZipRollingFileAppender::~ZipRollingFileAppender() {
    std::lock_guard<std::mutex> lock(jobsMutex());
    job_.reset();
    auto it = jobs().find(_fileName);
    if (it != jobs().end() && it->second.expired()) jobs().erase(it);
}

std::string ZipRollingFileAppender::fileNameOf(const log4cpp::FileAppender& appender) {
    return FileNameAccess::of(appender);
}

void ZipRollingFileAppender::waitForZipping(const std::string& fileName) {
    std::shared_ptr<Job> job;
    {
        std::lock_guard<std::mutex> lock(jobsMutex());
        auto it = jobs().find(fileName);
        if (it != jobs().end()) job = it->second.lock();
    }
    if (!job) return;
    std::unique_lock<std::mutex> lock(job->state);
    job->idle.wait(lock, [&] { return !job->running; });
}

void ZipRollingFileAppender::startZipThread(std::function<void()> work) {
    std::thread(std::move(work)).detach();
}

void ZipRollingFileAppender::rollOver() {
    if (windowsName_.empty()) {
        log4cpp::RollingFileAppender::rollOver();
        return;
    }
    const unsigned maxIndex = _maxBackupIndex;
    const unsigned short width = _maxBackupIndexWidth;
    {
        std::lock_guard<std::mutex> files(job_->files);
        if (maxIndex > 0) {
            DeleteFileA(numbered(windowsName_, maxIndex, width).c_str());
            for (unsigned i = maxIndex; i >= 2; --i) {
                MoveFileA(numbered(windowsName_, i - 1, width).c_str(),
                          numbered(windowsName_, i, width).c_str());
            }
            MoveFileA(windowsName_.c_str(), numbered(windowsName_, 1, width).c_str());
        }
    }
    // Opens the new log file and only then lets go of the old one.
    reopen();

    {
        std::lock_guard<std::mutex> lock(job_->state);
        if (job_->running) {
            // The running job makes one more pass when it is done.
            job_->pending = true;
            return;
        }
        job_->running = true;
    }
    std::shared_ptr<Job> job = job_;
    const std::string name = windowsName_;
    auto work = [job, maxIndex, width, name]() {
        for (;;) {
            {
                std::lock_guard<std::mutex> files(job->files);
                try {
                    zipRolledLogs(maxIndex, width, name);
                } catch (...) {
                    // Nothing may leave the thread; the backups stay for the next roll-over.
                }
            }
            std::lock_guard<std::mutex> lock(job->state);
            if (job->pending) {
                job->pending = false;
                continue;
            }
            job->running = false;
            job->idle.notify_all();
            return;
        }
    };
    try {
        startZipThread(work);
    } catch (...) {
        // No thread now: the plain backups wait for the next roll-over, and the log call goes on.
        std::lock_guard<std::mutex> lock(job_->state);
        job_->running = false;
        job_->pending = false;
        job_->idle.notify_all();
    }
}
