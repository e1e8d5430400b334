/*
 * Runs Win32 file-mapping calls on temporary files and checks the bytes that reach the file and
 * the error left by each refusal. The fixture maps a drive C: and opens files by Windows path,
 * while the tests prepare and read the same files through the Linux folder behind that drive. Work
 * goes from file handle to mapping to view and is undone in steps that the tests also check.
 * GetLastError has to be read straight after the failing call, before another call can replace the
 * value.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/fs/FileMapping.h"
#include "tools/testkit/TempDir.h"
#include "tools/testkit/TempDrives.h"

namespace {

class FileMappingTest : public ::testing::Test {
protected:
    testkit::TempDrives drives{"C"};
    // Must stay below drives: members are built in declaration order and this one asks drives for
    // its folder.
    std::string c = drives.root('C');

    // Opens existing files only, so the test creates the file first. Failure is
    // INVALID_HANDLE_VALUE, not null, and the caller closes the handle.
    HANDLE open(const wchar_t* path, DWORD access) {
        return CreateFileW(path, access, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    }
};

TEST_F(FileMappingTest, WritesThroughAViewReachTheFile) {
    ASSERT_TRUE(testkit::writeFile(c + "/data.bin", std::string(200000, '.')));
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    ASSERT_EQ(info.dwAllocationGranularity, 65536u);
    EXPECT_GE(info.dwNumberOfProcessors, 1u);

    HANDLE file = open(L"C:\\data.bin", GENERIC_READ | GENERIC_WRITE);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    EXPECT_TRUE(CloseHandle(file));  // the mapping keeps the file

    // Write 5 bytes at offset 131075: the view starts at the granularity below it.
    const uint64_t offset = 131075;
    // 131075 is 2 * 65536 + 3, so delta is 3: the view starts at 131072 and spans 8 bytes, the
    // last 5 being the ones to write.
    const uint64_t delta = offset % info.dwAllocationGranularity;
    char* view = static_cast<char*>(MapViewOfFile(
        mapping, FILE_MAP_WRITE, 0, static_cast<DWORD>(offset - delta), static_cast<SIZE_T>(5 + delta)));
    ASSERT_NE(view, nullptr);
    std::memcpy(view + delta, "HELLO", 5);
    EXPECT_TRUE(FlushViewOfFile(view + delta, 5));
    EXPECT_TRUE(UnmapViewOfFile(view));
    // The address stopped being a view with the call above, so a second unmap has to fail.
    EXPECT_FALSE(UnmapViewOfFile(view));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));
    EXPECT_TRUE(CloseHandle(mapping));
    std::string content = testkit::readFile(c + "/data.bin");
    ASSERT_EQ(content.size(), 200000u);
    // Seven characters from 131074 take in one dot on each side, which shows that the bytes around
    // the write kept their value.
    EXPECT_EQ(content.substr(offset - 1, 7), ".HELLO.");
}

TEST_F(FileMappingTest, MappingRulesAndErrors) {
    ASSERT_TRUE(testkit::writeFile(c + "/small.bin", "abc"));
    ASSERT_TRUE(testkit::writeFile(c + "/empty.bin", ""));
    HANDLE readOnly = open(L"C:\\small.bin", GENERIC_READ);
    HANDLE empty = open(L"C:\\empty.bin", GENERIC_READ | GENERIC_WRITE);
    ASSERT_NE(readOnly, INVALID_HANDLE_VALUE);
    ASSERT_NE(empty, INVALID_HANDLE_VALUE);
    struct Case {
        const char* what;
        HANDLE file;
        DWORD protect;
        DWORD sizeLow;
        DWORD error;
    } cases[] = {
        {"read-write over a read handle", readOnly, PAGE_READWRITE, 0, ERROR_ACCESS_DENIED},
        {"an empty file", empty, PAGE_READWRITE, 0, ERROR_FILE_INVALID},
        {"past the end of a read-only file", readOnly, PAGE_READONLY, 100, ERROR_NOT_ENOUGH_MEMORY},
        {"no file handle", reinterpret_cast<HANDLE>(12345), PAGE_READONLY, 0, ERROR_INVALID_HANDLE},
        {"bad protection", readOnly, 0x40, 0, ERROR_INVALID_PARAMETER},
    };
    // Every row must be refused without changing its file: the growth check below starts from an
    // empty file.
    for (const Case& k : cases) {
        EXPECT_EQ(CreateFileMappingW(k.file, nullptr, k.protect, 0, k.sizeLow, nullptr), nullptr) << k.what;
        EXPECT_EQ(GetLastError(), k.error) << k.what;
    }
    // A writable mapping larger than the file grows it.
    HANDLE grown = CreateFileMappingW(empty, nullptr, PAGE_READWRITE, 0, 1000, nullptr);
    ASSERT_NE(grown, nullptr);
    LARGE_INTEGER size;
    ASSERT_TRUE(GetFileSizeEx(empty, &size));
    EXPECT_EQ(size.QuadPart, 1000);
    CloseHandle(grown);

    HANDLE mapping = CreateFileMappingW(readOnly, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // Offset 1 is no multiple of the granularity; the next request, 4 bytes, is longer than the
    // 3-byte mapping.
    EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_READ, 0, 1, 1), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MAPPED_ALIGNMENT));
    EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 4), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    const char* view = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(std::string(view, 3), "abc");
    EXPECT_TRUE(UnmapViewOfFile(view));
    CloseHandle(mapping);
    CloseHandle(readOnly);
    CloseHandle(empty);

    // INVALID_HANDLE_VALUE asks for memory with no file behind it, so the size must be given. Byte
    // 4095 is the last of the 4096.
    HANDLE memory = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, nullptr);
    ASSERT_NE(memory, nullptr);
    char* bytes = static_cast<char*>(MapViewOfFile(memory, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(bytes, nullptr);
    bytes[4095] = 'z';
    EXPECT_TRUE(UnmapViewOfFile(bytes));
    CloseHandle(memory);
    EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, L"Global\\named"),
              nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

}  // namespace
