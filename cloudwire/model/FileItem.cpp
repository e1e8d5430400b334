/*
 * Gives the node records their default values, which differ between the wide and the UTF-8 form. A
 * reader that skips a field leaves these values standing.
 */
#include "cloudwire/model/FileItem.h"

// Type 0 is FILE_TYPE_DIR, so an untouched record counts as a folder, while FILE_DIR_INFO starts
// as a file.
FileItem::FileItem()
    : id(0),
      type(0),
      parent(0),
      ownedBy(0),
      size(0),
      createdAt(0),
      modifiedAt(0),
      versions(0),
      isShare(false),
      isSync(false),
      isEncrypt(false),
      isSharelink(false),
      status(0),
      contentCreatedAt(-1),
      contentModifiedAt(-1),
      createdBy(0),
      modifiedBy(0),
      fileLockedStatus(0),
      secretLevelId(0),
      expiredDate(0),
      expiredSecretLevelId(0),
      author(1),
      setAuthor(0),
      permission(0) {}

FileItem::~FileItem() = default;

FileVersionItem::FileVersionItem()
    : id(0),
      type(0),
      parent(0),
      ownedBy(0),
      size(0),
      createdAt(0),
      modifiedAt(0),
      isEncrypt(false),
      status(0),
      contentCreatedAt(-1),
      contentModifiedAt(-1),
      createdBy(0),
      modifiedBy(0) {}

FileVersionItem::~FileVersionItem() = default;

// Here id and parent start at -1, not at 0 as in FileItem.
FILE_DIR_INFO::FILE_DIR_INFO()
    : id(-1),
      parent(-1),
      type(FILE_TYPE_FILE),
      size(0),
      modifiedAt(0),
      createdAt(0),
      versions(0),
      flags(0),
      modifiedBy(0),
      ownedBy(0),
      status(0),
      author(1),
      fileLockedStatus(0),
      secretLevelId(0),
      expiredDate(0),
      expiredSecretLevelId(0),
      setAuthor(0),
      permission(0) {}

// Assigns a newly built record, so the constructor stays the one place for defaults.
void FILE_DIR_INFO::reset() { *this = FILE_DIR_INFO(); }
