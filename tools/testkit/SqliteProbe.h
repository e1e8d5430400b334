#pragma once
// A connection of a test's own on a database file, for questions asked in plain SQL beside the
// code under test. Header only: it uses the SQLite layer of whichever deliverable the test links.
#include <cstdint>
#include <string>
#include <vector>

#include "common/foundation/CppSQLite3DB.h"
#include "common/foundation/Utility.h"

namespace testkit {

class SqliteProbe {
public:
    // The database at a Windows-form path.
    explicit SqliteProbe(const std::wstring& windowsPath) { db_.open(wstringToUtf8(windowsPath).c_str()); }

    int exec(const std::string& statement) { return db_.execDML(statement.c_str()); }
    int64_t scalar(const std::string& query) {
        CppSQLite3Query row = db_.execQuery(query.c_str());
        return row.eof() ? 0 : row.getInt64Field(0, 0);
    }
    // Every row, every column as text ("NULL" for a null).
    std::vector<std::vector<std::string>> rows(const std::string& query) {
        std::vector<std::vector<std::string>> result;
        for (CppSQLite3Query rows = db_.execQuery(query.c_str()); !rows.eof(); rows.nextRow()) {
            std::vector<std::string> row;
            for (int i = 0; i < rows.numFields(); ++i) row.push_back(rows.getStringField(i, "NULL"));
            result.push_back(row);
        }
        return result;
    }
    // The first column of every row.
    std::vector<std::string> column(const std::string& query) {
        std::vector<std::string> result;
        for (const auto& row : rows(query)) result.push_back(row.at(0));
        return result;
    }
    // "ok" for a sound file.
    std::string integrityCheck() {
        const auto answer = column("PRAGMA integrity_check");
        return answer.empty() ? std::string("no answer") : answer.front();
    }
    CppSQLite3DB& db() { return db_; }

private:
    CppSQLite3DB db_;
};

}  // namespace testkit
