/*
 * Arranges what a test needs around the Scrutin library and the plinth product: library variants
 * copied into the install folder, a registry key with an install path, and the product's folder.
 * stats reads counters out of the library itself.
 */
#include "tools/testkit/session/VeltSupport.h"

#include <sys/stat.h>

#include <filesystem>

#include "platform/registry/Registry.h"
#include "tools/testkit/TempDir.h"

#include "platform/loader/Loader.h"

namespace sessiontest {

namespace {

const wchar_t kPlinthKey[] = L"SOFTWARE\\Corvane\\Plinth5.0\\Composites\\plinth";

}  // namespace

bool VeltSetup::installLibrary(const std::string& variant, unsigned mode) {
    const std::string target = root_ + "/install/Scrutin.dll";
    std::error_code error;
    // copy_file refuses an existing target, so the old file goes first. A successful copy clears
    // the error code, so the check below reflects the copy alone.
    std::filesystem::remove(target, error);
    std::filesystem::copy_file(std::string(ZIVRA_TESTLIBS_DIR) + "/scrutin-" + variant + "/Scrutin.dll",
                               target, error);
    return !error && chmod(target.c_str(), mode) == 0;
}

// A library that is already absent counts as success, because remove reports no error for a
// missing file.
bool VeltSetup::removeLibrary() {
    std::error_code error;
    std::filesystem::remove(root_ + "/install/Scrutin.dll", error);
    return !error;
}

bool VeltSetup::installProduct(bool withProgram) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPlinthKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
        return false;
    }
    const std::wstring folder = L"C:\\plinth";
    // The size is in bytes and includes the terminator: 9 characters plus 1, times
    // sizeof(wchar_t).
    const LONG set =
        RegSetValueExW(key, L"InstallPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                       static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    if (set != ERROR_SUCCESS) return false;
    std::filesystem::create_directories(root_ + "/plinth");
    return !withProgram || testkit::writeFile(root_ + "/plinth/plinth.exe", "program");
}

void VeltSetup::removeProduct() {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Corvane");
    std::error_code error;
    std::filesystem::remove_all(root_ + "/plinth", error);
}

ScrutinStats VeltSetup::stats() {
    ScrutinStats out;
    // When the library is already loaded, this adds a reference to that copy, and FreeLibrary
    // below gives it back.
    HMODULE library = LoadLibraryW(L"Scrutin.dll");
    if (library == nullptr) return out;
    typedef void (*StatsFunction)(int*, int*, int*, int*);
    auto read = reinterpret_cast<StatsFunction>(GetProcAddress(library, "ScrutinStats"));
    if (read != nullptr) read(&out.environments, &out.checks, &out.releases, &out.outstanding);
    FreeLibrary(library);
    return out;
}

}  // namespace sessiontest
