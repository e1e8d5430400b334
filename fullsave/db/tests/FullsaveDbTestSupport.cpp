/*
 * Gives the database tests a temporary folder, a direct connection to the tables, a captured log,
 * generated scan rows and child processes that can be killed. A test works through a database
 * object and then reads the same file through Probe, which shows the stored rows independently of
 * the object's own answers. countInSql derives the totals from the rows, and expectFiguresMatchSql
 * holds the object's figures against them. A forked child reports over a pipe with writeLine, and
 * its parent collects whole lines with readLine.
 */
#include "fullsave/db/tests/FullsaveDbTestSupport.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/Utility.h"
#include "fullsave/engine/FullsaveTaskState.h"
#include "platform/fs/DriveMap.h"
#include "platform/text/Text.h"

namespace fullsavetest {

DbFolder::DbFolder() {
    struct stat info;
    const bool memory = stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode);
    // Must outlive the creation of TempDir below, so that TMPDIR names the memory-backed directory
    // at that moment. Without /dev/shm the usual temporary location is used.
    std::unique_ptr<testkit::ScopedEnv> base;
    if (memory) base.reset(new testkit::ScopedEnv("TMPDIR", "/dev/shm"));
    dir_.reset(new testkit::TempDir);
}

std::wstring DbFolder::windows() const { return zplat::linuxToWindowsPath(dir_->path()); }

std::wstring DbFolder::file(const std::wstring& name) const { return windows() + L"\\" + name; }

Probe::Probe(const std::wstring& windowsPath) { db_.open(wstringToUtf8(windowsPath).c_str()); }

int Probe::exec(const std::string& statement) { return db_.execDML(statement.c_str()); }

// A query without rows gives 0, so a missing row looks the same as a stored zero.
int64_t Probe::scalar(const std::string& query) {
    CppSQLite3Query row = db_.execQuery(query.c_str());
    return row.eof() ? 0 : row.getInt64Field(0, 0);
}

// SQL nulls come back as the text NULL, which keeps them distinct from empty strings in
// comparisons.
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

// Rows whose op_type has either of its two low bits set are left out: 5 is skipped, 8 counts as
// pending when error_code is 0, and 0 counts in the total only. A row with error -9412 is neither
// pending nor failed. TOTAL gives 0 on an empty table, where SUM would give null.
SqlTotals countInSql(Probe& probe) {
    SqlTotals totals;
    totals.total = probe.scalar("SELECT COUNT(1) FROM tb_LocalInfo WHERE (op_type&3)=0");
    totals.totalSize = probe.scalar("SELECT TOTAL(size) FROM tb_LocalInfo WHERE (op_type&3)=0");
    totals.pending =
        probe.scalar("SELECT COUNT(1) FROM tb_LocalInfo WHERE (op_type&3)=0 AND error_code=0 AND op_type>=4");
    totals.pendingSize = probe.scalar(
        "SELECT TOTAL(size) FROM tb_LocalInfo WHERE (op_type&3)=0 AND error_code=0 AND op_type>=4");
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

// The log is shut down before the members are destroyed, so before its directory goes.
LogCapture::~LogCapture() { CLogAssist::UnInitFileLog(); }

std::string LogCapture::text() const { return testkit::readFile(dir_.sub("fullsave.log")); }

void LocalDbTest::expectFiguresMatchSql() {
    FullsaveTaskState state;
    // A failed ASSERT leaves only this helper; the calling test carries on.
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

// Builds exactly two folder levels with files in the second, stopping once rows is reached. With
// rows 100, top 2 and second 3 there are 8 folders and (100-8)/6 = 15 files in each second-level
// folder; that makes 98, so the last folder gets 17. Both top and second must be at least 1, as
// their product is a divisor.
ScanTree::ScanTree(int rows, int top, int second) {
    const int folders = top + top * second;
    const int filesPer = std::max(1, (rows - folders) / (top * second));
    for (int i = 0; i < top && size() < rows; ++i) {
        const int64_t topId = add(kRoot, 0, L"C:\\F" + std::to_wstring(i), {});
        std::vector<std::pair<int64_t, std::wstring>> seconds;
        for (int j = 0; j < second && size() < rows; ++j) {
            const std::wstring path = L"C:\\F" + std::to_wstring(i) + L"\\G" + std::to_wstring(j);
            seconds.emplace_back(add(topId, 0, path, {topId}), path);
        }
        for (size_t j = 0; j < seconds.size(); ++j) {
            // The last folder takes what is left over.
            const bool lastFolder = i == top - 1 && j + 1 == seconds.size();
            for (int f = 0; (f < filesPer || lastFolder) && size() < rows; ++f)
                add(seconds[j].first, 1, L"f" + std::to_wstring(f) + L".dat", {topId, seconds[j].first});
        }
    }
}

FullsaveLocalNode ScanTree::root() const { return node(kRoot, 0, 0, L"C:", 0, 0, 16); }

// Takes rows from up to but not including to; the caller keeps both within the rows built.
std::list<FullsaveLocalNode> ScanTree::batch(int from, int to) const {
    return std::list<FullsaveLocalNode>(rows_.begin() + from, rows_.begin() + to);
}

// Id, time and size all follow from the row's index, so a test can work out what to expect: a file
// at index 1500 gets id 2500, time 1500 and size 501. Folders have size 0. rows_ and listings_
// grow together and share the index.
int64_t ScanTree::add(int64_t parent, int type, const std::wstring& path, std::set<int64_t> listing) {
    const int k = size();
    rows_.push_back(node(1000 + k, parent, type, path, k, type == 1 ? k % 1000 + 1 : 0));
    listings_.push_back(std::move(listing));
    return 1000 + k;
}

ForkedChild::ForkedChild(const std::function<void(int fd)>& body) : pid_(-1), fd_(-1), status_(-2) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        close(fds[0]);
        int code = 0;
        try {
            body(fds[1]);
        } catch (...) {
            code = 3;
        }
        // Leaves without running the exit handlers and static destructors inherited from the test
        // process.
        _exit(code);
    }
    // The parent must drop its copy of the write end, or read would never report end of file after
    // the child dies.
    close(fds[1]);
    fd_ = fds[0];
}

ForkedChild::~ForkedChild() {
    if (pid_ > 0 && status_ == -2) kill9();
    if (fd_ >= 0) close(fd_);
}

// Looks in the buffer before the clock, so a line already received is returned even when the time
// is up. A partial line stays buffered for the next call. False means either a timeout or that the
// child closed its end.
bool ForkedChild::readLine(std::string& line, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const size_t end = buffer_.find('\n');
        if (end != std::string::npos) {
            line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        if (fd_ < 0 || left <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        // A timeout or an interrupted poll goes round again, and the deadline check above decides.
        if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        char chunk[4096];
        const ssize_t got = read(fd_, chunk, sizeof(chunk));
        if (got <= 0) return false;
        buffer_.append(chunk, static_cast<size_t>(got));
    }
}

void ForkedChild::kill9() {
    // A status other than -2 means the child was already reaped, and its pid may by now belong to
    // another process.
    if (pid_ <= 0 || status_ != -2) return;
    kill(pid_, SIGKILL);
    wait();
}

// A child can be reaped only once, so the result is kept for later calls. Death by a signal, as
// after kill9, gives -1.
int ForkedChild::wait() {
    if (pid_ <= 0) return -1;
    if (status_ == -2) {
        int status = 0;
        waitpid(pid_, &status, 0);
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return status_;
}

void writeLine(int fd, const std::string& line) {
    const std::string text = line + "\n";
    size_t done = 0;
    while (done < text.size()) {
        // A pipe may accept only part of the text, so the rest is sent in further rounds.
        const ssize_t put = write(fd, text.data() + done, text.size() - done);
        if (put <= 0) return;
        done += static_cast<size_t>(put);
    }
}

FullsaveLocalNode node(int64_t id, int64_t parent, int type, const std::wstring& path, int64_t mtime,
                       int64_t size, int op, int64_t remote, int error) {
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
