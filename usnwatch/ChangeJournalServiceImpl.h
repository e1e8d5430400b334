#pragma once
// The server side of KestroThriftService: each call works on the reader of the volume it names.
#include <cstdint>
#include <string>
#include <vector>

#include "KestroThriftService.h"

namespace usnwatch {

class ChangeJournalServiceImpl : public KestroThriftService::KestroThriftServiceIf {
public:
    ChangeJournalServiceImpl() = default;
    // Deletes the reader registry, closing every volume.
    ~ChangeJournalServiceImpl() override;

    int32_t CreateBackup(const std::string& root) override;
    int64_t GetNextUSN(const std::string& root) override;
    void GetBackupNode(std::vector<KestroThriftService::KestroBackupNode>& _return, const std::string& root,
                       int64_t lastusn) override;
    void GetFullPathByFileId(std::string& _return, const std::string& disk, int64_t id) override;
    // maxsize counts MiB; 1 to 4096 are taken, other values logged and ignored.
    void SetMFTMaxSize(const std::string& root, int64_t maxsize) override;
};

}  // namespace usnwatch
