#pragma once
#include <memory>

#include "fullsave/engine/FullsaveLocalFile.h"

class FilterMgr;

class FullsaveLocalFileImpl : public FullsaveLocalFile {
public:
    explicit FullsaveLocalFileImpl(UserContext* context);
    ~FullsaveLocalFileImpl() override;

    int createFolder(int64_t parentRemoteId, FullsaveLocalNode& row) override;
    bool backup(FullsaveLocalDb* db, FullsaveLocalNode& row) override;
    int buildPathFromRoot(const std::wstring& path, int64_t& parentId) override;

    // True when the row's outcome must be stored.
    bool execute(FullsaveLocalDb* db, FullsaveLocalNode& row);
    bool checkRemote(FullsaveLocalNode& row);
    int renameRemote(FullsaveLocalNode& row);
    int moveRemote(int64_t parentRemoteId, FullsaveLocalNode& row);
    // The name filter of the server's name rules, made on first use.
    FilterMgr* getFilterMgr();

private:
    UserContext* context_;
    std::unique_ptr<FilterMgr> filter_;
};
