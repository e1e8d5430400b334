#pragma once
// Programs started for the signed-in user of the machine, and programs run from a file that was
// checked first.
//
// The session user is the owner of the active session of the first seat, as logind records it
// (/run/systemd/seats/seat0, ACTIVE_UID). ZIVRA_SESSION_USER replaces it for tests: a user name or
// a uid, or an empty text for "nobody is signed in".
//
// An executable is opened once (no link followed) and its content read through that open file;
// the program started from it is that same file (fexecve), so a file swapped in after the check
// never runs.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Export.h"
#include "platform/process/Process.h"
#include "platform/win/WinTypes.h"

namespace zplat {

// The uid and name of the active seat session's user; false when nobody is signed in.
ZPLAT_API bool activeSessionUser(uint32_t& uid, std::wstring& name);
// The name of a uid; empty when the system does not know it.
ZPLAT_API std::wstring userNameOf(uint32_t uid);
ZPLAT_API uint32_t currentUserId();

// The pids of the running processes whose program file name equals imageName, ignoring case
// ("Zivra" finds /opt/zivra/zivra). Processes that cannot be inspected are left out.
ZPLAT_API std::vector<DWORD> findProcessesByName(const std::wstring& imageName);

// Starts the program as the user uid (with that user's groups, home and name in the environment):
// directly when the caller is that user, through a change of uid when the caller is root; any
// other caller gets null and 5. Standard input and output go to /dev/null; the process is detached.
ZPLAT_API HANDLE startProcessAsUser(uint32_t uid, const std::wstring& program,
                                    const std::vector<std::wstring>& arguments, DWORD* pid = nullptr);

// A regular file opened for reading without following a link (null and the last error: 2, 5,
// 1921 for a link, 87 for something else than a regular file).
ZPLAT_API HANDLE openExecutable(const std::wstring& path);
// The whole content of the opened file, read through the open file itself.
ZPLAT_API BOOL readExecutable(HANDLE executable, std::string& content);
// Runs the opened file with the arguments (argv[0] is the file's path as opened). Standard input
// and output go to /dev/null; the process is detached. Null and the last error on failure.
ZPLAT_API HANDLE startExecutable(HANDLE executable, const std::vector<std::wstring>& arguments,
                                 DWORD* pid = nullptr);

}  // namespace zplat
