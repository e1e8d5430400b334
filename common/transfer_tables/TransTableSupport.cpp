#include "common/transfer_tables/TransTableSupport.h"

#include "cloudwire/client/SecretMask.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/Utility.h"

namespace TransTables {

void logFailure(const std::string& module, const std::string& function, int line,
                const CppSQLite3Exception* failure) {
    if (failure) {
        CLogAssist::WriteLog(function, line, module, TT_ERROR, TT_SQL_ERROR,
                             "SQLite DML ErrorCode: %d ErrorMessage: %s ", failure->errorCode(),
                             failure->errorMessage());
    } else {
        CLogAssist::WriteLog(function, line, module, TT_ERROR, TT_SQL_ERROR,
                             "the InsertSingle function occur unknown exception");
    }
}

Transaction::Transaction(CppSQLite3DB& db) : db_(db), open_(false) {
    db_.beginTransaction();
    open_ = true;
}

Transaction::~Transaction() {
    if (open_) db_.rollbackTransaction();
}

void Transaction::commit() {
    db_.commitTransaction();
    open_ = false;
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
