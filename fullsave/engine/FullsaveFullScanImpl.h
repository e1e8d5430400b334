#pragma once
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>

#include <atomic>
#include <list>
#include <memory>
#include <set>
#include <string>

#include "fullsave/db/FullsaveLocalNode.h"
#include "fullsave/engine/FullsaveFullScan.h"

#include "platform/fs/FolderFacts.h"

class FullsaveFilterMgrImpl;
class FullsaveLocalDb;
class FullsaveTaskDb;
class SysConfigureMgr;

class FullsaveFullScanImpl : public FullsaveFullScan {
public:
    explicit FullsaveFullScanImpl(UserContext* context, FullsaveDbMgr* databases = nullptr,
                                  Fullsave::ManagerLinkPtr manager = nullptr);
    ~FullsaveFullScanImpl() override;

    void backupDisk(const std::wstring& root, int64_t storedUsn, int64_t parentId) override;

    // The walk waits while more entries than this are pending; the writer flushes above half.
    static constexpr size_t kPendingLimit = 1000;
    static constexpr size_t kBatchSize = 500;

protected:
    // The server's exclusion rule; null when there is none.
    virtual SysConfigureMgr* rules();

private:
    // How the walk opens a folder it goes into: the handle itself when the caller opened it, else
    // through its parent's open handle where that is at hand, else by its path.
    struct Opening {
        HANDLE opened = INVALID_HANDLE_VALUE;
        HANDLE parent = INVALID_HANDLE_VALUE;
        const std::string* linuxName = nullptr;
    };

    void listFromRoot(const FullsaveLocalNode& root);
    void listLocal(const FullsaveLocalNode& folder, const Opening& how);
    void addChild(const FullsaveLocalNode& parent, HANDLE parentHandle, const zplat::FolderEntryFacts& entry,
                  std::list<FullsaveLocalNode>& files);
    void writeDbAsync();
    void stopWriter();
    // A folder the walk takes: its row is queued unless it is stored already, then it is listed.
    // A handle opened for it is closed when it is not listed.
    void enterFolder(const FullsaveLocalNode& parent, const FullsaveLocalNode& folder, const Opening& how);
    // Whether the exclusion rule looks at attribute bits that only the values stored with an
    // entry give (hidden, system, ...): only then are they read for every entry.
    bool rulesNeedStoredAttributes();
    // Queues the folder's files and ends its listing, under the mutex.
    void finishFolder(int64_t id, std::list<FullsaveLocalNode>& files);
    // Records the failure of a folder that could not be listed.
    void failFolder(const FullsaveLocalNode& folder, int error);
    // On a resumed walk: an item the interrupted walk stored already (seen again, no op bit 2).
    bool alreadyWritten(int64_t id);
    void storeErrorRow(const std::wstring& path, bool folder, int error);
    bool disabledAttr(uint32_t attributes);
    bool disabledPath(const std::wstring& path);

    UserContext* context_;
    FullsaveDbMgr* databases_;
    std::unique_ptr<FullsaveFilterMgrImpl> filter_;
    FullsaveTaskDb* taskDb_ = nullptr;
    FullsaveLocalDb* localDb_ = nullptr;
    std::wstring root_;
    std::set<int64_t> listing_;
    std::set<int64_t> done_;
    // Folders the interrupted walk had not finished: their children may be stored already.
    std::set<int64_t> resumed_;
    // Selected folders in the listing set whose own row is still to be queued.
    std::set<int64_t> preload_;
    std::set<int64_t> visited_;
    // Rows of folders that could not be listed, written after the batch that holds them.
    std::list<FullsaveLocalNode> errors_;
    bool writeFailed_ = false;
    // The walk began without a journal position: the volume's stored position stays as it was.
    bool withoutJournal_ = false;
    std::atomic<bool> abort_{false};
    boost::thread writer_;
    std::list<FullsaveLocalNode> pending_;
    size_t pendingCount_ = 0;
    std::atomic<bool> scanning_{false};
    std::atomic<bool> writerRunning_{false};
    boost::mutex lock_;
    boost::condition_variable wake_;
};
