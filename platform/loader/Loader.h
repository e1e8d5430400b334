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
#define ERROR_DLL_INIT_FAILED 1114

#define DLL_PROCESS_DETACH 0u
#define DLL_PROCESS_ATTACH 1u
#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x1u
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x2u
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x4u

// A library's entry point: its export DllMain, called once after it is loaded (reason
// DLL_PROCESS_ATTACH; FALSE fails the load with 1114 and unloads it again) and once before it is
// unloaded (DLL_PROCESS_DETACH). Entry points run one at a time; one may load other libraries.
typedef BOOL (*DllMainFunction)(HMODULE module, DWORD reason, LPVOID reserved);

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
// A loaded library by its file name (letter case aside), without counting a use; null with 126
// when none is loaded by that name. A null name is the running program (null as well).
ZPLAT_API HMODULE GetModuleHandleW(LPCWSTR moduleName);
// With GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS the library that holds the address given as the
// name; a use more unless GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT. The running program (or
// a library the loader did not load) gives null with 126.
ZPLAT_API BOOL GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module);

namespace zplat {

// The libraries loaded now (tests of what a host leaves loaded).
ZPLAT_API size_t loadedLibraryCount();

// The install folder (Linux path): ZIVRA_INSTALL_DIR when set, else the running program's folder.
ZPLAT_API std::string installFolder();

// Adds an export to a built-in system module (name as on Windows, such as "ntdll.dll"); a module of
// the platform registers its calls when it is loaded. A later registration of the name replaces it.
ZPLAT_API void registerSystemExport(const std::wstring& module, const std::string& name, void* address);

}  // namespace zplat
