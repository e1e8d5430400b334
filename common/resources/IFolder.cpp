/*
 * Supplies the base behaviour of a folder object: a record seeded from a Path, masked access to
 * it, and operations that answer kNotSupported until overridden. Reading and writing the record
 * use different sets of allowed bits, so a field that getInfo hands out is not necessarily one
 * that setInfo accepts.
 */
#include "common/resources/IFolder.h"

#include "common/foundation/ResultCodes.h"
#include "common/resources/FileInfoCopy.h"
#include "common/resources/FileInfoMask.h"

namespace {
// A folder's extra type is read through the mask but only written by the folder's own operations;
// the owner is neither.
constexpr int32_t kFolderWritable = 0x7FF & ~FIELD_EXTRA_TYPE;
// This is 0x7FF plus the 0x800 of the extra type. A mask of -1 therefore reads twelve fields and
// leaves ownedBy at its default.
constexpr int32_t kFolderReadable = 0xFFF;
}  // namespace

IFolder::IFolder(const Path& path)
    : localPath(path.localPath), ownerId(path.ownerId), extraId(path.extraId), lastError(-1) {
    info.id = path.id;
    info.parent = path.parentId;
    info.name = path.name;
    info.type = FILE_TYPE_DIR;
}

// Needed although the destructor is pure virtual, since derived destructors call it.
IFolder::~IFolder() = default;

void IFolder::setInfo(const FILE_DIR_INFO& from, const int32_t& mask) {
    fileinfo::copyMasked(from, info, mask, kFolderWritable);
}

FILE_DIR_INFO IFolder::getInfo(const int32_t& mask) {
    FILE_DIR_INFO out;
    fileinfo::copyMasked(info, out, mask, kFolderReadable);
    return out;
}

int32_t IFolder::create(int32_t, bool) { return resultcode::kNotSupported; }
int32_t IFolder::create() { return resultcode::kNotSupported; }
int32_t IFolder::remove() { return resultcode::kNotSupported; }
int32_t IFolder::rename(const std::wstring&) { return resultcode::kNotSupported; }
int32_t IFolder::copy(const Path&, bool) { return resultcode::kNotSupported; }
int32_t IFolder::move(const Path&, bool) { return resultcode::kNotSupported; }
bool IFolder::isExist() { return false; }
int32_t IFolder::listFolder(std::list<FILE_DIR_INFO>&) { return resultcode::kNotSupported; }
int32_t IFolder::getProperty(FILE_DIR_INFO&, const int32_t&) { return resultcode::kNotSupported; }
