#pragma once
// The single entry of the library to its backup databases: one local database per volume and
// one task database, owned by the manager for the life of the process.
#include <string>

#include "fullsave/FullsaveExport.h"

class FullsaveLocalDb;
class FullsaveTaskDb;
class UserContext;

// Exported for the programs that prepare a backup's databases as an earlier run left them (the
// backup pages' tests).
class FULLSAVE_API FullsaveDbMgr {
public:
    virtual ~FullsaveDbMgr() {}

    // The local database of the volume named by the path's first character (never null; a
    // database that failed to open answers -9300).
    virtual FullsaveLocalDb* getLocalDb(const std::wstring& volume) = 0;
    virtual FullsaveTaskDb* getTaskDb() = 0;

    // The process-wide manager, made for the first caller's context; later calls ignore theirs.
    static FullsaveDbMgr* getInstance(UserContext* context);
};
