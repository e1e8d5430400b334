#pragma once
// A rolling file appender whose roll-over zips the rolled files on a thread of its own: after the
// usual shift of numbered backups, every plain backup becomes a numbered archive
// (name.1.zip newest ... name.N.zip oldest).
//
// One zipping job at a time runs per log file, and backups are never shifted while it works on
// them, so a roll-over that comes while the previous one is still zipping waits for that pass and
// is zipped right after it. The zipping thread belongs to the log file's job and is joined when its
// appenders go (logging that shuts down), so that no thread writes after it. Failures of the
// shift and of the zipping are logged once, ahead of the next line of the log file.
#include <functional>
#include <log4cpp/RollingFileAppender.hh>
#include <memory>
#include <string>

#include "common/foundation/FoundationExport.h"

class FOUNDATION_API ZipRollingFileAppender : public log4cpp::RollingFileAppender {
public:
    ZipRollingFileAppender(const std::string& name, const std::string& fileName, size_t maxFileSize,
                           unsigned int maxBackupIndex, bool append = true, mode_t mode = 0600);
    ~ZipRollingFileAppender() override;

    void rollOver() override;

    // The file that a file appender writes.
    static std::string fileNameOf(const log4cpp::FileAppender& appender);
    // Returns once no zipping job of the log file (as the appender names it) is running or pending.
    static void waitForZipping(const std::string& fileName);

    // The zipping state of one log file (inside the implementation).
    struct Job;

protected:
    void _append(const log4cpp::LoggingEvent& event) override;
    // Runs the job on a thread that the log file's job owns; throws when no thread can be started.
    virtual void startZipThread(std::function<void()> job);

private:
    void joinZipThread();

    std::shared_ptr<Job> job_;
    // The log file in Windows form; empty when no mapped drive holds it, and then the roll-over
    // keeps plain backups only.
    std::string windowsName_;
};
