/*
 * Supplies the base behaviour of a file object. The constructor seeds the cached record from a
 * Path, and setInfo and getInfo pass fields in and out of it through the same masked copy. The
 * disk or server operations answer kNotSupported until a derived class overrides them; isExist has
 * no code to return and answers false.
 */
#include "common/resources/IFile.h"

#include "common/foundation/ResultCodes.h"
#include "common/resources/FileInfoCopy.h"
#include "common/resources/FileInfoMask.h"

namespace {
// Files have no extra type: bit 0x800 selects nothing.
constexpr int32_t kFileFields = FIELD_ALL & ~FIELD_EXTRA_TYPE;
}  // namespace

// Only these four fields of the record come from here; the rest keep the defaults of
// FILE_DIR_INFO.
IFile::IFile(const Path& path) : localPath(path.localPath), ownerId(path.ownerId), lastError(0) {
    info.id = path.id;
    info.parent = path.parentId;
    info.name = path.name;
    info.type = FILE_TYPE_FILE;
}

// The destructor is pure virtual but still needs a body, because every derived destructor calls
// it.
IFile::~IFile() = default;

void IFile::setInfo(const FILE_DIR_INFO& from, const int32_t& mask) {
    fileinfo::copyMasked(from, info, mask, kFileFields);
}

FILE_DIR_INFO IFile::getInfo(const int32_t& mask) {
    FILE_DIR_INFO out;
    fileinfo::copyMasked(info, out, mask, kFileFields);
    return out;
}

int32_t IFile::remove() { return resultcode::kNotSupported; }
int32_t IFile::rename(const std::wstring&) { return resultcode::kNotSupported; }
int32_t IFile::copy(const Path&, bool) { return resultcode::kNotSupported; }
int32_t IFile::move(const Path&, bool) { return resultcode::kNotSupported; }
bool IFile::isExist() { return false; }
int32_t IFile::open(int32_t) { return resultcode::kNotSupported; }
int32_t IFile::close() { return resultcode::kNotSupported; }
int32_t IFile::read(const int64_t&, uint32_t, uint8_t*) { return resultcode::kNotSupported; }
int32_t IFile::write(const uint8_t*, uint32_t, const int64_t&) { return resultcode::kNotSupported; }
int32_t IFile::getProperty(FILE_DIR_INFO&, const int32_t&) { return resultcode::kNotSupported; }
int32_t IFile::setProperty(const FILE_DIR_INFO&, const int32_t&) { return resultcode::kNotSupported; }
