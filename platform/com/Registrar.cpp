/*
 * Carries out registry scripts: it fills in the %NAME% marks, splits the text into tokens, parses
 * these into a tree of hives, keys and values, and then walks that tree to write it to the
 * registry or to take it out again. The same script serves both directions, with the flags on each
 * key deciding what happens to it. Parsing and the check of the hive names finish before the first
 * registry call, so a malformed script changes nothing. A registry error ends the run at once and
 * what was done before it stays.
 */
#include "platform/com/Registrar.h"

#include <cwctype>
#include <memory>
#include <vector>

#include "platform/com/OleAuto.h"
#include "platform/registry/Registry.h"
#include "platform/text/Text.h"

namespace {

std::wstring upper(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(c));
    return text;
}

bool sameWord(const std::wstring& a, const wchar_t* b) { return upper(a) == upper(b); }

// The data holds the exact bytes handed to RegSetValueExW, so a text includes its closing 0.
struct Value {
    DWORD type = REG_SZ;
    std::vector<BYTE> data;
};

struct Entry {
    std::wstring name;
    Value value;
};

// One key of a script with everything below it. Flags can be combined: remove is looked at first
// in both directions, and forceRemove comes before noRemove when unregistering.
struct Key {
    bool forceRemove = false;
    bool noRemove = false;
    bool remove = false;  // Delete
    std::wstring name;
    bool hasDefault = false;
    Value defaultValue;
    std::vector<Entry> values;
    std::vector<Key> children;
};

struct Hive {
    std::wstring name;
    std::vector<Key> keys;
};

struct Token {
    std::wstring text;
    // Keeps a quoted { or val apart from the real brace and keyword: only unquoted tokens can be
    // punctuation, flags or value types.
    bool quoted = false;
};

// Splits the replaced text at blanks; quoted texts are one token each.
bool tokenize(const std::wstring& text, std::vector<Token>& tokens) {
    // A brace or = counts as punctuation only when it stands alone between blanks or quotes. A
    // name such as {1234} therefore stays one word, and so does key{ written without a blank.
    size_t i = 0;
    while (i < text.size()) {
        if (std::iswspace(text[i])) {
            ++i;
            continue;
        }
        Token t;
        if (text[i] == L'\'') {
            t.quoted = true;
            ++i;
            for (;;) {
                if (i >= text.size()) return false;  // an open quote
                if (text[i] == L'\'') {
                    // A doubled quote stands for one quote inside the text: 'it''s' gives it's.
                    if (i + 1 < text.size() && text[i + 1] == L'\'') {
                        t.text += L'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                t.text += text[i++];
            }
        } else {
            while (i < text.size() && !std::iswspace(text[i]) && text[i] != L'\'') t.text += text[i++];
        }
        // An empty pair of quotes also gets here and gives an empty token, which is valid as a
        // value name or text but is refused as a key name.
        tokens.push_back(t);
    }
    return true;
}

// Recursive descent over the tokens, with at_ as the only position. Each step moves it forward and
// there is no backtracking; a false result abandons the whole script.
class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

    bool script(std::vector<Hive>& hives) {
        while (at_ < tokens_.size()) {
            Hive hive;
            hive.name = next().text;
            if (!punctuation(L"{")) return false;
            if (!keys(hive.keys)) return false;
            hives.push_back(std::move(hive));
        }
        return true;
    }

private:
    // Does not check for the end, so callers must know that more() holds.
    const Token& next() { return tokens_[at_++]; }
    bool more() const { return at_ < tokens_.size(); }
    bool isPunctuation(const wchar_t* p) const {
        return more() && !tokens_[at_].quoted && tokens_[at_].text == p;
    }
    bool punctuation(const wchar_t* p) {
        if (!isPunctuation(p)) return false;
        ++at_;
        return true;
    }

    // Keys and values up to the closing brace of the block.
    bool keys(std::vector<Key>& out, std::vector<Entry>* values = nullptr) {
        // Calls itself for each nested block, and only a closing brace ends a level with success.
        // Running out of tokens means that a brace is missing.
        for (;;) {
            if (!more()) return false;
            if (punctuation(L"}")) return true;
            const Token& t = tokens_[at_];
            if (!t.quoted && sameWord(t.text, L"val")) {
                ++at_;
                // The hive level passes no list for values, so val is accepted only inside the
                // block of a key.
                if (values == nullptr || !more()) return false;
                Entry e;
                e.name = next().text;
                if (!punctuation(L"=") || !value(e.value)) return false;
                values->push_back(std::move(e));
                continue;
            }
            Key k;
            // Collects the flags in front of the name, in any order and case. A key that is itself
            // called Delete or val has to be quoted in the script.
            while (more() && !tokens_[at_].quoted) {
                const std::wstring& w = tokens_[at_].text;
                if (sameWord(w, L"ForceRemove")) k.forceRemove = true;
                else if (sameWord(w, L"NoRemove")) k.noRemove = true;
                else if (sameWord(w, L"Delete")) k.remove = true;
                else break;
                ++at_;
            }
            if (!more() || isPunctuation(L"{") || isPunctuation(L"}") || isPunctuation(L"=")) return false;
            k.name = next().text;
            if (k.name.empty()) return false;
            if (punctuation(L"=")) {
                if (!value(k.defaultValue)) return false;
                k.hasDefault = true;
            }
            // Both the default value and the block are optional, so a bare name is a complete key.
            if (punctuation(L"{") && !keys(k.children, &k.values)) return false;
            out.push_back(std::move(k));
        }
    }

    // Reads a type letter in either case and the text after it: s or e for texts, d for a number,
    // b for bytes in hex.
    bool value(Value& v) {
        if (!more() || tokens_[at_].quoted) return false;
        const std::wstring type = upper(next().text);
        if (!more()) return false;
        const std::wstring text = next().text;
        if (type == L"S" || type == L"E") {
            v.type = type == L"S" ? REG_SZ : REG_EXPAND_SZ;
            // The closing 0 is part of the stored size: with 32-bit wchar_t, ab becomes 3
            // characters or 12 bytes.
            std::wstring ended = text + L'\0';
            v.data.assign(reinterpret_cast<const BYTE*>(ended.data()),
                          reinterpret_cast<const BYTE*>(ended.data() + ended.size()));
            return true;
        }
        if (type == L"D") {
            wchar_t* end = nullptr;
            // Only the prefix 0x selects hex, so 0x1F is 31 while 010 is ten and not octal.
            const bool hex = text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X');
            const unsigned long long n = std::wcstoull(text.c_str(), &end, hex ? 16 : 10);
            // The empty text needs its own test because there the conversion stops at the closing
            // 0, as it does after a good number. 4294967296 is refused as it is one too large for
            // a DWORD.
            if (text.empty() || end == nullptr || *end != 0 || n > 0xFFFFFFFFull) return false;
            const DWORD d = static_cast<DWORD>(n);
            v.type = REG_DWORD;
            v.data.assign(reinterpret_cast<const BYTE*>(&d), reinterpret_cast<const BYTE*>(&d) + sizeof d);
            return true;
        }
        if (type == L"B") {
            // Two digits make one byte: FF00 gives the bytes 255 and 0.
            if (text.size() % 2 != 0) return false;
            v.type = REG_BINARY;
            for (size_t i = 0; i < text.size(); i += 2) {
                wchar_t pair[3] = {text[i], text[i + 1], 0};
                wchar_t* end = nullptr;
                const unsigned long b = std::wcstoul(pair, &end, 16);
                if (end == nullptr || *end != 0) return false;
                v.data.push_back(static_cast<BYTE>(b));
            }
            return true;
        }
        return false;
    }

    std::vector<Token> tokens_;
    size_t at_ = 0;
};

HRESULT fromWin32(LONG error) { return error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(error); }

// Owns a key handle.
struct OpenKey {
    HKEY key = nullptr;
    // Stays false for the predefined roots, which are borrowed and must not be closed here.
    bool owned = false;
    ~OpenKey() {
        if (owned && key != nullptr) RegCloseKey(key);
    }
};

// Writes the key before its children, because each child is created through the handle of its
// parent, which stays open during the recursion.
HRESULT registerKey(HKEY parent, const Key& k) {
    // Delete only clears the key away, while ForceRemove clears it and then builds it anew, so
    // nothing from an earlier registration survives. A key that is not there counts as cleared.
    if (k.remove || k.forceRemove) {
        const LONG error = RegDeleteTreeW(parent, k.name.c_str());
        if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND) return fromWin32(error);
        if (k.remove) return S_OK;
    }
    OpenKey key;
    LONG error = RegCreateKeyExW(parent, k.name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                 &key.key, nullptr);
    if (error != ERROR_SUCCESS) return fromWin32(error);
    key.owned = true;
    if (k.hasDefault) {
        // A null name addresses the default value of the key.
        error = RegSetValueExW(key.key, nullptr, 0, k.defaultValue.type, k.defaultValue.data.data(),
                               static_cast<DWORD>(k.defaultValue.data.size()));
        if (error != ERROR_SUCCESS) return fromWin32(error);
    }
    for (const Entry& e : k.values) {
        error = RegSetValueExW(key.key, e.name.c_str(), 0, e.value.type, e.value.data.data(),
                               static_cast<DWORD>(e.value.data.size()));
        if (error != ERROR_SUCCESS) return fromWin32(error);
    }
    for (const Key& child : k.children) {
        const HRESULT hr = registerKey(key.key, child);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

// Any answer other than "no more items" counts as a subkey, errors included, so in doubt the key
// is kept.
bool hasSubkeys(HKEY key) {
    wchar_t name[256];
    DWORD length = 256;
    return RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_NO_MORE_ITEMS;
}

// Works from the bottom up: the script's own children go first, so that subkeys still found
// afterwards belong to others. With A holding B, B is deleted and then A; if another program added
// C below A, then A stays.
HRESULT unregisterKey(HKEY parent, const Key& k) {
    // Registering has already deleted this key, so there is nothing to take back.
    if (k.remove) return S_OK;
    if (k.forceRemove) {
        const LONG error = RegDeleteTreeW(parent, k.name.c_str());
        return error == ERROR_FILE_NOT_FOUND ? S_OK : fromWin32(error);
    }
    OpenKey key;
    LONG error = RegOpenKeyExW(parent, k.name.c_str(), 0, KEY_ALL_ACCESS, &key.key);
    if (error == ERROR_FILE_NOT_FOUND) return S_OK;  // never registered, or gone already
    if (error != ERROR_SUCCESS) return fromWin32(error);
    key.owned = true;
    for (const Key& child : k.children) {
        const HRESULT hr = unregisterKey(key.key, child);
        if (FAILED(hr)) return hr;
    }
    // The children have been handled by now; the key itself stays with its values.
    if (k.noRemove) return S_OK;
    for (const Entry& e : k.values) {
        error = RegDeleteValueW(key.key, e.name.c_str());
        if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND) return fromWin32(error);
    }
    if (hasSubkeys(key.key)) {
        // Keys of others live below it: only what this script wrote goes.
        if (k.hasDefault) {
            error = RegDeleteValueW(key.key, nullptr);
            if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND) return fromWin32(error);
        }
        return S_OK;
    }
    // Closed before the key is deleted, and owned is reset so that the destructor does not close
    // the handle a second time.
    RegCloseKey(key.key);
    key.owned = false;
    error = RegDeleteKeyW(parent, k.name.c_str());
    return error == ERROR_FILE_NOT_FOUND ? S_OK : fromWin32(error);
}

}  // namespace

namespace zplat {

// Names are stored in upper case, so %Module% and %MODULE% find the same entry, and adding a name
// again replaces its value.
void Registrar::addReplacement(const std::wstring& name, const std::wstring& value) {
    replacements_[upper(name)] = value;
}

void Registrar::clearReplacements() { replacements_.clear(); }

HRESULT Registrar::registerScript(const std::wstring& script) { return run(script, true); }
// Needs the same replacements as the registration: a missing one fails the run, and a different
// one can lead to other keys.
HRESULT Registrar::unregisterScript(const std::wstring& script) { return run(script, false); }

HRESULT Registrar::run(const std::wstring& script, bool doRegister) {
    // Replacements first, over the whole text, as the scripts are written for.
    std::wstring text;
    // Inserted values are not searched for % again, but they are tokenized with the rest, so
    // blanks and quotes in them count as script. %% gives a single %, and an unpaired or unknown
    // mark fails.
    for (size_t i = 0; i < script.size(); ++i) {
        if (script[i] != L'%') {
            text += script[i];
            continue;
        }
        const size_t end = script.find(L'%', i + 1);
        if (end == std::wstring::npos) return DISP_E_EXCEPTION;
        if (end == i + 1) {
            text += L'%';
        } else {
            auto found = replacements_.find(upper(script.substr(i + 1, end - i - 1)));
            if (found == replacements_.end()) return DISP_E_EXCEPTION;
            text += found->second;
        }
        i = end;
    }
    std::vector<Token> tokens;
    if (!tokenize(text, tokens)) return DISP_E_EXCEPTION;
    std::vector<Hive> hives;
    if (!Parser(std::move(tokens)).script(hives)) return DISP_E_EXCEPTION;
    // A separate pass, so that an unknown name in a later hive is found before an earlier hive is
    // touched.
    for (const Hive& hive : hives) {
        const std::wstring name = upper(hive.name);
        if (name != L"HKCR" && name != L"HKEY_CLASSES_ROOT" && name != L"HKCU" && name != L"HKEY_CURRENT_USER" &&
            name != L"HKLM" && name != L"HKEY_LOCAL_MACHINE")
            return DISP_E_EXCEPTION;
    }
    for (const Hive& hive : hives) {
        const std::wstring name = upper(hive.name);
        OpenKey root;
        if (name == L"HKCU" || name == L"HKEY_CURRENT_USER") {
            root.key = HKEY_CURRENT_USER;
        } else if (name == L"HKLM" || name == L"HKEY_LOCAL_MACHINE") {
            root.key = HKEY_LOCAL_MACHINE;
        } else {
            // Classes go straight to the Software\Classes key of the user or the machine, as
            // perUser_ says, rather than through the merged classes root.
            const HKEY hiveKey = perUser_ ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
            LONG error = doRegister ? RegCreateKeyExW(hiveKey, L"Software\\Classes", 0, nullptr, REG_OPTION_NON_VOLATILE,
                                                      KEY_ALL_ACCESS, nullptr, &root.key, nullptr)
                                    : RegOpenKeyExW(hiveKey, L"Software\\Classes", 0, KEY_ALL_ACCESS, &root.key);
            // Without a classes key nothing can be registered there, so only this hive is skipped.
            if (!doRegister && error == ERROR_FILE_NOT_FOUND) continue;
            if (error != ERROR_SUCCESS) return fromWin32(error);
            root.owned = true;
        }
        for (const Key& k : hive.keys) {
            const HRESULT hr = doRegister ? registerKey(root.key, k) : unregisterKey(root.key, k);
            if (FAILED(hr)) return hr;
        }
    }
    return S_OK;
}

// Tells the encoding by the byte order mark: FF FE means UTF-16 with the low byte first, anything
// else is read as UTF-8 with its own mark skipped.
std::wstring scriptText(const void* bytes, size_t size) {
    const auto* b = static_cast<const unsigned char*>(bytes);
    if (b == nullptr || size == 0) return std::wstring();
    if (size >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        std::u16string units;
        // The bytes 41 00 give the unit 0x0041; an odd byte at the end is dropped.
        for (size_t i = 2; i + 1 < size; i += 2) units += static_cast<char16_t>(b[i] | (b[i + 1] << 8));
        return utf16ToWide(units);
    }
    size_t start = size >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF ? 3 : 0;
    return utf8ToWide(reinterpret_cast<const char*>(b) + start, size - start);
}

}  // namespace zplat
