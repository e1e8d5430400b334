#pragma once
// A LocalFile that writes through a memory-mapped view instead of its handle, for a file whose
// length is fixed beforehand (set the cached size with setInfo before open). Each write maps only
// the range it writes, copies, flushes the range to the file and unmaps, so several threads may
// write different ranges one after another and a write has reached the file when it returns.
#include <cstdint>
#include <mutex>

#include "common/CommonExport.h"
#include "common/resources/HandleGuard.h"
#include "common/resources/LocalFile.h"
#include "platform/fs/FileMapping.h"

class COMMON_API LocalMappingFile : public LocalFile {
public:
    LocalMappingFile(const Path& path, UserContext* context);
    ~LocalMappingFile() override;

    // Opens the file (writable: read and write, sharing read; else read, sharing read and write) and
    // a mapping of the cached size over it; a second call replaces both.
    int32_t open(int32_t writable) override;
    int32_t close() override;
    // Mapped files are only written.
    int32_t read(const int64_t& offset, uint32_t length, uint8_t* buffer) override;
    // Copies length bytes to offset, cut at the cached size; 0 at or past the end, -9000 without a
    // mapping, the Windows code when the view cannot be mapped or flushed.
    int32_t write(const uint8_t* data, uint32_t length, const int64_t& offset) override;

private:
    std::mutex mappingMutex;  // serialises open and write
    HandleGuard fileHandle;
    HandleGuard mappingHandle;
    SYSTEM_INFO allocInfo;
};
