#include "metastore/CacheStore.h"

#include "common/foundation/CppSQLite3DB.h"
#include "common/foundation/Utility.h"

namespace Metastore {

void openStore(CppSQLite3DB& db, const std::wstring& folder, const std::wstring& path) {
    if (!isPathExist(folder)) createDirectories(folder);
    db.open(wstringToUtf8(path).c_str());
}

void openUserStore(CppSQLite3DB& db, const std::wstring& userFolder, const char* fileName) {
    openStore(db, userFolder, userFolder + L"\\" + utf8ToWString(fileName));
}

void closeStore(CppSQLite3DB& db) noexcept {
    try {
        db.close();
    } catch (...) {
    }
}

void createIndex(CppSQLite3DB& db, const char* index, const char* table, const char* column) {
    db.execDML(formatString("CREATE INDEX %s ON %s(%s);", index, table, column).c_str());
}

bool createTable(CppSQLite3DB& db, const char* table, const std::string& createSql, const char* index,
                 const char* indexColumn) {
    if (db.tableExists(table)) return false;
    db.execDML(createSql.c_str());
    createIndex(db, index, table, indexColumn);
    return true;
}

std::string upperAscii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

}  // namespace Metastore
