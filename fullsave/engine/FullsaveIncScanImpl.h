#pragma once
#include <list>
#include <set>
#include <string>

#include "fullsave/db/FullsaveLocalNode.h"
#include "fullsave/engine/FullsaveIncScan.h"

class FullsaveLocalDb;
class FullsaveTaskDb;

class FullsaveIncScanImpl : public FullsaveIncScan {
public:
    explicit FullsaveIncScanImpl(UserContext* context);
    int incBackup(const std::wstring& root, int64_t storedUsn) override;

    // The reader's callback: the records of one read, in journal order.
    int addIncNodes(std::list<FullsaveBaseNode>& nodes, std::set<int64_t>& createdFolders);
    // Writes one record's outcome into the local table.
    int updateLocal(const FullsaveBaseNode& node, const std::set<int64_t>& createdFolders);

    // What incBackup sets up for the records of one volume; tests call addIncNodes after it.
    void prepare(const std::wstring& root, FullsaveLocalDb* localDb, FullsaveTaskDb* taskDb,
                 const std::set<std::wstring>& selected, const std::set<std::wstring>& filtered);

private:
    enum class RowWrite { None, Add, Update };
    // What one record's outcome does to the table, without writing it.
    int decideLocal(const FullsaveBaseNode& node, const std::set<int64_t>& createdFolders, FullsaveLocalNode& row,
                    RowWrite& write);
    // Resolves a file record to what the disk holds now: false when it goes to the removal list.
    bool resolveFile(FullsaveBaseNode& node, const std::wstring& fullPath);

    UserContext* context_;
    FullsaveLocalDb* localDb_ = nullptr;
    FullsaveTaskDb* taskDb_ = nullptr;
    int64_t spaceUsed_ = 0;
    int64_t spaceQuota_ = 0;
    std::wstring root_;
    std::set<std::wstring> selected_;
    std::set<std::wstring> filtered_;
};
