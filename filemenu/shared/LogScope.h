#pragma once
// Logging of the menu extension. The extension lives inside the file manager, so it keeps no log
// open between its statements: every statement opens a scope, which starts the logger (the
// properties "log4cpp.conf" and the file "Filemenu.log", both in the folder Zivra of the user's
// local application data folder), writes its line through CLogAssist::WriteLog and ends the scope.
// The logger stops when the last scope open on any thread ends, so a thread that stops logging
// never cuts off a line that another thread is writing.
//
//     { plugin::LogScope scope(true); CLogAssist::WriteLog(__FUNCTION__, __LINE__, "Filemenu", 500, 0,
//     "..."); }
#include <string>

namespace plugin {

class LogScope {
public:
    // start false: the scope does nothing.
    explicit LogScope(bool start = true);
    ~LogScope();
    LogScope(const LogScope&) = delete;
    LogScope& operator=(const LogScope&) = delete;

    // The scopes open now, on all threads.
    static int openScopes();

private:
    bool counted_;
};

// Windows paths of the logger's two files; empty when the local application data folder is unknown.
std::wstring logConfigPath();
std::wstring logFilePath();

}  // namespace plugin
