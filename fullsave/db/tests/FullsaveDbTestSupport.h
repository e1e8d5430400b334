#pragma once
// Shared pieces of the backup database tests: a fresh folder in Windows form, a second
// connection that checks the files in plain SQL, the figures counted in plain SQL, a capture of
// this library's log lines, and row builders.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/foundation/CppSQLite3DB.h"
#include "fullsave/db/FullsaveLocalDbImpl.h"
#include "fullsave/db/FullsaveLocalNode.h"
#include "tools/testkit/TempDir.h"

namespace fullsavetest {

// A fresh folder; database files are named by their Windows paths (drive C: is the root). It
// lies in memory where the system offers a memory file system: the tests commit thousands of
// times, and a process killed mid-way leaves its written pages there as on a disk.
class DbFolder {
public:
    DbFolder();
    std::wstring windows() const;
    std::wstring file(const std::wstring& name) const;
    std::string sub(const std::string& name) const { return dir_->sub(name); }

private:
    std::unique_ptr<testkit::TempDir> dir_;
};

// A connection of its own on a database file, for questions asked in plain SQL.
class Probe {
public:
    explicit Probe(const std::wstring& windowsPath);
    int exec(const std::string& statement);
    int64_t scalar(const std::string& query);
    // Every row, every column as text ("NULL" for a null).
    std::vector<std::vector<std::string>> rows(const std::string& query);
    // The first column of every row.
    std::vector<std::string> column(const std::string& query);

private:
    CppSQLite3DB db_;
};

// The figures of the live rows of tb_LocalInfo as the progress figures define them.
struct SqlTotals {
    int64_t total = 0;
    int64_t totalSize = 0;
    int64_t pending = 0;
    int64_t pendingSize = 0;
    int64_t failed = 0;
};
SqlTotals countInSql(Probe& probe);

// The lines this library's copy of the logging facade writes while the object lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::string text() const;

private:
    testkit::TempDir dir_;
};

using Rows = std::vector<std::vector<std::string>>;

// One volume's local database on a fresh file, with a plain connection beside it.
class LocalDbTest : public ::testing::Test {
protected:
    void SetUp() override { open(); }
    void TearDown() override { db_.reset(); }
    void open(int period = 10080) {
        db_.reset();
        db_.reset(new FullsaveLocalDbImpl(path(), period));
    }
    std::wstring path() const { return folder_.file(L"local_C.db"); }
    Probe& probe() {
        if (!probe_) probe_.reset(new Probe(path()));
        return *probe_;
    }
    // The figures of getTotalInfo, without asking for a recount, against plain SQL.
    void expectFiguresMatchSql();
    // Rows of tb_LocalInfo with these columns, ordered by rowid.
    std::vector<std::vector<std::string>> table(const std::string& columns = "local_id, op_type, error_code");

    DbFolder folder_;
    std::unique_ptr<FullsaveLocalDbImpl> db_;
    std::unique_ptr<Probe> probe_;
};

// A three-level tree in scan order below the root C: (id 5): top folders C:\F<i>, second-level
// folders C:\F<i>\G<j>, files f<n>.dat under the second level. Row k has the id 1000 + k, the
// mtime k and, for a file, the size k % 1000 + 1.
class ScanTree {
public:
    static constexpr int64_t kRoot = 5;

    explicit ScanTree(int rows, int top = 20, int second = 20);
    int size() const { return static_cast<int>(rows_.size()); }
    const FullsaveLocalNode& row(int k) const { return rows_[k]; }
    // The folders under listing when row k was written.
    const std::set<int64_t>& listing(int k) const { return listings_[k]; }
    FullsaveLocalNode root() const;
    // Rows [from, to) as one batch.
    std::list<FullsaveLocalNode> batch(int from, int to) const;

private:
    int64_t add(int64_t parent, int type, const std::wstring& path, std::set<int64_t> listing);
    std::vector<FullsaveLocalNode> rows_;
    std::vector<std::set<int64_t>> listings_;
};

// A child process running body(fd) with a pipe back to the parent, for runs that are killed
// with SIGKILL; the child ends with _exit, never returning into the test framework.
class ForkedChild {
public:
    explicit ForkedChild(const std::function<void(int fd)>& body);
    ~ForkedChild();
    // The next line the child wrote; false at its end or when the deadline passed.
    bool readLine(std::string& line, int timeoutMs);
    void kill9();
    // The exit status, after waiting for the end (-1 when killed).
    int wait();

    ForkedChild(const ForkedChild&) = delete;
    ForkedChild& operator=(const ForkedChild&) = delete;

private:
    int pid_;
    int fd_;
    std::string buffer_;
    int status_;
};
void writeLine(int fd, const std::string& line);

FullsaveLocalNode node(int64_t id, int64_t parent, int type, const std::wstring& path, int64_t mtime = 0,
                       int64_t size = 0, int op = 0, int64_t remote = -1, int error = 0);

}  // namespace fullsavetest
