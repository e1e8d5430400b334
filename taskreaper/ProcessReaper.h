#pragma once
// The process reaper: ends processes by image name or window title with the process-ending tool,
// starts the file manager again after ending it, and creates or removes the scheduled start task
// (with the automatic-start value). Every tool runs through the command interpreter with its
// window hidden and its output read from a pipe.
#include <string>
#include <vector>

#include "platform/kobj/KernelObjects.h"
#include "platform/win/WinTypes.h"

namespace taskreaper {

// ---- fixed texts ----
extern const wchar_t kInterpreterPrefix[];
extern const wchar_t kProcessEndingHead[];
extern const wchar_t kImageNameFilterHead[];
extern const wchar_t kWindowTitleFilterHead[];
extern const wchar_t kExplorerCommand[];
extern const wchar_t kTaskRemovalCommand[];
extern const wchar_t kTaskCreationHead[];
extern const wchar_t kSettingKey[];
extern const wchar_t kRunKey[];
extern const wchar_t kRunValueName[];

// ---- running a command ----
struct CommandRun {
    bool started = false;
    // The tool's exit code (the interpreter passes it on); STILL_ACTIVE for a command not waited for.
    DWORD exitCode = STILL_ACTIVE;
    std::string output;  // standard output and error together, in the console's code page
};

// Runs "Cmd.exe /C <command>" hidden, its standard output and error on a pipe read to its end.
// The file manager's command runs in the Windows folder and is neither waited for nor read.
CommandRun runCommand(const std::wstring& command);

// ---- the work ----
// Whether an argument may go into a filter: no double quote, percent sign, exclamation point,
// wildcard or control character, any of which would change what the command does.
bool argumentAccepted(const std::wstring& argument);

// The process-ending command for a filter head and an accepted argument.
std::wstring processEndingCommand(const std::wstring& filterHead, const std::wstring& argument);

// Removes the start task.
void cancelTask();
// Removes the start task, then creates it from the install folder's definition and writes the
// automatic-start value when the task tool succeeded.
void createTask();

// The install folder as it may go into the commands and the task: AppPath, an absolute Windows
// path without quotes, %, ! or control characters, "/" read as "\", without a closing "\". False
// for anything else.
bool usableInstallFolder(const std::wstring& appPath, std::wstring& folder);

// The whole program: the switch and its argument (argv[1], argv[2]); the exit code, always 0.
int runReaper(const std::vector<std::wstring>& arguments);

}  // namespace taskreaper
