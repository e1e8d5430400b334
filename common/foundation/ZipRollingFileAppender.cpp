#include "common/foundation/ZipRollingFileAppender.h"

#include <condition_variable>
#include <cstdio>
#include <log4cpp/LoggingEvent.hh>
#include <log4cpp/Priority.hh>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "common/foundation/ResultCodes.h"
#include "common/foundation/ZipUtility.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/Text.h"

// The zipping state of one log file, shared by its appenders and by the thread that zips.
struct ZipRollingFileAppender::Job {
    ~Job() {
        // The appenders join the thread; should the last owner be the thread itself, it lets go.
        if (!worker.joinable()) return;
        if (worker.get_id() == std::this_thread::get_id())
            worker.detach();
        else
            worker.join();
    }

    // Held while backups are shifted or zipped: the two never meet.
    std::mutex files;
    std::mutex state;
    std::condition_variable idle;
    bool running = false;
    bool pending = false;
    // Failures of the shift of backups and of the zipping, written into the log file ahead of its
    // next line: the shift runs inside a log call and the zipping beside one, where the facade
    // cannot be called again. Guarded by state.
    std::vector<std::string> failures;
    // The zipping thread, owned by the job and joined by the appenders (guarded by state).
    std::thread worker;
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

// A failed step of the roll-over, as the log line that reports it says it.
std::string stepFailure(const char* step, const std::string& path) {
    return std::string(step) + " failed (error " + std::to_string(GetLastError()) + "): " + path;
}

// The text of a failure line, in the form of the facade's own lines.
std::string failureLine(const std::string& failure) {
    char prefix[64];
    std::snprintf(prefix, sizeof(prefix), "[%12s] [%7s] [%s]: ", "LogInfo", "ERROR",
                  "ZipRollingFileAppender");
    return prefix + failure + "[" + std::to_string(resultcode::kFailed) + "]";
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
    // No zipping thread outlives the appenders of its log file: logging that shuts down waits here.
    joinZipThread();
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
    std::thread previous;
    {
        std::lock_guard<std::mutex> lock(job_->state);
        previous = std::move(job_->worker);
    }
    // A new pass starts only once the previous one has said it is done: this join is short.
    if (previous.joinable()) previous.join();
    std::thread started(std::move(work));
    std::lock_guard<std::mutex> lock(job_->state);
    job_->worker = std::move(started);
}

void ZipRollingFileAppender::joinZipThread() {
    if (!job_) return;
    std::thread finishing;
    {
        std::lock_guard<std::mutex> lock(job_->state);
        finishing = std::move(job_->worker);
    }
    if (!finishing.joinable()) return;
    if (finishing.get_id() == std::this_thread::get_id()) {
        finishing.detach();
        return;
    }
    finishing.join();
}

void ZipRollingFileAppender::_append(const log4cpp::LoggingEvent& event) {
    std::vector<std::string> failures;
    {
        std::lock_guard<std::mutex> lock(job_->state);
        failures.swap(job_->failures);
    }
    for (const auto& failure : failures) {
        log4cpp::RollingFileAppender::_append(log4cpp::LoggingEvent(event.categoryName, failureLine(failure),
                                                                    event.ndc, log4cpp::Priority::ERROR));
    }
    log4cpp::RollingFileAppender::_append(event);
}

void ZipRollingFileAppender::rollOver() {
    if (windowsName_.empty()) {
        log4cpp::RollingFileAppender::rollOver();
        return;
    }
    const unsigned maxIndex = _maxBackupIndex;
    const unsigned short width = _maxBackupIndexWidth;
    {
        std::vector<std::string> failures;
        std::lock_guard<std::mutex> files(job_->files);
        if (maxIndex > 0) {
            const std::string oldest = numbered(windowsName_, maxIndex, width);
            if (!DeleteFileA(oldest.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
                failures.push_back(stepFailure("delete", oldest));
            }
            for (unsigned i = maxIndex; i >= 2; --i) {
                const std::string from = numbered(windowsName_, i - 1, width);
                if (!MoveFileA(from.c_str(), numbered(windowsName_, i, width).c_str()) &&
                    GetLastError() != ERROR_FILE_NOT_FOUND) {
                    failures.push_back(stepFailure("move", from));
                }
            }
            if (!MoveFileA(windowsName_.c_str(), numbered(windowsName_, 1, width).c_str())) {
                failures.push_back(stepFailure("move", windowsName_));
            }
        }
        if (!failures.empty()) {
            std::lock_guard<std::mutex> lock(job_->state);
            job_->failures.insert(job_->failures.end(), failures.begin(), failures.end());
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
            std::vector<std::string> failures;
            {
                std::lock_guard<std::mutex> files(job->files);
                try {
                    std::string failure;
                    zipRolledLogs(maxIndex, width, name, &failure);
                    if (!failure.empty()) failures.push_back(failure);
                } catch (const std::exception& e) {
                    // Nothing may leave the thread; the backups stay for the next roll-over.
                    failures.push_back(std::string("zipping failed: ") + e.what());
                } catch (...) {
                    failures.push_back("zipping failed");
                }
            }
            std::lock_guard<std::mutex> lock(job->state);
            job->failures.insert(job->failures.end(), failures.begin(), failures.end());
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
