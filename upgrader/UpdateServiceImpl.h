#pragma once
// The handler of KestroUpdateThriftService: each operation goes to the update logic, or is done
// here.
#include <memory>
#include <string>

#include "KestroUpdateThriftService.h"
#include "cloudwire/model/Configure.h"
#include "upgrader/Update.h"

namespace upgrader {

class CUpdateServiceImpl : public KestroUpdateThriftService::KestroUpdateThriftServiceIf {
public:
    // settings: the server manager's record, which outlives the handler.
    explicit CUpdateServiceImpl(Configure* settings);
    ~CUpdateServiceImpl() override;

    bool IsUpgrade(const std::string& token, const int32_t period, const int32_t start) override;
    int32_t GetUpdateType() override;
    void Upgrade() override;
    int32_t GetUpdateProcess() override;
    void GetUpdateMsg(std::string& result) override;
    void DeleteOldFile() override;

    // Deletes every file whose full path holds ".old" below the folder; links are neither
    // followed nor walked into.
    static void deleteOldFiles(const std::wstring& folder);

    CUpdate& update() { return *update_; }

private:
    Configure* settings_;
    std::unique_ptr<CUpdate> update_;
};

}  // namespace upgrader
