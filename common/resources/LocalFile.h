#pragma once
// The IFile of a file on a local disk: one Windows handle, reads and writes at explicit offsets,
// rename, move and delete, and the file's times. Windows error codes pass through as positive
// numbers. read and write answer the byte count on success, where lastError then becomes 0, or a
// Windows code on failure, stored in lastError: callers that compare the count with what they
// asked for tell a short read from a failure by lastError.
#include <cstdint>
#include <mutex>
#include <string>

#include "cloudwire/model/FileItem.h"
#include "common/CommonExport.h"
#include "common/resources/HandleGuard.h"
#include "common/resources/IFile.h"
#include "common/resources/Path.h"

class UserContext;

class COMMON_API LocalFile : public IFile {
public:
    LocalFile(const Path& path, UserContext* context);
    ~LocalFile() override;
    LocalFile(const LocalFile&) = delete;
    LocalFile& operator=(const LocalFile&) = delete;

    // --- On a bare path ---
    // Creates the file or opens an existing one and sets its length to size (cut or extended).
    // -1000 for an empty path or a negative size, -9021 when the folder that should hold it is
    // missing, else 0 or the Windows code.
    static int32_t create(const std::wstring& path, const int64_t& size);
    // Fills id, createdAt, modifiedAt, size and, for a folder or a drive root, type 0.
    static int32_t getPropertyByPath(const std::wstring& path, FILE_DIR_INFO& out);
    // The path as it is opened: unchanged when its second character is a backslash (a UNC path or
    // one that already carries the prefix), else with "\\?\" in front.
    static std::wstring longPath(const std::wstring& path);

    // --- Names and places ---
    // Deletes the file; -9009 when it does not exist.
    int32_t remove() override;
    // Renames the file within its folder; -9008 for its current name. The cached name follows,
    // the object's localPath keeps the old path.
    int32_t rename(const std::wstring& newName) override;
    // Moves the file into destFolder's localPath; -9008 when it is already there. The cached parent
    // becomes destFolder's id; autoRename is not used.
    int32_t move(const Path& destFolder, bool autoRename) override;
    bool isExist() override;

    // --- Content ---
    // Mode 0: read, sharing read and write; 1: read and write, sharing read; any other: read,
    // sharing read. 0 also when already open.
    int32_t open(int32_t mode) override;
    int32_t close() override;
    // Reads up to length bytes from offset (fewer at the end of the file); -9000 when not open.
    int32_t read(const int64_t& offset, uint32_t length, uint8_t* buffer) override;
    // Writes length bytes at offset; -9000 when not open.
    int32_t write(const uint8_t* data, uint32_t length, const int64_t& offset) override;

    // --- Properties ---
    // Reads type always, and id, size, createdAt and modifiedAt as the mask selects, into out and
    // the cached record.
    int32_t getProperty(FILE_DIR_INFO& out, const int32_t& mask) override;
    // Writes the creation and last-write times when the mask selects both (both above 0).
    int32_t setProperty(const FILE_DIR_INFO& from, const int32_t& mask) override;

protected:
    // Stores a failing result in lastError and answers it.
    int32_t failWith(int32_t code);

    UserContext* context;  // the owning context; kept, not used by the operations
    HandleGuard handle;
    std::mutex mutex;  // serialises read and write
};
