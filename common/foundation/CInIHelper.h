#pragma once
// Reads and writes single values of one ini file through the private-profile calls.
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/foundation/FoundationExport.h"

class FOUNDATION_API CInIHelper {
public:
    explicit CInIHelper(const std::wstring& iniPath);
    virtual ~CInIHelper();
    CInIHelper(const CInIHelper&) = delete;
    CInIHelper& operator=(const CInIHelper&) = delete;

    // The number at the start of the value; the default when the key or the file is missing.
    int readInt(const std::wstring& section, const std::wstring& key, int defaultValue);
    // 0 for a value that is no number or out of range; the default when the key is missing.
    int64_t readInt64(const std::wstring& section, const std::wstring& key, int64_t defaultValue);
    // At most 1023 characters of the value.
    std::wstring readString(const std::wstring& section, const std::wstring& key,
                            const std::wstring& defaultValue);
    void writeInt(const std::wstring& section, const std::wstring& key, int value);
    void writeString(const std::wstring& section, const std::wstring& key, const std::wstring& value);
    // Sets the keys of one section in a single replacement of the file, so that a reader or a
    // crash sees all of them changed or none; the section's other keys stay. False when the file
    // could not be written.
    bool writeStrings(const std::wstring& section,
                      const std::vector<std::pair<std::wstring, std::wstring>>& values);

private:
    const std::wstring iniPath_;
    std::mutex mutex_;
};
