/*
 * Translates the Thrift calls into work on the MFTReader of the named volume, converting texts
 * between the narrow and wide forms. The calls that use a reader's state hold its mutex, so those
 * for one volume run one after another. A client calls CreateBackup first, then GetNextUSN, which
 * also fixes the end up to which GetBackupNode reads.
 */
#include "usnwatch/ChangeJournalServiceImpl.h"

#include <cinttypes>
#include <mutex>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "platform/text/Text.h"
#include "usnwatch/MFTReaderManager.h"

namespace usnwatch {
namespace {
const int64_t kLargestSizeMiB = 4096;
}

ChangeJournalServiceImpl::~ChangeJournalServiceImpl() { MFTReaderManager::destroy(); }

int32_t ChangeJournalServiceImpl::CreateBackup(const std::string& root) {
    const std::wstring wideRoot = zplat::ansiToWide(root);
    MFTReader& reader = MFTReaderManager::instance().getReader(wideRoot);
    std::lock_guard<std::mutex> lock(reader.mutex);
    if (!reader.initialized) {
        reader.root = wideRoot;
        // A failed Init leaves the flag unset, so the next CreateBackup tries again. The return
        // value is 0 either way; GetNextUSN tells of the failure with -1.
        if (reader.Init() == 0) reader.initialized = true;
    }
    return 0;
}

int64_t ChangeJournalServiceImpl::GetNextUSN(const std::string& root) {
    MFTReader& reader = MFTReaderManager::instance().getReader(zplat::ansiToWide(root));
    std::lock_guard<std::mutex> lock(reader.mutex);
    if (reader.readFailed) {
        // The last read lost what it was asked for: no position, so the client scans the volume.
        reader.readFailed = false;
        return -1;
    }
    int64_t next = 0;
    if (reader.getNextUsn(next) != 0) return -1;
    return next;
}

void ChangeJournalServiceImpl::GetBackupNode(std::vector<KestroThriftService::KestroBackupNode>& _return,
                                             const std::string& root, int64_t lastusn) {
    _return.clear();
    MFTReader& reader = MFTReaderManager::instance().getReader(zplat::ansiToWide(root));
    std::lock_guard<std::mutex> lock(reader.mutex);
    // Without a successful CreateBackup the list stays empty.
    if (reader.initialized) reader.ReadChangeJournal(_return, lastusn);
}

void ChangeJournalServiceImpl::GetFullPathByFileId(std::string& _return, const std::string& disk,
                                                   int64_t id) {
    const std::wstring wideDisk = zplat::ansiToWide(disk);
    MFTReaderManager::instance().getReader(wideDisk);
    // Opens a volume handle of its own, so it needs neither the reader's mutex nor its state.
    const std::wstring path = MFTReader::GetFullPathByFileId(wideDisk, id);
    _return = path.empty() ? std::string() : zplat::wideToAnsi(path);
}

void ChangeJournalServiceImpl::SetMFTMaxSize(const std::string& root, int64_t maxsize) {
    MFTReader& reader = MFTReaderManager::instance().getReader(zplat::ansiToWide(root));
    if (maxsize < 1 || maxsize > kLargestSizeMiB) {
        CLogAssist::WriteLog("ChangeJournalServiceImpl::SetMFTMaxSize", __LINE__, "ChangeJournalServiceImpl",
                             loglevel::kError, resultcode::kFailed,
                             "journal size %" PRId64 " MiB refused: 1 to %" PRId64 " MiB are taken", maxsize,
                             kLargestSizeMiB);
        return;
    }
    std::lock_guard<std::mutex> lock(reader.mutex);
    // MiB to bytes: 64 becomes 67108864. The volume is not touched here; the size counts when a
    // journal is next created or compared with the wanted size.
    reader.maxSize = maxsize << 20;
}

}  // namespace usnwatch
