#pragma once
// The program usnwatch as a service: its command line, the service's main function and its
// control handler.
#include <string>
#include <vector>

#include "platform/services/Services.h"

namespace usnwatch {

// Runs the command line (the arguments after the program name); each message is one line on
// standard output. The result is the exit code: 0, except for a service run whose server failed.
int runCommandLine(const std::vector<std::wstring>& arguments);

bool isServiceInstalled();
void ServiceMain(DWORD argc, LPWSTR* argv);
DWORD ServiceCtrlHandler(DWORD control, DWORD eventType, LPVOID eventData, LPVOID context);

}  // namespace usnwatch
