/*
 * Assigns the selected fields one by one, so a field whose bit is clear keeps what the target
 * already held.
 */
#include "common/resources/FileInfoCopy.h"

#include "common/resources/FileInfoMask.h"

namespace fileinfo {

void copyMasked(const FILE_DIR_INFO& from, FILE_DIR_INFO& to, int32_t mask, int32_t allowed) {
    // Limits the caller's mask to what the object kind permits. A mask of -1 has every bit set and
    // so becomes allowed itself: -1 & 0x7FF is 0x7FF.
    const int32_t bits = mask & allowed;
    const bool same = &from == &to;
    if (bits & FIELD_ID) to.id = from.id;
    if (bits & FIELD_PARENT) to.parent = from.parent;
    if ((bits & FIELD_NAME) && !same) to.name = from.name;
    if (bits & FIELD_TYPE) to.type = from.type;
    if (bits & FIELD_SIZE) to.size = from.size;
    if (bits & FIELD_CREATED_AT) to.createdAt = from.createdAt;
    if (bits & FIELD_MODIFIED_AT) to.modifiedAt = from.modifiedAt;
    if (bits & FIELD_VERSIONS) to.versions = from.versions;
    if ((bits & FIELD_FINGERPRINT) && !same) to.fingerprint = from.fingerprint;
    if (bits & FIELD_FLAGS) to.flags = from.flags;
    if (bits & FIELD_MODIFIED_BY) to.modifiedBy = from.modifiedBy;
    if ((bits & FIELD_EXTRA_TYPE) && !same) to.extraType = from.extraType;
    if (bits & FIELD_OWNED_BY) to.ownedBy = from.ownedBy;
}

}  // namespace fileinfo
