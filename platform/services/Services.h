#pragma once
// Services: the service manager's calls (install, start, stop, status, delete) and, in the service
// program, the dispatcher, the control handler and the status reports.
//
// A service is a record in the machine store of the registry under
// SYSTEM\CurrentControlSet\Services\<name> (program, start type, description, and the process and
// status of its current run). Changing services needs write access to the machine store (5
// otherwise); reading them does not. StartServiceW runs the record's image path, split by the
// Windows command-line rules, as a process of its own in a session of its own (no child of the
// caller, no terminal, standard streams on /dev/null, the caller's environment), records its pid
// and start time, and returns once the program's dispatcher has connected. A stop control becomes
// SIGTERM to the recorded process, and SIGTERM becomes SERVICE_CONTROL_STOP on the dispatcher's
// thread. The status is read from the record and a live check of the recorded process: a process
// that ended (also by kill -9) reads as stopped, and a pid now used by another process is neither
// reported running nor signalled. Nothing starts services at boot: the start types are recorded.
#include "platform/Export.h"
#include "platform/win/WinTypes.h"

struct SC_HANDLE__;
typedef SC_HANDLE__* SC_HANDLE;
typedef SC_HANDLE* LPSC_HANDLE;
struct SERVICE_STATUS_HANDLE__;
typedef SERVICE_STATUS_HANDLE__* SERVICE_STATUS_HANDLE;
typedef BYTE* LPBYTE;

#ifndef NO_ERROR
#define NO_ERROR 0
#endif
#ifndef ERROR_CALL_NOT_IMPLEMENTED
#define ERROR_CALL_NOT_IMPLEMENTED 120
#endif

// ---- access rights ----
#define SC_MANAGER_CONNECT 0x0001u
#define SC_MANAGER_CREATE_SERVICE 0x0002u
#define SC_MANAGER_ENUMERATE_SERVICE 0x0004u
#define SC_MANAGER_LOCK 0x0008u
#define SC_MANAGER_QUERY_LOCK_STATUS 0x0010u
#define SC_MANAGER_MODIFY_BOOT_CONFIG 0x0020u
#define SC_MANAGER_ALL_ACCESS 0x000F003Fu

#define SERVICE_QUERY_CONFIG 0x0001u
#define SERVICE_CHANGE_CONFIG 0x0002u
#define SERVICE_QUERY_STATUS 0x0004u
#define SERVICE_ENUMERATE_DEPENDENTS 0x0008u
#define SERVICE_START 0x0010u
#define SERVICE_STOP 0x0020u
#define SERVICE_PAUSE_CONTINUE 0x0040u
#define SERVICE_INTERROGATE 0x0080u
#define SERVICE_USER_DEFINED_CONTROL 0x0100u
// The standard delete right (0x00010000) is part of SERVICE_ALL_ACCESS and needed by DeleteService.
#define SERVICE_ALL_ACCESS 0x000F01FFu

// ---- service types, start types, error control ----
#define SERVICE_KERNEL_DRIVER 0x00000001u
#define SERVICE_FILE_SYSTEM_DRIVER 0x00000002u
#define SERVICE_WIN32_OWN_PROCESS 0x00000010u
#define SERVICE_WIN32_SHARE_PROCESS 0x00000020u
#define SERVICE_INTERACTIVE_PROCESS 0x00000100u

#define SERVICE_BOOT_START 0x00000000u
#define SERVICE_SYSTEM_START 0x00000001u
#define SERVICE_AUTO_START 0x00000002u
#define SERVICE_DEMAND_START 0x00000003u
#define SERVICE_DISABLED 0x00000004u

#define SERVICE_ERROR_IGNORE 0x00000000u
#define SERVICE_ERROR_NORMAL 0x00000001u
#define SERVICE_ERROR_SEVERE 0x00000002u
#define SERVICE_ERROR_CRITICAL 0x00000003u

// ---- states, accepted controls, controls ----
#define SERVICE_STOPPED 0x00000001u
#define SERVICE_START_PENDING 0x00000002u
#define SERVICE_STOP_PENDING 0x00000003u
#define SERVICE_RUNNING 0x00000004u
#define SERVICE_CONTINUE_PENDING 0x00000005u
#define SERVICE_PAUSE_PENDING 0x00000006u
#define SERVICE_PAUSED 0x00000007u

#define SERVICE_ACCEPT_STOP 0x00000001u
#define SERVICE_ACCEPT_PAUSE_CONTINUE 0x00000002u
#define SERVICE_ACCEPT_SHUTDOWN 0x00000004u

#define SERVICE_CONTROL_STOP 0x00000001u
#define SERVICE_CONTROL_PAUSE 0x00000002u
#define SERVICE_CONTROL_CONTINUE 0x00000003u
#define SERVICE_CONTROL_INTERROGATE 0x00000004u
#define SERVICE_CONTROL_SHUTDOWN 0x00000005u

#define SERVICE_CONFIG_DESCRIPTION 1u

// ---- records ----
struct SERVICE_STATUS {
    DWORD dwServiceType;
    DWORD dwCurrentState;
    DWORD dwControlsAccepted;
    DWORD dwWin32ExitCode;
    DWORD dwServiceSpecificExitCode;
    DWORD dwCheckPoint;
    DWORD dwWaitHint;
};
typedef SERVICE_STATUS* LPSERVICE_STATUS;

struct SERVICE_STATUS_PROCESS {
    DWORD dwServiceType;
    DWORD dwCurrentState;
    DWORD dwControlsAccepted;
    DWORD dwWin32ExitCode;
    DWORD dwServiceSpecificExitCode;
    DWORD dwCheckPoint;
    DWORD dwWaitHint;
    DWORD dwProcessId;  // 0 while stopped
    DWORD dwServiceFlags;
};
typedef SERVICE_STATUS_PROCESS* LPSERVICE_STATUS_PROCESS;

enum SC_STATUS_TYPE { SC_STATUS_PROCESS_INFO = 0 };

struct SERVICE_DESCRIPTIONW {
    LPWSTR lpDescription;
};

typedef void (*LPSERVICE_MAIN_FUNCTIONW)(DWORD argc, LPWSTR* argv);
struct SERVICE_TABLE_ENTRYW {
    LPWSTR lpServiceName;
    LPSERVICE_MAIN_FUNCTIONW lpServiceProc;
};
typedef DWORD (*LPHANDLER_FUNCTION_EX)(DWORD control, DWORD eventType, LPVOID eventData, LPVOID context);

// ---- the service manager ----
// Only the local manager and its one database exist: a machine name gives 1722, a database other
// than "ServicesActive" 1065. Rights that change services need write access to the machine store.
ZPLAT_API SC_HANDLE OpenSCManagerW(LPCWSTR machineName, LPCWSTR databaseName, DWORD desiredAccess);
// 1060 for a service that does not exist; 5 for rights that change it without write access.
ZPLAT_API SC_HANDLE OpenServiceW(SC_HANDLE manager, LPCWSTR serviceName, DWORD desiredAccess);
// Records a service. 1073 when the name is taken, 1072 while a deleted service of that name still
// runs, 123 for names that are empty, longer than 256 or hold "/" or "\", 87 for a missing image
// path and for types, start types and error controls that do not apply to a program service, 1057
// for an account other than LocalSystem (services run as the user that starts them). The password
// is never stored.
ZPLAT_API SC_HANDLE CreateServiceW(SC_HANDLE manager, LPCWSTR serviceName, LPCWSTR displayName,
                                   DWORD desiredAccess, DWORD serviceType, DWORD startType,
                                   DWORD errorControl, LPCWSTR binaryPathName, LPCWSTR loadOrderGroup,
                                   LPDWORD tagId, LPCWSTR dependencies, LPCWSTR serviceStartName,
                                   LPCWSTR password);
// SERVICE_CONFIG_DESCRIPTION only (124 for other levels): a null text keeps the description, an
// empty one removes it.
ZPLAT_API BOOL ChangeServiceConfig2W(SC_HANDLE service, DWORD infoLevel, LPVOID info);
// 1056 while it runs (or starts or stops), 1072 once deleted, 1058 when disabled, 2 or 5 when the
// program cannot be run, 1053 when it ran but its dispatcher did not connect within 30 s of the
// wait clock (or it ended first).
ZPLAT_API BOOL StartServiceW(SC_HANDLE service, DWORD numServiceArgs, LPCWSTR* serviceArgVectors);
// SERVICE_CONTROL_STOP is delivered (as SIGTERM to the recorded process, after its identity was
// checked); SERVICE_CONTROL_INTERROGATE answers the status. 1062 when the service is not running,
// 1061 while it starts or stops, 1052 for a control it does not accept (other controls included),
// 87 for SERVICE_CONTROL_SHUTDOWN and unknown codes. The status is filled in on these failures too.
ZPLAT_API BOOL ControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS serviceStatus);
ZPLAT_API BOOL QueryServiceStatus(SC_HANDLE service, LPSERVICE_STATUS serviceStatus);
// SC_STATUS_PROCESS_INFO into a SERVICE_STATUS_PROCESS (122 with the size needed when smaller).
ZPLAT_API BOOL QueryServiceStatusEx(SC_HANDLE service, SC_STATUS_TYPE infoLevel, LPBYTE buffer,
                                    DWORD bufferSize, LPDWORD bytesNeeded);
// Removes a stopped service's record. A running service goes on running; its record is marked
// (1072 for a second delete, a create or a start of the name) and goes when the service stops.
ZPLAT_API BOOL DeleteService(SC_HANDLE service);
ZPLAT_API BOOL CloseServiceHandle(SC_HANDLE handle);

// ---- the service program ----
// Connects the program to the manager and serves its controls until the service reports
// SERVICE_STOPPED; runs the table's entry on a thread of its own. The control handler runs on the
// calling thread, and the call returns only after the handler has returned and the service has
// reported stopped. 1063 when the process was not started by StartServiceW as that service, 1083
// when the table does not hold it, 1056 when the dispatcher already runs.
ZPLAT_API BOOL StartServiceCtrlDispatcherW(const SERVICE_TABLE_ENTRYW* serviceStartTable);
// Null with 1083 outside the dispatcher's service, 1060 for another name.
ZPLAT_API SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerExW(LPCWSTR serviceName,
                                                              LPHANDLER_FUNCTION_EX handler, LPVOID context);
// Writes the status into the record; SERVICE_STOPPED ends the dispatcher (and removes a deleted
// service's record). 6 for an unknown handle, 87 for an unknown state.
ZPLAT_API BOOL SetServiceStatus(SERVICE_STATUS_HANDLE statusHandle, LPSERVICE_STATUS serviceStatus);
