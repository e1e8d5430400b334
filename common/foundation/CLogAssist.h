#pragma once
// The logging facade. Every module that carries it keeps its own state, its own log4cpp category
// and its own log file, so that modules of one process never reconfigure each other.
//
// Levels are log4cpp priority values: 0 EMERG, 300 ERROR, 400 WARNING, 500 EVENT, 700 TRACE.
// Outside text always goes in as an argument of "%s", never as the format.
#include <cstdarg>
#include <string>

#include "common/foundation/FoundationExport.h"

class FOUNDATION_API CLogAssist {
public:
    // Output flags.
    enum { OUTPUT_FILE = 0x01, OUTPUT_CONSOLE = 0x10 };

    // Sets logging up from the properties file, with the appender "file" pointed at the log file
    // (the name in the properties file stays when the log file path is empty). 0 on success and
    // when already set up, -1 on failure.
    static int InitFileLog(const std::string& configPath, int outputFlags, const std::string& logFilePath);
    static void UnInitFileLog();
    static void WriteLog(const std::string& function, int line, const std::string& module, int level,
                         int code, const char* format, ...) __attribute__((format(printf, 6, 7)));

    static std::string GetLevelName(int level);
    // "[yyyy/mm/dd hh:mm:ss] " in local time.
    static std::string GetLocalTimeText();
    // The formatted text; the argument list is left untouched, so callers may use it again.
    static std::string FormatArgs(const char* format, va_list args);
    // Writes a copy of the properties file to outputPath in which every line holding
    // "appender.file.fileName=" names the log file (unless the log file path is empty), and whose
    // categories and appenders belong to this module alone. False when either file fails.
    static bool ReplaceLogFileName(const std::string& configPath, const std::string& logFilePath,
                                   const std::string& outputPath);
    // The properties file the system ships (log4cpp.conf of the install folder), for a process that
    // finds none where it looks.
    static const std::string& DefaultConfiguration();
    // Sends one finished line to the outputs chosen at set-up.
    static void OutputLog(int level, int code, std::string& line);

private:
    CLogAssist();
    ~CLogAssist();
};

// The core library's entry points to the facade.
FOUNDATION_API int initLogService(const std::string& configPath, int outputFlags,
                                  const std::string& logFilePath);
FOUNDATION_API void uninitLogService();
