#pragma once
// The entry of the main program: one verb of the command line, one running instance per user by
// the named single-instance event, the client's two scheduled start tasks, and the start-up body
// that prepares the process, creates the main window, runs the message loop and shuts down.
#include <string>

#include "platform/messages/WindowTypes.h"
#include "platform/registry/Registry.h"
#include "platform/win/WinTypes.h"

namespace Vessa {
class MainFrame;
}

// "A1CCCA3C-64DA-4BF7-8153-ADAEF7E163D7": created by the running program, never signalled; the
// plug-ins test that it opens.
extern const wchar_t* const kSingleInstanceEventName;
// The two start tasks, always handled in this order.
extern const wchar_t* const kStartTaskNames[2];

// Exit codes: -1000 for a bad command line or verb, -1 when an exception escaped, the Windows
// error when the event could not be made or an instance ran, else the start-up body's 0.
int wWinMain(HINSTANCE instance, HINSTANCE previousInstance, LPWSTR commandLine, int showCommand);

// Start page 0 (default) or 7 (backup); show false keeps the program in the tray. Returns 1 when
// the message loop's quit carried 1 (the login window's close, a sign-out with IsLogOut 0), else 0.
int runApplication(HINSTANCE instance, bool show, int startPage);

// The task tool's verdicts: true when it ended with exit code 0.
bool deleteScheduledTask(const std::wstring& taskName);
bool queryScheduledTask(const std::wstring& taskName);

// Writes the number as decimal text (REG_SZ); the Windows error, 0 on success.
LONG writeRegistryString(HKEY root, const std::wstring& subKey, const std::wstring& valueName, DWORD number);

namespace programentry {

// Whether the window is the main window of a running "zivra.exe" of this user (the stored handle
// may be of an earlier run, its number taken by another program since).
bool isRunningProgramWindow(HWND window);

// The main window the start-up body creates, for the test that drives the start-up itself.
Vessa::MainFrame* createdMainFrame();

}  // namespace programentry
