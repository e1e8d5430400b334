#pragma once
// Memory-mapped files: mappings of opened files (or of fresh memory) and views of them.
#include <cstddef>

#include "platform/Export.h"
#include "platform/fs/FileSystem.h"
#include "platform/win/WinTypes.h"

#ifndef ERROR_FILE_INVALID
#define ERROR_FILE_INVALID 1006
#endif
#ifndef ERROR_INVALID_ADDRESS
#define ERROR_INVALID_ADDRESS 487
#endif
#ifndef ERROR_MAPPED_ALIGNMENT
#define ERROR_MAPPED_ALIGNMENT 1132
#endif

typedef size_t SIZE_T;
typedef uintptr_t DWORD_PTR;

#define PAGE_READONLY 0x02u
#define PAGE_READWRITE 0x04u
#define PAGE_WRITECOPY 0x08u
#define FILE_MAP_COPY 0x0001u
#define FILE_MAP_WRITE 0x0002u
#define FILE_MAP_READ 0x0004u
#define FILE_MAP_ALL_ACCESS 0x000F001Fu

#define PROCESSOR_ARCHITECTURE_INTEL 0
#define PROCESSOR_ARCHITECTURE_ARM 5
#define PROCESSOR_ARCHITECTURE_AMD64 9
#define PROCESSOR_ARCHITECTURE_ARM64 12
#define PROCESSOR_ARCHITECTURE_UNKNOWN 0xFFFF

struct SYSTEM_INFO {
    WORD wProcessorArchitecture;
    WORD wReserved;
    DWORD dwPageSize;
    LPVOID lpMinimumApplicationAddress;
    LPVOID lpMaximumApplicationAddress;
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;  // views start at multiples of it (64 KiB, as on Windows)
    WORD wProcessorLevel;
    WORD wProcessorRevision;
};
typedef SYSTEM_INFO* LPSYSTEM_INFO;

ZPLAT_API void GetSystemInfo(LPSYSTEM_INFO info);

// A mapping of an opened file (INVALID_HANDLE_VALUE: of fresh memory of the given size). Maximum
// size 0 takes the file's size; a larger size grows a file mapped for writing. Only unnamed
// mappings exist here. Null on failure.
ZPLAT_API HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES security, DWORD protect,
                                    DWORD maximumSizeHigh, DWORD maximumSizeLow, LPCWSTR name);
// A view of a mapping: the offset a multiple of the allocation granularity (else 1132), 0 bytes
// for the rest of the mapping, nothing past its end (5). Null on failure.
ZPLAT_API LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD fileOffsetHigh, DWORD fileOffsetLow,
                               SIZE_T numberOfBytesToMap);
ZPLAT_API BOOL UnmapViewOfFile(LPCVOID baseAddress);
// Writes the changed pages of a range of a view to the file (0 bytes: to the end of the view).
ZPLAT_API BOOL FlushViewOfFile(LPCVOID baseAddress, SIZE_T numberOfBytesToFlush);
