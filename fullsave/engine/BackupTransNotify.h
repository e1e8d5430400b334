#pragma once
// The transfer engine's listener for backup uploads (task type 64). It runs on the engine's
// threads and only gathers: the outcomes go to a writer thread of its own, which stores them in
// the volumes' local tables a batch at a time, so that transfer threads never wait for SQLite.
#include <boost/thread/thread.hpp>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <string>

#include "common/transfer/ITransmitNotify.h"
#include "fullsave/engine/ManagerLink.h"

class FullsaveLocalDb;
class UserContext;

struct BackupUploadResult {
    std::wstring localPath;  // full path
    std::wstring name;       // the file's own name
    int64_t size = 0;
    bool success = false;
    int errorCode = 0;
    int64_t remoteParentId = 0;
    int64_t remoteId = 0;
};

class BackupTransNotify : public ITransmitNotify {
public:
    // manager: the link of the backup manager whose figures the uploads count in; none for none.
    explicit BackupTransNotify(UserContext* context, Fullsave::ManagerLinkPtr manager = nullptr);
    // Interrupts and joins the writer; results still pending are written once before it ends.
    ~BackupTransNotify() override;

    int notify(ITransmit* transmit, const FILE_DIR_INFO& local, const FILE_DIR_INFO& remote) override;
    int batchPreuploadNotify(const std::shared_ptr<st_AsyncTransDetailNode>& item,
                             const std::list<UploadUrl>& uploadUrls, const std::vector<FileItem>& uploaded,
                             const std::list<FailedInfo>& failed) override;
    void notifyProgress(ITransmit* transmit, int64_t done, int64_t transferredDelta, int64_t sizeDelta) override;

    // The results gathered and not yet taken by the writer (tests).
    size_t pendingResults();
    // Takes every pending result and writes it, as the writer does each turn (tests).
    void writePending();
    // Where a volume's local table comes from; the backup database manager's by default (tests).
    void setLocalDbSource(const std::function<FullsaveLocalDb*(const std::wstring& volume)>& source);

private:
    void writeDbAsync();
    void writeVolume(FullsaveLocalDb* db, std::map<int64_t, int64_t>& done, int64_t doneSize,
                     std::map<int64_t, int>& failed, int64_t failedSize);
    FullsaveLocalDb* localDbOf(const std::wstring& path);

    UserContext* context_;
    const Fullsave::ManagerLinkPtr manager_;
    boost::thread writer_;
    std::mutex resultsLock_;
    std::list<BackupUploadResult> results_;
    std::map<std::wstring, int64_t> inFlight_;
    std::mutex progressLock_;
    std::mutex writeLock_;  // one batch written at a time (the writer, the final drain, tests)
    std::function<FullsaveLocalDb*(const std::wstring&)> localDbSource_;
};
