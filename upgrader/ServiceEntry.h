#pragma once
// The program upgrader as a service: its command line, the service's main function and its
// control handler.
#include <string>
#include <vector>

#include "platform/services/Services.h"

namespace upgrader {

// Runs the command line (the arguments after the program name); each message is one line on
// standard output. Always 0.
int runCommandLine(const std::vector<std::wstring>& arguments);

bool isServiceInstalled();
void ServiceMain(DWORD argc, LPWSTR* argv);
DWORD ServiceCtrlHandler(DWORD control, DWORD eventType, LPVOID eventData, LPVOID context);

}  // namespace upgrader
