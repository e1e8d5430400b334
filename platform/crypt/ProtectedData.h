#pragma once
// Data protection for the current user, in the form of the Windows data-protection calls: a secret
// kept at rest (a stored password) is sealed with a random key of the user's own, which lives in a
// file only the user can read, so that a copy of the sealed text alone (a settings file read by
// another account, a backup) gives nothing away, and a changed text is refused instead of read.
//
// The key is 32 random bytes in "<folder>/masterkey", made on first use (file 0600, folder 0700);
// the folder is ZIVRA_PROTECT_DIR when set, else "protect" in the folder of the user's registry
// hive (ZIVRA_REGISTRY_DIR when set, else the user's data folder of the platform). A sealed blob is
// "ZPD1", a 12-byte nonce, the AES-256-GCM encryption of the description and the data, and the
// 16-byte tag; the optional entropy is bound into the tag and must be given again to open it.
#include <cstddef>

#include "platform/Export.h"
#include "platform/win/WinTypes.h"

typedef struct _CRYPTOAPI_BLOB {
    DWORD cbData;
    BYTE* pbData;
} DATA_BLOB, *PDATA_BLOB;

typedef void* HLOCAL;

constexpr DWORD CRYPTPROTECT_UI_FORBIDDEN = 0x1;
constexpr DWORD CRYPTPROTECT_LOCAL_MACHINE = 0x4;

// Seals dataIn for the current user into dataOut (freed with LocalFree). description (may be null)
// travels inside the blob. FALSE with the last error: 87 for a missing argument, 50 for the
// machine-wide form (CRYPTPROTECT_LOCAL_MACHINE) or a prompt, 5 when the key cannot be made or
// read privately (a link in its place, a key file others could read), 8 when memory runs out.
ZPLAT_API BOOL CryptProtectData(DATA_BLOB* dataIn, LPCWSTR description, DATA_BLOB* optionalEntropy,
                                void* reserved, void* promptStruct, DWORD flags, DATA_BLOB* dataOut);
// Opens a blob of CryptProtectData: dataOut gets the data and *description (when asked) the
// description, both freed with LocalFree. FALSE with 13 (ERROR_INVALID_DATA) for a blob that is
// not one, was changed, was sealed with other entropy or under another user's key; the other
// errors as CryptProtectData.
ZPLAT_API BOOL CryptUnprotectData(DATA_BLOB* dataIn, LPWSTR* description, DATA_BLOB* optionalEntropy,
                                  void* reserved, void* promptStruct, DWORD flags, DATA_BLOB* dataOut);
// Frees a block the calls above handed out; null is allowed. Returns null.
ZPLAT_API HLOCAL LocalFree(HLOCAL memory);
