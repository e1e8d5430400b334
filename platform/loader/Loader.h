#pragma once
// Libraries loaded at run time: outside libraries from the install folder, and the system modules
// that Windows programs reach through LoadLibraryW ("shell32.dll", "ntdll.dll"), built in.
#include <cstdint>
#include <string>

#include "platform/Export.h"
#include "platform/win/WinTypes.h"

typedef void* HMODULE;
// Cast to the export's own type with reinterpret_cast before calling it (a function of no
// arguments and no result is the type that such casts take without a warning).
typedef void (*FARPROC)();

#define ERROR_MOD_NOT_FOUND 126
#define ERROR_PROC_NOT_FOUND 127
#define ERROR_BAD_EXE_FORMAT 193

// Only the file name of the argument counts (the text after the last "\" or "/"):
// - the name of a built-in system module (letter case aside) gives that module;
// - any other name is an outside library, taken from the install folder alone, never from the
//   working folder or a folder the caller names. It is refused (5) when the file or its folder can
//   be written by group or others, when either is owned by neither root nor the effective user, or
//   when the file is a symbolic link; 126 when it is not there, 193 when it is not a library.
// Loading a library that is loaded already gives the same handle and counts one more use.
ZPLAT_API HMODULE LoadLibraryW(LPCWSTR fileName);
ZPLAT_API HMODULE LoadLibraryA(LPCSTR fileName);
// The address of an export of the module itself (not of the libraries it uses); 127 when missing,
// 6 for a handle that is not loaded.
ZPLAT_API FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
// One use less; the library is unloaded with its last use. 6 for a handle that is not loaded.
ZPLAT_API BOOL FreeLibrary(HMODULE module);

namespace zplat {

// The install folder (Linux path): ZIVRA_INSTALL_DIR when set, else the running program's folder.
ZPLAT_API std::string installFolder();

// Adds an export to a built-in system module (name as on Windows, such as "ntdll.dll"); a module of
// the platform registers its calls when it is loaded. A later registration of the name replaces it.
ZPLAT_API void registerSystemExport(const std::wstring& module, const std::string& name, void* address);

}  // namespace zplat
