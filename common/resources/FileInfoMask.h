#pragma once
// Bits of the field mask by which callers read and write the FILE_DIR_INFO that a file or folder
// object caches. -1 selects every field.
#include <cstdint>

enum FileInfoMask : int32_t {
    FIELD_ID = 0x1,
    FIELD_PARENT = 0x2,
    FIELD_NAME = 0x4,
    FIELD_TYPE = 0x8,
    FIELD_SIZE = 0x10,
    FIELD_CREATED_AT = 0x20,
    FIELD_MODIFIED_AT = 0x40,
    FIELD_VERSIONS = 0x80,
    FIELD_FINGERPRINT = 0x100,  // algorithm and both digests
    FIELD_FLAGS = 0x200,
    FIELD_MODIFIED_BY = 0x400,
    FIELD_EXTRA_TYPE = 0x800,  // folder objects only; selects nothing for files
    FIELD_OWNED_BY = 0x1000,
    FIELD_ALL = -1,
};
