/*
 * Turns the text description of a type library into interfaces, classes and DISPIDs, answers name
 * lookups from them, and writes or removes the library's registry entries. loadModuleTypeLibrary
 * fetches the resource text and hands it to parse, which fills the library only when the whole
 * text is readable. dispatchIds then finds the interface by id and compares member names with
 * letter case folded. Registering and unregistering build the same script from the parsed library
 * and leave every registry change to a Registrar, so both name the same keys.
 */
#include "platform/com/TypeLibrary.h"

#include <sstream>

#include "platform/com/ComModule.h"
#include "platform/com/Registrar.h"
#include "platform/text/Text.h"

namespace {

std::wstring folded(const std::wstring& text) {
    std::wstring f = text;
    for (wchar_t& c : f) c = zplat::foldCase(c);
    return f;
}

// A text for a quoted script value: quotes doubled, percent signs kept as themselves.
std::wstring quoted(const std::wstring& text) {
    // A name such as it's 5% comes out as 'it''s 5%%', which the registrar reads back as the name
    // itself.
    std::wstring out = L"'";
    for (wchar_t c : text) {
        if (c == L'\'') out += L"''";
        else if (c == L'%') out += L"%%";
        else out += c;
    }
    return out + L"'";
}

// The registration of a library as a registrar script, so that it is written and removed by the
// same rules as the classes' own scripts.
std::wstring registrationScript(const zplat::TypeLibrary& library, const std::wstring& modulePath) {
    const std::wstring libId = zplat::guidText(library.libId);
    const size_t cut = modulePath.find_last_of(L"\\/");
    // C:\zivra\a.dll gives C:\zivra; a path without a separator, or the empty one used for
    // unregistering, gives an empty folder.
    const std::wstring folder = cut == std::wstring::npos ? std::wstring() : modulePath.substr(0, cut);
    // NoRemove keeps the shared TypeLib key. The library id has no flag, so it stays while another
    // version is registered below it; the version key is replaced or removed whole. The HKCR brace
    // stays open here for the Interface part.
    std::wstring s = L"HKCR { NoRemove TypeLib { " + quoted(libId) + L" { ForceRemove " + quoted(library.version()) +
                     L" = s " + quoted(library.name) + L" { '0' { win64 = s " + quoted(modulePath) +
                     L" } FLAGS = s '0' HELPDIR = s " + quoted(folder) + L" } } }";
    s += L" NoRemove Interface {";
    for (const zplat::TypeLibraryInterface& i : library.interfaces) {
        s += L" ForceRemove " + quoted(zplat::guidText(i.iid)) + L" = s " + quoted(i.name) + L" {";
        // Automation's own marshaler serves the interfaces automation reaches.
        if (i.kind != L"custom") s += L" ProxyStubClsid32 = s '{00020424-0000-0000-C000-000000000046}'";
        s += L" TypeLib = s " + quoted(libId) + L" { val Version = s " + quoted(library.version()) + L" } }";
    }
    // Closes Interface and then the HKCR brace opened at the start.
    return s + L" } }";
}

}  // namespace

namespace zplat {

bool TypeLibrary::parse(const std::wstring& text) {
    *this = TypeLibrary();
    // Filled apart from *this, which is already reset, so each early return leaves an empty
    // library and not a half-read one.
    TypeLibrary parsed;
    std::wistringstream lines(text);
    std::wstring line;
    bool haveLibrary = false;
    while (std::getline(lines, line)) {
        std::wistringstream words(line);
        std::wstring word;
        // Reading by words skips indentation, so a blank line yields no word at all.
        if (!(words >> word) || word[0] == L'#') continue;
        std::wstring name, id, third;
        words >> name >> id >> third;
        GUID guid{};
        if (word == L"library") {
            const size_t dot = third.find(L'.');
            if (haveLibrary || name.empty() || FAILED(CLSIDFromString(id.c_str(), &guid)) || dot == std::wstring::npos)
                return false;
            parsed.name = name;
            parsed.libId = guid;
            // The number ends at the dot: 2.10 gives major 2 here and minor 10 from the text after
            // the dot.
            parsed.major = static_cast<WORD>(std::wcstoul(third.c_str(), nullptr, 10));
            parsed.minor = static_cast<WORD>(std::wcstoul(third.c_str() + dot + 1, nullptr, 10));
            haveLibrary = true;
        } else if (word == L"interface") {
            if (name.empty() || FAILED(CLSIDFromString(id.c_str(), &guid)) ||
                (third != L"dual" && third != L"dispatch" && third != L"custom"))
                return false;
            parsed.interfaces.push_back(TypeLibraryInterface{name, guid, third, {}});
        } else if (word == L"method") {
            wchar_t* end = nullptr;
            const long dispid = std::wcstol(id.c_str(), &end, 10);
            // The empty check is needed because an empty id also leaves end at the terminator. For
            // 12x, end stops at the x and the line is refused.
            if (parsed.interfaces.empty() || name.empty() || id.empty() || *end != 0) return false;
            parsed.interfaces.back().members.emplace_back(name, static_cast<DISPID>(dispid));
        } else if (word == L"coclass") {
            if (name.empty() || FAILED(CLSIDFromString(id.c_str(), &guid))) return false;
            parsed.classes.emplace_back(name, guid);
        } else {
            return false;
        }
    }
    // The library line may stand anywhere, so its absence shows only after the last line.
    if (!haveLibrary) return false;
    *this = std::move(parsed);
    return true;
}

// The pointer reaches into interfaces and goes stale once that vector changes or the library is
// parsed again.
const TypeLibraryInterface* TypeLibrary::find(REFIID iid) const {
    for (const TypeLibraryInterface& i : interfaces) {
        if (i.iid == iid) return &i;
    }
    return nullptr;
}

HRESULT TypeLibrary::dispatchIds(REFIID iid, LPOLESTR* names, UINT count, DISPID* ids) const {
    if (names == nullptr || ids == nullptr || count == 0) return E_INVALIDARG;
    // Set before any lookup, so a failing call leaves no stale ids behind.
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    const TypeLibraryInterface* described = find(iid);
    if (described == nullptr || names[0] == nullptr) return DISP_E_UNKNOWNNAME;
    const std::wstring wanted = folded(names[0]);
    for (const auto& member : described->members) {
        if (folded(member.first) == wanted) {
            ids[0] = member.second;
            // With count 3 the member's DISPID is still delivered in ids[0]; the other two stay
            // DISPID_UNKNOWN and cause the error.
            return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
        }
    }
    return DISP_E_UNKNOWNNAME;
}

std::wstring TypeLibrary::version() const { return std::to_wstring(major) + L"." + std::to_wstring(minor); }

HRESULT loadModuleTypeLibrary(HMODULE module, UINT id, TypeLibrary* library) {
    if (library == nullptr) return E_POINTER;
    const std::wstring text = moduleResourceText(module, id, L"TYPELIB");
    // Without a text the caller's library is left as it was; an unreadable one empties it through
    // parse.
    if (text.empty() || !library->parse(text)) return TYPE_E_CANTLOADLIBRARY;
    return S_OK;
}

HRESULT registerTypeLibrary(const TypeLibrary& library, const std::wstring& modulePath, bool perUser) {
    Registrar registrar;
    registrar.setPerUser(perUser);
    return registrar.registerScript(registrationScript(library, modulePath));
}

HRESULT unregisterTypeLibrary(const TypeLibrary& library, bool perUser) {
    Registrar registrar;
    registrar.setPerUser(perUser);
    // Removal goes by key names, so the path can be empty. perUser must match the registration, or
    // the other hive is searched.
    return registrar.unregisterScript(registrationScript(library, std::wstring()));
}

}  // namespace zplat
