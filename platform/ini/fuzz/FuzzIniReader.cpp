// The ini reader on an arbitrary file: every call that reads names, sections, values and numbers,
// and a write, which reads the file to change only its own line.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ini/Ini.h"

namespace {

std::string folder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    folder = std::filesystem::temp_directory_path() / ("zivra-fuzz-ini-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    setenv("ZIVRA_DRIVES", ("C=" + folder).c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    {
        std::ofstream out(folder + "/f.ini", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    }
    const wchar_t* file = L"C:\\f.ini";
    std::vector<wchar_t> names(4096);
    GetPrivateProfileSectionNamesW(names.data(), static_cast<DWORD>(names.size()), file);
    const std::wstring first(names.data());
    std::vector<wchar_t> lines(4096);
    GetPrivateProfileSectionW(first.c_str(), lines.data(), static_cast<DWORD>(lines.size()), file);
    std::vector<wchar_t> keys(4096);
    GetPrivateProfileStringW(first.c_str(), nullptr, L"", keys.data(), static_cast<DWORD>(keys.size()), file);
    const std::wstring key(keys.data());
    std::vector<wchar_t> value(16);  // short on purpose: values are cut to size
    GetPrivateProfileStringW(first.c_str(), key.c_str(), L"none", value.data(), static_cast<DWORD>(value.size()),
                             file);
    GetPrivateProfileIntW(first.c_str(), key.c_str(), 7, file);
    GetPrivateProfileStringW(L"USERINFO", L"PassWord", L"", value.data(), static_cast<DWORD>(value.size()), file);
    WritePrivateProfileStringW(first.empty() ? L"S" : first.c_str(), L"written", L"value", file);
    return 0;
}
