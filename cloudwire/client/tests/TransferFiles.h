#pragma once
// Body sources and reply sinks over files, for the transfer tests and their acceptance run.
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "cloudwire/codec/DataBuffer.h"
#include "cloudwire/model/FileItem.h"

namespace transfertest {

// A body source reading a file at the position the operation keeps in the body buffer, so that a
// rewind by the transport reads the same bytes again.
struct FileSource {
    std::FILE* file = nullptr;
    int64_t base = 0;
};

inline int readFromFile(void* destination, unsigned count, DATA_BUFFER_STRU* body) {
    FileSource* source = static_cast<FileSource*>(static_cast<void*>(body->data));
    if (fseeko(source->file, static_cast<off_t>(source->base + body->length), SEEK_SET) != 0) return 0;
    return static_cast<int>(std::fread(destination, 1, count, source->file));
}

inline int writeToFile(const void* data, unsigned count, DATA_BUFFER_STRU* sink) {
    std::FILE* file = static_cast<std::FILE*>(static_cast<void*>(sink->data));
    return static_cast<int>(std::fwrite(data, 1, count, file));
}

// The pre-upload request of a file of the owner, without a fingerprint.
inline FileItem fileRequest(int64_t owner, const std::string& name, int64_t size, int64_t parent = 0) {
    FileItem request;
    request.ownedBy = owner;
    request.parent = parent;
    request.name = name;
    request.size = size;
    request.fingerprint.algorithm = Fingerprint::NONE;
    return request;
}

}  // namespace transfertest
