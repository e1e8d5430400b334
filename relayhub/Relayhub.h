#pragma once
// The add-in IPC server inside the main program's process. startService answers 0 as soon as the
// server's worker thread runs (non-zero only when it cannot be made); the worker then chooses a
// loopback port, serves on it and publishes it as "Port" for the plug-ins. stopService ends the
// server in every state and waits for the worker: 0, or -1 when stopping the server failed.
#include "relayhub/RelayhubExport.h"

extern "C" {
RELAYHUB_API int startService();
RELAYHUB_API int stopService();
}
