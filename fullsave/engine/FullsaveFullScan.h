#pragma once
// The full walk of one volume: every file and folder the task takes becomes a row of the volume's
// local table (files by name, folders by full path), written in batches by a writer thread of its
// own together with the folders still being listed, so that an interrupted walk resumes where it
// stopped. Before a fresh walk the volume's folder is made on the server and the journal position
// noted (stored negated while the walk is under way, positive once it is complete).
#include <cstdint>
#include <memory>
#include <string>

#include "fullsave/engine/ManagerLink.h"

class FullsaveDbMgr;
class UserContext;

class FullsaveFullScan {
public:
    virtual ~FullsaveFullScan();
    // root: the volume text ("C:"); storedUsn: 0 for a fresh walk, any other value resumes;
    // parentId: the remote id of the backup root. The outcome is in the databases. A stop of the
    // scan thread (boost interruption) ends the walk and propagates.
    virtual void backupDisk(const std::wstring& root, int64_t storedUsn, int64_t parentId) = 0;

    // databases null: the process-wide manager's. manager: the link of the manager served, if any.
    static std::unique_ptr<FullsaveFullScan> create(UserContext* context, FullsaveDbMgr* databases = nullptr,
                                                    Fullsave::ManagerLinkPtr manager = nullptr);
};
