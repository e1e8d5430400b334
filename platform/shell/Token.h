#pragma once
// Access tokens and accounts: the user a process or thread runs as, its security identifier and
// the account's name and domain.
//
// A user's identifier is S-1-22-1-<uid> (the Unix-user form); its account is the user's name of
// the account database, in the domain of the computer's NetBIOS name, as local accounts are on
// Windows.
#include "platform/Export.h"
#include "platform/win/WinTypes.h"

typedef HANDLE* PHANDLE;
typedef DWORD* PDWORD;
typedef void* PSID;

#define TOKEN_DUPLICATE 0x0002
#define TOKEN_IMPERSONATE 0x0004
#define TOKEN_QUERY 0x0008

#define ERROR_NO_TOKEN 1008
#define ERROR_NONE_MAPPED 1332

struct SID_AND_ATTRIBUTES {
    PSID Sid;
    DWORD Attributes;
};
struct TOKEN_USER {
    SID_AND_ATTRIBUTES User;
};

enum TOKEN_INFORMATION_CLASS { TokenUser = 1 };

enum SID_NAME_USE {
    SidTypeUser = 1,
    SidTypeGroup,
    SidTypeDomain,
    SidTypeAlias,
    SidTypeWellKnownGroup,
    SidTypeDeletedAccount,
    SidTypeInvalid,
    SidTypeUnknown,
    SidTypeComputer,
};
typedef SID_NAME_USE* PSID_NAME_USE;

// The token of a process: GetCurrentProcess() or a process handle; another user's process needs
// root (5). CloseHandle when done.
ZPLAT_API BOOL OpenProcessToken(HANDLE process, DWORD access, PHANDLE token);
// The token of the calling thread (GetCurrentThread()) when it acts as another user than the
// process, else FALSE with ERROR_NO_TOKEN, as for a thread that impersonates nobody.
ZPLAT_API BOOL OpenThreadToken(HANDLE thread, DWORD access, BOOL openAsSelf, PHANDLE token);
// TokenUser only (87 otherwise): a TOKEN_USER whose identifier lies in the same buffer behind it.
// A buffer too small gives 122 and the size needed in *returnLength.
ZPLAT_API BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS informationClass, LPVOID information,
                                   DWORD length, PDWORD returnLength);
// The account of an identifier on this computer (systemName null or empty). Sizes in characters:
// on success without the zero; buffers too small give 122 and the sizes needed with the zero. An
// identifier no account has gives 1332.
ZPLAT_API BOOL LookupAccountSidW(LPCWSTR systemName, PSID sid, LPWSTR name, LPDWORD nameLength, LPWSTR domain,
                                 LPDWORD domainLength, PSID_NAME_USE use);
