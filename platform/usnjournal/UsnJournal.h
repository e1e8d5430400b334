#pragma once
// The NTFS change journal of the mapped drives: the volume device ("\\.\C:" through CreateFileW),
// its journal control codes through DeviceIoControl, and the native calls that open a file by its
// id and name it. Structures keep the Windows layout; names in them are UTF-16 (char16_t), since
// wchar_t is 32-bit here.
#include <cstdint>

#include "platform/Export.h"
#include "platform/fs/FileSystem.h"
#include "platform/win/WinTypes.h"

typedef LONGLONG USN;
typedef uint64_t DWORDLONG;
typedef uint16_t USHORT;
typedef LONG NTSTATUS;
typedef ULONG ACCESS_MASK;
typedef uintptr_t ULONG_PTR;
typedef void* PVOID;
typedef HANDLE* PHANDLE;

// Control codes of a volume handle.
#define FSCTL_GET_NTFS_VOLUME_DATA 0x00090064u
#define FSCTL_READ_USN_JOURNAL 0x000900BBu
#define FSCTL_CREATE_USN_JOURNAL 0x000900E7u
#define FSCTL_QUERY_USN_JOURNAL 0x000900F4u
#define FSCTL_DELETE_USN_JOURNAL 0x000900F8u

// Reasons of a change record.
#define USN_REASON_DATA_OVERWRITE 0x00000001u
#define USN_REASON_DATA_EXTEND 0x00000002u
#define USN_REASON_DATA_TRUNCATION 0x00000004u
#define USN_REASON_NAMED_DATA_OVERWRITE 0x00000010u
#define USN_REASON_NAMED_DATA_EXTEND 0x00000020u
#define USN_REASON_NAMED_DATA_TRUNCATION 0x00000040u
#define USN_REASON_FILE_CREATE 0x00000100u
#define USN_REASON_FILE_DELETE 0x00000200u
#define USN_REASON_EA_CHANGE 0x00000400u
#define USN_REASON_SECURITY_CHANGE 0x00000800u
#define USN_REASON_RENAME_OLD_NAME 0x00001000u
#define USN_REASON_RENAME_NEW_NAME 0x00002000u
#define USN_REASON_INDEXABLE_CHANGE 0x00004000u
#define USN_REASON_BASIC_INFO_CHANGE 0x00008000u
#define USN_REASON_HARD_LINK_CHANGE 0x00010000u
#define USN_REASON_COMPRESSION_CHANGE 0x00020000u
#define USN_REASON_ENCRYPTION_CHANGE 0x00040000u
#define USN_REASON_OBJECT_ID_CHANGE 0x00080000u
#define USN_REASON_REPARSE_POINT_CHANGE 0x00100000u
#define USN_REASON_STREAM_CHANGE 0x00200000u
#define USN_REASON_CLOSE 0x80000000u

// Sources of a change record.
#define USN_SOURCE_DATA_MANAGEMENT 0x00000001u
#define USN_SOURCE_AUXILIARY_DATA 0x00000002u
#define USN_SOURCE_REPLICATION_MANAGEMENT 0x00000004u
#define USN_SOURCE_CLIENT_REPLICATION_MANAGEMENT 0x00000008u

// Flags of FSCTL_DELETE_USN_JOURNAL.
#define USN_DELETE_FLAG_DELETE 0x00000001u
#define USN_DELETE_FLAG_NOTIFY 0x00000002u

struct NTFS_VOLUME_DATA_BUFFER {
    LARGE_INTEGER VolumeSerialNumber;
    LARGE_INTEGER NumberSectors;
    LARGE_INTEGER TotalClusters;
    LARGE_INTEGER FreeClusters;
    LARGE_INTEGER TotalReserved;
    DWORD BytesPerSector;
    DWORD BytesPerCluster;
    DWORD BytesPerFileRecordSegment;
    DWORD ClustersPerFileRecordSegment;
    LARGE_INTEGER MftValidDataLength;
    LARGE_INTEGER MftStartLcn;
    LARGE_INTEGER Mft2StartLcn;
    LARGE_INTEGER MftZoneStart;
    LARGE_INTEGER MftZoneEnd;
};

struct USN_JOURNAL_DATA_V0 {
    DWORDLONG UsnJournalID;
    USN FirstUsn;
    USN NextUsn;
    USN LowestValidUsn;
    USN MaxUsn;
    DWORDLONG MaximumSize;
    DWORDLONG AllocationDelta;
};
typedef USN_JOURNAL_DATA_V0 USN_JOURNAL_DATA;

struct CREATE_USN_JOURNAL_DATA {
    DWORDLONG MaximumSize;
    DWORDLONG AllocationDelta;
};

struct DELETE_USN_JOURNAL_DATA {
    DWORDLONG UsnJournalID;
    DWORD DeleteFlags;
};

struct READ_USN_JOURNAL_DATA_V0 {
    USN StartUsn;
    DWORD ReasonMask;
    DWORD ReturnOnlyOnClose;
    DWORDLONG Timeout;
    DWORDLONG BytesToWaitFor;
    DWORDLONG UsnJournalID;
};
typedef READ_USN_JOURNAL_DATA_V0 READ_USN_JOURNAL_DATA;

struct READ_USN_JOURNAL_DATA_V1 {
    USN StartUsn;
    DWORD ReasonMask;
    DWORD ReturnOnlyOnClose;
    DWORDLONG Timeout;
    DWORDLONG BytesToWaitFor;
    DWORDLONG UsnJournalID;
    WORD MinMajorVersion;
    WORD MaxMajorVersion;
};

// Records are 8-byte aligned; RecordLength counts the whole record, FileNameLength bytes of UTF-16.
struct USN_RECORD_V2 {
    DWORD RecordLength;
    WORD MajorVersion;
    WORD MinorVersion;
    DWORDLONG FileReferenceNumber;
    DWORDLONG ParentFileReferenceNumber;
    USN Usn;
    LARGE_INTEGER TimeStamp;
    DWORD Reason;
    DWORD SourceInfo;
    DWORD SecurityId;
    DWORD FileAttributes;
    WORD FileNameLength;
    WORD FileNameOffset;
    char16_t FileName[1];
};
typedef USN_RECORD_V2 USN_RECORD;

struct USN_RECORD_V3 {
    DWORD RecordLength;
    WORD MajorVersion;
    WORD MinorVersion;
    FILE_ID_128 FileReferenceNumber;
    FILE_ID_128 ParentFileReferenceNumber;
    USN Usn;
    LARGE_INTEGER TimeStamp;
    DWORD Reason;
    DWORD SourceInfo;
    DWORD SecurityId;
    DWORD FileAttributes;
    WORD FileNameLength;
    WORD FileNameOffset;
    char16_t FileName[1];
};

struct USN_RECORD_EXTENT {
    LONGLONG Offset;
    LONGLONG Length;
};

struct USN_RECORD_V4 {
    DWORD RecordLength;
    WORD MajorVersion;
    WORD MinorVersion;
    FILE_ID_128 FileReferenceNumber;
    FILE_ID_128 ParentFileReferenceNumber;
    USN Usn;
    DWORD Reason;
    DWORD SourceInfo;
    DWORD RemainingExtents;
    WORD NumberOfExtents;
    WORD ExtentSize;
    USN_RECORD_EXTENT Extents[1];
};

// The volume and journal calls. A volume opens as "\\.\X:" through CreateFileW: 2 for a letter
// outside the drive map, 21 for a drive whose folder is missing, 5 without the right to the
// journal's state. On a drive of another file system than NTFS every control code fails with 1.
// The journal codes answer 1179 before a journal exists, 1178 while a deletion runs, 1181 for a
// read below the first record; 87 for a short or malformed input, 122 for a short output.
ZPLAT_API BOOL DeviceIoControl(HANDLE device, DWORD ioControlCode, LPVOID inBuffer, DWORD inBufferSize,
                               LPVOID outBuffer, DWORD outBufferSize, LPDWORD bytesReturned,
                               LPOVERLAPPED overlapped);

// Native calls.
#define STATUS_SUCCESS ((NTSTATUS)0x00000000)
#define STATUS_BUFFER_OVERFLOW ((NTSTATUS)0x80000005)
#define STATUS_NOT_IMPLEMENTED ((NTSTATUS)0xC0000002)
#define STATUS_INVALID_INFO_CLASS ((NTSTATUS)0xC0000003)
#define STATUS_INFO_LENGTH_MISMATCH ((NTSTATUS)0xC0000004)
#define STATUS_INVALID_HANDLE ((NTSTATUS)0xC0000008)
#define STATUS_INVALID_PARAMETER ((NTSTATUS)0xC000000D)
#define STATUS_NO_MEMORY ((NTSTATUS)0xC0000017)
#define STATUS_ACCESS_DENIED ((NTSTATUS)0xC0000022)
#define STATUS_OBJECT_NAME_NOT_FOUND ((NTSTATUS)0xC0000034)
#define STATUS_FILE_IS_A_DIRECTORY ((NTSTATUS)0xC00000BA)
#define STATUS_NOT_SUPPORTED ((NTSTATUS)0xC00000BB)
#define STATUS_NOT_A_DIRECTORY ((NTSTATUS)0xC0000103)
#define STATUS_FILE_DELETED ((NTSTATUS)0xC0000123)

#define OBJ_CASE_INSENSITIVE 0x00000040u
#ifndef SYNCHRONIZE
#define SYNCHRONIZE 0x00100000u
#endif
#define FILE_GENERIC_READ 0x00120089u
#define FILE_OPEN 0x00000001u
#define FILE_DIRECTORY_FILE 0x00000001u
#define FILE_SYNCHRONOUS_IO_NONALERT 0x00000020u
#define FILE_NON_DIRECTORY_FILE 0x00000040u
#define FILE_OPEN_BY_FILE_ID 0x00002000u

// Lengths count bytes.
struct UNICODE_STRING {
    USHORT Length;
    USHORT MaximumLength;
    char16_t* Buffer;
};

// Length must be sizeof(OBJECT_ATTRIBUTES).
struct OBJECT_ATTRIBUTES {
    ULONG Length;
    HANDLE RootDirectory;
    UNICODE_STRING* ObjectName;
    ULONG Attributes;
    PVOID SecurityDescriptor;
    PVOID SecurityQualityOfService;
};

struct IO_STATUS_BLOCK {
    union {
        NTSTATUS Status;
        PVOID Pointer;
    };
    ULONG_PTR Information;
};

enum FILE_INFORMATION_CLASS { FileNameInformation = 9 };

struct FILE_NAME_INFORMATION {
    ULONG FileNameLength;
    char16_t FileName[1];
};

// Opens a file of a volume by its id: RootDirectory is a handle of the volume, ObjectName holds the
// 8 bytes of the id (or the 16 of a 128-bit one), CreateOptions hold FILE_OPEN_BY_FILE_ID and the
// disposition is FILE_OPEN. Opens by name are not offered (STATUS_NOT_IMPLEMENTED). An id that no
// entry of the volume has gives STATUS_INVALID_PARAMETER. The handle closes with CloseHandle.
ZPLAT_API NTSTATUS NtCreateFile(PHANDLE fileHandle, ACCESS_MASK desiredAccess,
                                OBJECT_ATTRIBUTES* objectAttributes, IO_STATUS_BLOCK* ioStatusBlock,
                                PLARGE_INTEGER allocationSize, ULONG fileAttributes, ULONG shareAccess,
                                ULONG createDisposition, ULONG createOptions, PVOID eaBuffer, ULONG eaLength);
// FileNameInformation of a file opened by id (its path now, from the volume root: "\a\b.txt") or of
// a handle of the file calls. A buffer that does not hold the whole name gets what fits, the whole
// length in FileNameLength and STATUS_BUFFER_OVERFLOW.
ZPLAT_API NTSTATUS NtQueryInformationFile(HANDLE fileHandle, IO_STATUS_BLOCK* ioStatusBlock,
                                          PVOID fileInformation, ULONG length,
                                          FILE_INFORMATION_CLASS fileInformationClass);
