#pragma once
// Type libraries of in-process servers: what a library's embedded description (TYPELIB resource)
// says of its interfaces (names, ids, whether automation reaches them, their members' DISPIDs)
// and of its classes, its registration (TypeLib\{LIBID}\<version> with the module's path, and
// Interface\{IID} for each interface) and the name-to-DISPID answers of IDispatch that objects of
// the library give from it.
//
// The description is text, one item a line:
//   library <name> {LIBID} <major>.<minor>
//   interface <name> {IID} dual|dispatch|custom
//     method <name> <DISPID>          (members of the interface above)
//   coclass <name> {CLSID}
// Blank lines and lines starting with "#" are skipped; anything else makes it unreadable.
#include <string>
#include <utility>
#include <vector>

#include "platform/Export.h"
#include "platform/com/OleAuto.h"
#include "platform/loader/Loader.h"

namespace zplat {

struct TypeLibraryInterface {
    std::wstring name;
    IID iid{};
    std::wstring kind;  // "dual", "dispatch" or "custom"
    std::vector<std::pair<std::wstring, DISPID>> members;
};

struct ZPLAT_API TypeLibrary {
    std::wstring name;
    GUID libId{};
    WORD major = 1;
    WORD minor = 0;
    std::vector<TypeLibraryInterface> interfaces;
    std::vector<std::pair<std::wstring, CLSID>> classes;

    // False (the library left empty) for a text that is not a description.
    bool parse(const std::wstring& text);
    const TypeLibraryInterface* find(REFIID iid) const;
    // IDispatch::GetIDsOfNames of an interface of the library: the member named first (letter case
    // aside); argument names are not described, so they get DISPID_UNKNOWN and DISP_E_UNKNOWNNAME.
    HRESULT dispatchIds(REFIID iid, LPOLESTR* names, UINT count, DISPID* ids) const;
    std::wstring version() const;
};

// The description in a module's TYPELIB resource (number id); TYPE_E_CANTLOADLIBRARY without one.
ZPLAT_API HRESULT loadModuleTypeLibrary(HMODULE module, UINT id, TypeLibrary* library);
// Registers the library for the module at that path (below HKCU\Software\Classes when perUser);
// S_OK or the registry's failure as an HRESULT.
ZPLAT_API HRESULT registerTypeLibrary(const TypeLibrary& library, const std::wstring& modulePath, bool perUser);
ZPLAT_API HRESULT unregisterTypeLibrary(const TypeLibrary& library, bool perUser);

}  // namespace zplat
