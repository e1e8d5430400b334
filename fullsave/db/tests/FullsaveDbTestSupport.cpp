#include "fullsave/db/tests/FullsaveDbTestSupport.h"

#include <sys/stat.h>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/Utility.h"
#include "fullsave/engine/FullsaveTaskState.h"
#include "platform/fs/DriveMap.h"
#include "platform/text/Text.h"

namespace fullsavetest {

DbFolder::DbFolder() {
    struct stat info;
    const bool memory = stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode);
    std::unique_ptr<testkit::ScopedEnv> base;
    if (memory) base.reset(new testkit::ScopedEnv("TMPDIR", "/dev/shm"));
    dir_.reset(new testkit::TempDir);
}

std::wstring DbFolder::windows() const { return zplat::linuxToWindowsPath(dir_->path()); }

std::wstring DbFolder::file(const std::wstring& name) const { return windows() + L"\\" + name; }

Probe::Probe(const std::wstring& windowsPath) { db_.open(wstringToUtf8(windowsPath).c_str()); }

int Probe::exec(const std::string& statement) { return db_.execDML(statement.c_str()); }

int64_t Probe::scalar(const std::string& query) {
    CppSQLite3Query row = db_.execQuery(query.c_str());
    return row.eof() ? 0 : row.getInt64Field(0, 0);
}

std::vector<std::vector<std::string>> Probe::rows(const std::string& query) {
    std::vector<std::vector<std::string>> result;
    CppSQLite3Query rows = db_.execQuery(query.c_str());
    for (; !rows.eof(); rows.nextRow()) {
        std::vector<std::string> row;
        for (int i = 0; i < rows.numFields(); ++i) row.push_back(rows.getStringField(i, "NULL"));
        result.push_back(row);
    }
    return result;
}

std::vector<std::string> Probe::column(const std::string& query) {
    std::vector<std::string> result;
    for (const auto& row : rows(query)) result.push_back(row.at(0));
    return result;
}

SqlTotals countInSql(Probe& probe) {
    SqlTotals totals;
    totals.total = probe.scalar("SELECT COUNT(1) FROM tb_LocalInfo WHERE (op_type&3)=0");
    totals.totalSize = probe.scalar("SELECT TOTAL(size) FROM tb_LocalInfo WHERE (op_type&3)=0");
    totals.pending = probe.scalar("SELECT COUNT(1) FROM tb_LocalInfo WHERE (op_type&3)=0 AND error_code=0 AND op_type>=4");
    totals.pendingSize =
        probe.scalar("SELECT TOTAL(size) FROM tb_LocalInfo WHERE (op_type&3)=0 AND error_code=0 AND op_type>=4");
    totals.failed =
        probe.scalar("SELECT COUNT(1) FROM tb_LocalInfo WHERE (op_type&3)=0 AND error_code NOT IN(0,-9412)");
    return totals;
}

LogCapture::LogCapture() {
    testkit::writeFile(dir_.sub("log4cpp.conf"),
                       "log4cpp.rootCategory=DEBUG, file\n"
                       "log4cpp.appender.file=FileAppender\n"
                       "log4cpp.appender.file.fileName=placeholder.log\n"
                       "log4cpp.appender.file.layout=PatternLayout\n"
                       "log4cpp.appender.file.layout.ConversionPattern=%m%n\n");
    CLogAssist::InitFileLog(dir_.sub("log4cpp.conf"), CLogAssist::OUTPUT_FILE, dir_.sub("fullsave.log"));
}

LogCapture::~LogCapture() { CLogAssist::UnInitFileLog(); }

std::string LogCapture::text() const { return testkit::readFile(dir_.sub("fullsave.log")); }

void LocalDbTest::expectFiguresMatchSql() {
    FullsaveTaskState state;
    ASSERT_EQ(0, db_->getTotalInfo(state, false));
    const SqlTotals sql = countInSql(probe());
    EXPECT_EQ(state.total_cnt, sql.total);
    EXPECT_EQ(state.total_size, sql.totalSize);
    EXPECT_EQ(state.left_cnt, sql.pending);
    EXPECT_EQ(state.left_size, sql.pendingSize);
    EXPECT_EQ(state.failed_cnt, sql.failed);
}

std::vector<std::vector<std::string>> LocalDbTest::table(const std::string& columns) {
    return probe().rows("SELECT " + columns + " FROM tb_LocalInfo ORDER BY rowid");
}

FullsaveLocalNode node(int64_t id, int64_t parent, int type, const std::wstring& path, int64_t mtime, int64_t size,
                       int op, int64_t remote, int error) {
    FullsaveLocalNode n;
    n.local_id = id;
    n.local_parent = parent;
    n.type = type;
    n.path = path;
    n.mtime = mtime;
    n.size = size;
    n.op_type = op;
    n.remote_id = remote;
    n.error_code = error;
    return n;
}

}  // namespace fullsavetest
