#pragma once
// Carries out on the server what a pending row of a volume's local table asks for: checks that a
// remote item still exists, renames and moves remote items, creates remote folders (the volume's
// own and the ones above a selected folder too) and hands the files of a folder to the transfer
// engine. All remote work goes through the file-system facade; nothing is uploaded here.
#include <cstdint>
#include <memory>
#include <string>

#include "fullsave/db/FullsaveLocalNode.h"

class FullsaveLocalDb;
class UserContext;

class FullsaveLocalFile {
public:
    virtual ~FullsaveLocalFile();
    // Creates the row's folder under the parent's remote id; sets the row's remote id and error.
    virtual int createFolder(int64_t parentRemoteId, FullsaveLocalNode& row) = 0;
    // Carries out the row's pending bits and stores the outcome.
    virtual bool backup(FullsaveLocalDb* db, FullsaveLocalNode& row) = 0;
    // 0 when every folder from the volume root down to the path's parent exists remotely; the
    // parent's local id in parentId.
    virtual int buildPathFromRoot(const std::wstring& path, int64_t& parentId) = 0;

    static std::unique_ptr<FullsaveLocalFile> create(UserContext* context);
};
