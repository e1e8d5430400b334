/*
 * Reads a volume's change journal through the journal service and turns its records into the nodes
 * the backup stores. The constructor connects and registers the volume, and the outcome decides
 * whether a position may be asked for. A read fetches the records in one call, drops unusable
 * names, converts the rest and passes them on in one callback. Exceptions from the service become
 * log lines and a failure code.
 */
#include "fullsave/engine/MFTThriftReaderImpl.h"

#include <exception>
#include <vector>

#include "cloudwire/model/Configure.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"
#include "common/session/ConfigureMgr.h"
#include "common/session/SysConfigureMgr.h"
#include "common/session/UserContext.h"
#include "fullsave/db/TraceObject.h"

namespace {

const char kModule[] = "MFTThriftReaderImpl";
constexpr int32_t kDirectoryAttribute = 0x10;
constexpr int32_t kReasonFileCreate = 0x100;

}  // namespace

MFTReader::~MFTReader() = default;

std::unique_ptr<MFTReader> MFTReader::create(UserContext* context, const std::wstring& root) {
    return std::unique_ptr<MFTReader>(new MFTThriftReaderImpl(context, root));
}

// client_ is built on connection_'s protocol, so connection_ has to stay declared before it. A
// failed Init does not throw; it leaves ready_ false.
MFTThriftReaderImpl::MFTThriftReaderImpl(UserContext* context, const std::wstring& root)
    : context_(context),
      root_(root),
      client_(new KestroThriftService::KestroThriftServiceClient(connection_.protocol)) {
    ready_ = Init() == 0;
}

MFTThriftReaderImpl::~MFTThriftReaderImpl() { connection_.close(); }

int MFTThriftReaderImpl::Init() {
    try {
        connection_.open();
        const std::string root = wstringToAnsi(root_);
        ConfigureMgr* settings = context_ ? context_->getConfigureMgr() : nullptr;
        Configure* configure = settings ? settings->getConfigure() : nullptr;
        if (configure && !root_.empty()) {
            std::wstring key(1, root_[0]);
            // The size table is looked up by an upper-case drive letter, so root c: finds the
            // entry "C". A volume without an entry sends no limit.
            if (key[0] >= L'a' && key[0] <= L'z') key[0] = static_cast<wchar_t>(key[0] - L'a' + L'A');
            const auto size = configure->MFTMaxSize.find(key);
            if (size != configure->MFTMaxSize.end()) client_->SetMFTMaxSize(root, size->second);
        }
        // The reader is ready only if the service answers 0 here; any other answer counts like a
        // lost connection.
        return client_->CreateBackup(root);
    } catch (const std::exception& e) {
        CLogAssist::WriteLog("MFTThriftReaderImpl::Init", __LINE__, kModule, loglevel::kError,
                             resultcode::kFailed, "%s", e.what());
        return resultcode::kFailed;
    }
}

int MFTThriftReaderImpl::getNextUsn(int64_t& usn) {
    if (!ready_) return resultcode::kFailed;
    try {
        const int64_t next = client_->GetNextUSN(wstringToAnsi(root_));
        // On failure usn keeps the caller's value, so the result has to be checked before it is
        // used.
        if (next < 0) {
            CLogAssist::WriteLog("MFTThriftReaderImpl::getNextUsn", __LINE__, kModule, loglevel::kError,
                                 resultcode::kFailed, "the journal service cannot read the journal of %s",
                                 wstringToAnsi(root_).c_str());
            return resultcode::kFailed;
        }
        usn = next;
        return 0;
    } catch (const std::exception& e) {
        CLogAssist::WriteLog("MFTThriftReaderImpl::getNextUsn", __LINE__, kModule, loglevel::kError,
                             resultcode::kFailed, "%s", e.what());
        return resultcode::kFailed;
    }
}

bool MFTThriftReaderImpl::isUsableName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The explicit length 4 keeps the NUL in the set; without it the string would end before the
    // NUL and such names would pass.
    return name.find_first_of(std::string("\\/:\0", 4)) == std::string::npos;
}

FullsaveBaseNode MFTThriftReaderImpl::convert(const KestroThriftService::KestroBackupNode& record,
                                              SysConfigureMgr* settings, bool& createdFolder) {
    FullsaveBaseNode node;
    node.local_id = record.localId;
    node.local_parent = record.localParent;
    // An item with excluded attributes keeps its id but gets -1 as its parent, the value
    // getIdByPath gives for such a folder.
    if (settings && settings->isBackupDisableAttr(static_cast<uint32_t>(record.fileAttribute)))
        node.local_parent = -1;
    node.type = (record.fileAttribute & kDirectoryAttribute) ? 0 : 1;
    node.path = ansiToWString(record.path);
    // The reason is a set of bits, so 0x102 counts as a creation as well as 0x100. A created file
    // has type 1 and does not set the flag.
    createdFolder = node.type == 0 && (record.reason & kReasonFileCreate) != 0;
    return node;
}

int MFTThriftReaderImpl::readUsnJournal(const UsnNodesCallback& callback, int64_t firstUsn) {
    Fullsave::TraceObject trace(kModule, "readChangeJournal");
    std::vector<KestroThriftService::KestroBackupNode> records;
    try {
        // Only the service call is inside the try; an exception thrown by the callback leaves this
        // method.
        client_->GetBackupNode(records, wstringToAnsi(root_), firstUsn);
    } catch (const std::exception& e) {
        CLogAssist::WriteLog("MFTThriftReaderImpl::readUsnJournal", __LINE__, kModule, loglevel::kError,
                             resultcode::kFailed, "%s", e.what());
        return resultcode::kFailed;
    }
    SysConfigureMgr* settings = context_ ? context_->getSysConfigureMgr() : nullptr;
    std::list<FullsaveBaseNode> nodes;
    // A set, so a folder with several creation records appears once, while nodes keeps an entry
    // for each usable record.
    std::set<int64_t> created;
    for (const auto& record : records) {
        if (!isUsableName(record.path)) {
            CLogAssist::WriteLog("MFTThriftReaderImpl::readUsnJournal", __LINE__, kModule, loglevel::kWarning,
                                 resultcode::kFailed, "a record of id %lld names no item; dropped",
                                 static_cast<long long>(record.localId));
            // One bad record does not end the read; the records after it are still delivered.
            continue;
        }
        bool createdFolder = false;
        nodes.push_back(convert(record, settings, createdFolder));
        if (createdFolder) created.insert(record.localId);
    }
    // Also covers a read whose records were all dropped: the callback is not called and the result
    // is success.
    if (nodes.empty()) return 0;
    CLogAssist::WriteLog("MFTThriftReaderImpl::readUsnJournal", __LINE__, kModule, loglevel::kTrace,
                         resultcode::kOk, "callback size: %d", static_cast<int>(nodes.size()));
    // The callback may change both containers, as they are local to this call. Its non-zero result
    // is handed on unchanged, so the caller can tell its own code from a read failure.
    const int result = callback ? callback(nodes, created) : 0;
    if (result != 0) {
        CLogAssist::WriteLog("MFTThriftReaderImpl::readUsnJournal", __LINE__, kModule, loglevel::kError,
                             result, "read usn journal sync callback failed");
    }
    return result;
}
