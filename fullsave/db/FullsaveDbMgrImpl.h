#pragma once
// The backup database manager: one local database object per drive letter and one task database,
// made on first request and owned until the manager ends (with the process).
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "fullsave/db/FullsaveDbMgr.h"
#include "fullsave/db/FullsaveLocalDb.h"
#include "fullsave/db/FullsaveTaskDb.h"

class Configure;

class FullsaveDbMgrImpl : public FullsaveDbMgr {
public:
    // Takes the database folder and the upload filter period from the settings of the context.
    explicit FullsaveDbMgrImpl(UserContext* context);
    // The same from a settings record: the folder of the per-user Config.ini and
    // "UploadFilterPeriod" of section "CONFIGURE".
    FullsaveDbMgrImpl(UserContext* context, const Configure& configure);
    ~FullsaveDbMgrImpl() override;

    FullsaveDbMgrImpl(const FullsaveDbMgrImpl&) = delete;
    FullsaveDbMgrImpl& operator=(const FullsaveDbMgrImpl&) = delete;

    FullsaveLocalDb* getLocalDb(const std::wstring& volume) override;
    FullsaveTaskDb* getTaskDb() override;

    // The folder with its trailing backslash, as the database files are named from it.
    const std::wstring& databaseFolder() const { return folder_; }
    UserContext* userContext() const { return context_; }

    // The process-wide manager: made by `make` on the first call, the same object afterwards.
    static FullsaveDbMgr* instance(UserContext* context,
                                   const std::function<FullsaveDbMgrImpl*(UserContext*)>& make);
    // Deletes the process-wide manager, so that the next request makes one for its own context
    // (tests that sign in anew; nothing may use the old one any more).
    static void resetInstance();

private:
    // The settings record of the context's configuration manager; null when there is none.
    static const Configure* contextConfigure(UserContext* context);
    void takeSettings(const Configure* configure);

    static const int kDefaultUploadFilterPeriod = 10080;

    UserContext* context_;
    std::map<std::wstring, std::unique_ptr<FullsaveLocalDb>> volumes_;
    std::unique_ptr<FullsaveTaskDb> taskDb_;
    std::wstring folder_;
    int uploadFilterPeriod_;
    // Two first requests must not make two objects for one file.
    std::mutex createLock_;
};
