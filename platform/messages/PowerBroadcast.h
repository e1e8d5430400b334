#pragma once
// The power broadcast: while a process has windows, a watcher compares the power status
// (GetSystemPowerStatus) with the one it saw last and, when the power source or the battery's
// state changed, posts WM_POWERBROADCAST with PBT_APMPOWERSTATUSCHANGE to every top-level window
// of the process, as the system tells every application. Internal to the window module; tests
// wake the watcher through zplat::signalPowerChange (Window.h).
namespace zplat {
namespace messages {

// Starts the watcher once per process (the first window does it).
void startPowerWatch();

}  // namespace messages
}  // namespace zplat
