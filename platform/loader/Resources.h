#pragma once
// Module resources: data compiled into a shared object or program (bitmaps, icons, XML, scripts,
// stored forms) and found again by the module's handle, a type and a name, each a number
// (MAKEINTRESOURCEW) or a text (compared without regard to letter case).
//
// The resource compiler (zivra_module_resources in cmake/ZivraResources.cmake) turns a resource
// list into a source of the module whose table registers itself when the module is loaded and
// leaves when it is unloaded. Bitmaps are kept as their DIB (the file without its file header),
// an icon file as an icon group (RT_GROUP_ICON, naming its images by number) and one RT_ICON per
// image, everything else as the file's bytes.
#include <cstddef>
#include <cstdint>

#include "platform/Export.h"
#include "platform/loader/Loader.h"
#include "platform/win/WinTypes.h"

struct HRSRC__;
typedef HRSRC__* HRSRC;
typedef void* HGLOBAL;

#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(static_cast<WORD>(i))))
#define MAKEINTRESOURCE MAKEINTRESOURCEW
#define IS_INTRESOURCE(p) ((reinterpret_cast<uintptr_t>(p) >> 16) == 0)

#define RT_BITMAP MAKEINTRESOURCEW(2)
#define RT_ICON MAKEINTRESOURCEW(3)
#define RT_RCDATA MAKEINTRESOURCEW(10)
#define RT_GROUP_ICON MAKEINTRESOURCEW(14)

#define ERROR_RESOURCE_DATA_NOT_FOUND 1812
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814

// module null: the running program. 1812 for a module without resources, 1813 for a type it has
// none of, 1814 for a missing name; 6 for a module that is not loaded.
ZPLAT_API HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
ZPLAT_API HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language);
ZPLAT_API HGLOBAL LoadResource(HMODULE module, HRSRC resource);
// The bytes; they stay valid while the module is loaded.
ZPLAT_API void* LockResource(HGLOBAL data);
ZPLAT_API DWORD SizeofResource(HMODULE module, HRSRC resource);
ZPLAT_API BOOL FreeResource(HGLOBAL data);

namespace zplat {

// One entry of a module's resource table, as the resource compiler writes it: the type and the
// name are numbers (typeText/nameText null) or texts.
struct ResourceEntry {
    WORD typeNumber;
    const wchar_t* typeText;
    WORD nameNumber;
    const wchar_t* nameText;
    const unsigned char* data;
    size_t size;
};

// Called by the compiled table of a module when it is loaded and unloaded: the table belongs to
// the module that holds it.
ZPLAT_API void registerModuleResources(const ResourceEntry* entries, size_t count);
ZPLAT_API void unregisterModuleResources(const ResourceEntry* entries);

}  // namespace zplat
