#pragma once
// The masked copy between two FILE_DIR_INFO records that the file and folder objects share.
#include <cstdint>

#include "cloudwire/model/FileItem.h"

namespace fileinfo {

// Copies into to the fields of from that mask selects among the bits in allowed. Strings and the
// fingerprint are left alone when from and to are one record.
void copyMasked(const FILE_DIR_INFO& from, FILE_DIR_INFO& to, int32_t mask, int32_t allowed);

}  // namespace fileinfo
