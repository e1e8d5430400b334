/*
 * Gives code written against Windows the names, widths and error numbers it expects. The integer
 * types come from fixed-width ones, because a Linux long has 8 bytes on 64-bit systems where a
 * Windows LONG has 4. Structures and unions keep the Windows field names, so calling code can fill
 * them in unchanged. Error numbers travel as plain DWORDs through the last error.
 */
#pragma once
// The Windows-shaped types and constants that the code above the platform uses. Sizes follow
// Windows (DWORD is 32-bit unsigned, LONG 32-bit signed), not the Linux C types.
#include <cstdint>
#include <cwchar>

typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef uint64_t DWORD64;
typedef uint16_t WORD;
typedef uint8_t BYTE;
typedef int BOOL;
typedef unsigned int UINT;
// On Linux wchar_t has 4 bytes and not the 2 of Windows, so byte counts of wide text have to use
// sizeof(WCHAR).
typedef wchar_t WCHAR;
typedef wchar_t* LPWSTR;
typedef const wchar_t* LPCWSTR;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef void* HANDLE;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef DWORD* LPDWORD;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// All bits set, and so different from null; a failed open that returns this value passes a plain
// null check.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))
#define MAX_PATH 260
#define INFINITE 0xFFFFFFFFu

// One 64-bit time in two halves; join them as high * 2^32 + low before doing arithmetic.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

typedef uintptr_t ULONG_PTR;

// The request block of an asynchronous call: Internal holds its status while it is pending
// (STATUS_PENDING, 0x103) and when it ended; hEvent is signalled when it ends.
struct OVERLAPPED {
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    // The file position is split into halves: 5 GiB is 0x140000000, so Offset is 0x40000000 and
    // OffsetHigh is 1. Pointer shares the same storage.
    union {
        struct {
            DWORD Offset;
            DWORD OffsetHigh;
        };
        void* Pointer;
    };
    HANDLE hEvent;
};
typedef OVERLAPPED* LPOVERLAPPED;

// The halves overlay QuadPart with the low one first, which fits little-endian machines: a
// QuadPart of 0x100000002 reads as LowPart 2 and HighPart 1. HighPart is signed and carries the
// sign.
union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};

union ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    ULONGLONG QuadPart;
};

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

// Win32 error numbers that the system tests for.
enum : DWORD {
    // These numbers must stay equal to those of Windows, because callers compare, store and print
    // them as bare values.
    ERROR_SUCCESS = 0,
    ERROR_INVALID_FUNCTION = 1,
    ERROR_FILE_NOT_FOUND = 2,
    ERROR_PATH_NOT_FOUND = 3,
    ERROR_TOO_MANY_OPEN_FILES = 4,
    ERROR_ACCESS_DENIED = 5,
    ERROR_INVALID_HANDLE = 6,
    ERROR_NOT_ENOUGH_MEMORY = 8,
    ERROR_INVALID_DATA = 13,
    ERROR_INVALID_DRIVE = 15,
    ERROR_NOT_SAME_DEVICE = 17,
    ERROR_NO_MORE_FILES = 18,
    ERROR_NOT_READY = 21,
    ERROR_SHARING_VIOLATION = 32,
    ERROR_LOCK_VIOLATION = 33,
    ERROR_HANDLE_EOF = 38,
    ERROR_NOT_SUPPORTED = 50,
    ERROR_FILE_EXISTS = 80,
    ERROR_INVALID_PARAMETER = 87,
    ERROR_BROKEN_PIPE = 109,
    ERROR_DISK_FULL = 112,
    ERROR_INSUFFICIENT_BUFFER = 122,
    ERROR_INVALID_NAME = 123,
    ERROR_DIR_NOT_EMPTY = 145,
    ERROR_BAD_PATHNAME = 161,
    ERROR_ALREADY_EXISTS = 183,
    ERROR_FILENAME_EXCED_RANGE = 206,
    ERROR_MORE_DATA = 234,
    ERROR_NO_MORE_ITEMS = 259,
    ERROR_DIRECTORY = 267,
    ERROR_NOT_OWNER = 288,
    ERROR_TIMEOUT = 1460,
    ERROR_JOURNAL_DELETE_IN_PROGRESS = 1178,
    ERROR_JOURNAL_NOT_ACTIVE = 1179,
    ERROR_JOURNAL_ENTRY_DELETED = 1181,
    ERROR_MESSAGE_SYNC_ONLY = 1159,
    ERROR_INVALID_WINDOW_HANDLE = 1400,
    ERROR_TLW_WITH_WSCHILD = 1406,
    ERROR_CANNOT_FIND_WND_CLASS = 1407,
    ERROR_WINDOW_OF_OTHER_THREAD = 1408,
    ERROR_CLASS_ALREADY_EXISTS = 1410,
    ERROR_CLASS_DOES_NOT_EXIST = 1411,
    ERROR_CLASS_HAS_WINDOWS = 1412,
    ERROR_INVALID_INDEX = 1413,
    ERROR_SERVICE_DOES_NOT_EXIST = 1060,
    ERROR_SERVICE_ALREADY_RUNNING = 1056,
    ERROR_SERVICE_NOT_ACTIVE = 1062,
    ERROR_SERVICE_EXISTS = 1073,
    // services, host information and sockets
    ERROR_NETWORK_ACCESS_DENIED = 65,
    ERROR_REQ_NOT_ACCEP = 71,
    ERROR_BUFFER_OVERFLOW = 111,
    ERROR_INVALID_LEVEL = 124,
    ERROR_NO_DATA = 232,
    ERROR_OPERATION_ABORTED = 995,
    ERROR_IO_PENDING = 997,
    ERROR_INVALID_SERVICE_CONTROL = 1052,
    ERROR_SERVICE_REQUEST_TIMEOUT = 1053,
    ERROR_INVALID_SERVICE_ACCOUNT = 1057,
    ERROR_SERVICE_DISABLED = 1058,
    ERROR_SERVICE_CANNOT_ACCEPT_CTRL = 1061,
    ERROR_FAILED_SERVICE_CONTROLLER_CONNECT = 1063,
    ERROR_DATABASE_DOES_NOT_EXIST = 1065,
    ERROR_PROCESS_ABORTED = 1067,
    ERROR_SERVICE_MARKED_FOR_DELETE = 1072,
    ERROR_SERVICE_NOT_IN_EXE = 1083,
    ERROR_NOT_FOUND = 1168,
    ERROR_CONNECTION_INVALID = 1229,
    RPC_S_SERVER_UNAVAILABLE = 1722,
};
