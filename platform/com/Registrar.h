#pragma once
// The registrar: runs an in-process server's registration scripts into the registry store, and
// back out. A script names a hive (HKCR, HKCU, HKLM or their long names) and below it a tree of
// keys, each a name (bare or 'quoted'), optionally "= <type> <value>" for its default value and a
// "{ ... }" body of subkeys and "val <name> = <type> <value>" entries. Types: s (text), e (text
// to expand), d (a 32-bit number, decimal or 0x hex) and b (bytes as hex digits). Quoted texts
// double a quote to hold one ('it''s'). %NAME% is replaced by the value given for NAME (%% is a
// percent sign); a name without a value fails the script.
//
// Flags before a key name:
//   ForceRemove  registering removes the key with everything below it first; unregistering
//                removes it whole.
//   NoRemove     unregistering keeps the key (and its values) and only looks below it.
//   Delete       registering removes the key with everything below it; unregistering does nothing.
// Other keys are created when registering; when unregistering the keys below them are handled
// first, then the values the script names are removed, and the key itself once nothing but
// values is left below it (keys of others under it keep it).
//
// HKCR is the classes' store: below HKLM\Software\Classes, or below HKCU\Software\Classes in
// per-user mode. A script that cannot be read gives DISP_E_EXCEPTION and changes nothing; a
// refused registry change gives its error as an HRESULT and stops the script there.
#include <map>
#include <string>

#include "platform/Export.h"
#include "platform/com/Com.h"

namespace zplat {

class ZPLAT_API Registrar {
public:
    void addReplacement(const std::wstring& name, const std::wstring& value);
    void clearReplacements();
    void setPerUser(bool perUser) { perUser_ = perUser; }
    bool perUser() const { return perUser_; }

    HRESULT registerScript(const std::wstring& script);
    HRESULT unregisterScript(const std::wstring& script);

private:
    HRESULT run(const std::wstring& script, bool doRegister);

    std::map<std::wstring, std::wstring> replacements_;  // names in upper case
    bool perUser_ = false;
};

// A script's text from the bytes of a resource: UTF-16LE after its byte-order mark, else UTF-8
// (a UTF-8 mark is dropped).
ZPLAT_API std::wstring scriptText(const void* bytes, size_t size);

}  // namespace zplat
