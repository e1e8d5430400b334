#pragma once
// The one implementation of MFTReader: a KestroThriftService client over its own connection.
#include <memory>
#include <string>

#include "KestroThriftService.h"
#include "fullsave/engine/JournalConnection.h"
#include "fullsave/engine/MFTReader.h"

class SysConfigureMgr;

class MFTThriftReaderImpl : public MFTReader {
public:
    MFTThriftReaderImpl(UserContext* context, const std::wstring& root);
    ~MFTThriftReaderImpl() override;

    int getNextUsn(int64_t& usn) override;
    int readUsnJournal(const UsnNodesCallback& callback, int64_t firstUsn) override;

    bool isReady() const { return ready_; }
    // A record's name is outside input: one holding "\\", "/", ":" or NUL, or equal to "." or
    // "..", names no item of a folder and is dropped.
    static bool isUsableName(const std::string& name);
    // One record as the local table keeps it; createdFolder tells a created folder.
    static FullsaveBaseNode convert(const KestroThriftService::KestroBackupNode& record, SysConfigureMgr* settings,
                                    bool& createdFolder);

private:
    int Init();

    UserContext* context_;
    bool ready_ = false;
    std::wstring root_;
    Fullsave::JournalConnection connection_;
    std::unique_ptr<KestroThriftService::KestroThriftServiceClient> client_;
};
