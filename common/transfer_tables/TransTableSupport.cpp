#include "common/transfer_tables/TransTableSupport.h"

#include "cloudwire/client/SecretMask.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/Utility.h"

namespace TransTables {

void openDatabase(CppSQLite3DB& db, const std::wstring& path) {
    db.open(wstringToUtf8(path).c_str());
    // Write-ahead logging: a commit appends to the log instead of rewriting pages and syncing the
    // file twice, and readers do not block the writer. With it, synchronous=NORMAL still leaves
    // the database consistent after a crash of the process (the log is synced at checkpoints);
    // only commits of the last moments before a power loss may be lost. The mode is kept in the
    // file. When the file cannot switch (another connection holds it in a transaction), it stays
    // in its journal mode with full syncs, which is slower but just as sound.
    try {
        CppSQLite3Query mode = db.execQuery("PRAGMA journal_mode=WAL;");
        const bool wal = !mode.eof() && std::string(mode.getStringField(0, "")) == "wal";
        mode.finalize();
        if (wal) db.execDML("PRAGMA synchronous=NORMAL;");
    } catch (const CppSQLite3Exception&) {
        // The file keeps its journal mode with full syncs: slower, just as sound (see above).
    }
}

const wchar_t* const kCompanionSuffixes[] = {L"-wal", L"-shm", L"-journal"};

int removeDatabaseFiles(const std::wstring& path) {
    const int result = isPathExist(path) ? removePath(path) : 0;
    // A log or journal left by a crash would otherwise be taken for the log of a new database of
    // the same name.
    if (result == 0) {
        for (const wchar_t* suffix : kCompanionSuffixes) {
            const std::wstring companion = path + suffix;
            if (isPathExist(companion)) removePath(companion);
        }
    }
    return result;
}

namespace {

// An address as the log may show it; one in which the transfer mask finds nothing to hide (no
// path after its origin, no secret parameter) is hidden whole, since the key is then somewhere
// the mask cannot tell.
std::string maskAddress(const std::string& address) {
    if (address.empty()) return address;
    const std::string masked = maskTransferAddress(address);
    return masked == address ? std::string("***") : masked;
}

}  // namespace

std::string maskUserDefine(const std::wstring& userDefine) {
    const std::string text = wstringToUtf8(userDefine);
    const size_t slash = text.rfind('/');
    if (slash == std::string::npos) return maskAddress(text);
    return maskAddress(text.substr(0, slash)) + text.substr(slash);
}

std::string maskShareLink(const std::wstring& link) { return maskAddress(wstringToUtf8(link)); }

std::string ansi(const std::wstring& text) { return wstringToAnsi(text); }

}  // namespace TransTables
