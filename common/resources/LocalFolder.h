#pragma once
// The IFolder of a folder on a local disk: create, remove, rename and move the one folder, read its
// id and times, and list its children (folders first, then files) without the entries that the
// administrator's attribute mask excludes. Windows error codes pass through as positive numbers;
// every failure, argument checks included, is stored in lastError. localPath never changes, so
// after rename or move the object still addresses the old path.
#include <cstdint>
#include <list>
#include <string>

#include "cloudwire/model/FileItem.h"
#include "common/CommonExport.h"
#include "common/resources/IFolder.h"
#include "common/resources/Path.h"

class UserContext;

class COMMON_API LocalFolder : public IFolder {
public:
    LocalFolder(const Path& path, UserContext* context);
    ~LocalFolder() override;
    LocalFolder(const LocalFolder&) = delete;
    LocalFolder& operator=(const LocalFolder&) = delete;

    // --- Life of the folder ---
    using IFolder::create;  // the remote form (extra type, merge) stays the interface's -4
    // Creates the one folder (no missing parents): -9008 when the path exists, -9021 when its parent
    // is missing. On success id, type and times of info are read from the disk.
    int32_t create() override;
    // Removes the empty folder: -9009 when it does not exist, 145 when it is not empty.
    int32_t remove() override;
    // Renames within the parent folder: -9008 for the current name. The cached name follows.
    int32_t rename(const std::wstring& newName) override;
    // Moves into destFolder's localPath: -9008 when already there. The cached parent becomes
    // destFolder's id; autoRename is not used.
    int32_t move(const Path& destFolder, bool autoRename) override;
    // Whether the path exists (a file there answers true as well).
    bool isExist() override;

    // --- Contents and properties ---
    // Every child of the folder except "." and "..", and those whose attributes the context's
    // system configuration excludes: folders in enumeration order, then files. A drive root is
    // searched by name and each child read separately; any other folder is read by handle.
    int32_t listFolder(std::list<FILE_DIR_INFO>& out) override;
    // Reads type always, and id, createdAt and modifiedAt as the mask selects, into out and info;
    // the size is never read.
    int32_t getProperty(FILE_DIR_INFO& out, const int32_t& mask) override;

private:
    int32_t failWith(int32_t code);
    // Whether the child's attributes exclude it from listings.
    bool isExcluded(uint32_t attributes);
    int32_t listDriveRoot(std::list<FILE_DIR_INFO>& folders, std::list<FILE_DIR_INFO>& files);
    int32_t listByHandle(std::list<FILE_DIR_INFO>& folders, std::list<FILE_DIR_INFO>& files);

    UserContext* context;  // the owning context, not owned: the system configuration's mask
};
