// What the caches share about their files: the folder made before the file is opened, a table
// and its index made once and never again over existing rows, and the SQL pieces.
#include <gtest/gtest.h>

#include <filesystem>
#include <list>
#include <set>
#include <string>

#include "common/foundation/CppSQLite3DB.h"
#include "metastore/CacheStore.h"
#include "platform/fs/DriveMap.h"
#include "tools/testkit/TempDir.h"

namespace {

TEST(CacheStoreTest, TheUserFolderIsMadeAndTheTableCreatedOnce) {
    testkit::TempDir dir;
    const std::wstring folder = zplat::linuxToWindowsPath(dir.path()) + L"\\user\\7";
    CppSQLite3DB db;
    Metastore::openUserStore(db, folder, "cacheTest.db");
    EXPECT_TRUE(std::filesystem::exists(dir.sub("user/7/cacheTest.db")));

    const std::string create = "CREATE TABLE tb_t (id INTEGER PRIMARY KEY NOT NULL, name VARCHAR)";
    EXPECT_TRUE(Metastore::createTable(db, "tb_t", create, "tb_t_idx1", "name"));
    EXPECT_FALSE(db.execQuery("SELECT 1 FROM sqlite_master WHERE type='index' AND name='tb_t_idx1'").eof());
    db.execDML("INSERT INTO tb_t VALUES (1, 'kept')");
    // A second open finds the table: nothing is created again and the row stays.
    EXPECT_FALSE(Metastore::createTable(db, "tb_t", create, "tb_t_idx1", "name"));
    CppSQLite3Query q = db.execQuery("SELECT name FROM tb_t WHERE id = 1");
    ASSERT_FALSE(q.eof());
    EXPECT_STREQ(q.getStringField(0, ""), "kept");
}

TEST(CacheStoreTest, DirectionsInUpperCaseAndIdLists) {
    struct Case {
        std::string in, out;
    } directions[] = {{"asc", "ASC"},
                      {"Desc", "DESC"},
                      {"DESC", "DESC"},
                      {"", ""},
                      // Bytes beyond ASCII stay as they were: "d\xC3\xA9sc" never becomes "DESC".
                      {"d\xC3\xA9sc", "D\xC3\xA9SC"},
                      {"asc; drop", "ASC; DROP"}};
    for (const Case& c : directions) EXPECT_EQ(Metastore::upperAscii(c.in), c.out) << c.in;

    EXPECT_EQ(Metastore::joinIds(std::list<int64_t>{}), "");
    EXPECT_EQ(Metastore::joinIds(std::list<int64_t>{42}), "42");
    EXPECT_EQ(Metastore::joinIds(std::set<int64_t>{3, -1, 9000000000LL}), "-1,3,9000000000");
    EXPECT_EQ(Metastore::joinIds(std::list<int32_t>{5, 1, 5}), "5,1,5");
}

TEST(CacheStoreTest, APageTotalIsCountedOnlyWhenThePageCannotTellIt) {
    testkit::TempDir dir;
    CppSQLite3DB db;
    Metastore::openUserStore(db, zplat::linuxToWindowsPath(dir.path()), "pages.db");
    db.execDML("CREATE TABLE tb_p (id INTEGER PRIMARY KEY NOT NULL, kind INTEGER)");
    for (int i = 1; i <= 25; ++i)
        db.execDML(
            ("INSERT INTO tb_p VALUES (" + std::to_string(i) + ", " + std::to_string(i % 2) + ")").c_str());
    // A sentinel total shows whether the table was asked (the count replaces it) or the page told.
    struct Case {
        const char* what;
        std::string selection;
        int64_t offset;
        int32_t limit;
        size_t pageRows;
        int64_t total;
    } cases[] = {
        {"a short page ends the list", "", 20, 10, 5, 25},
        {"a short first page may be empty", "WHERE kind = 7", 0, 10, 0, 0},
        {"a full page: the table is counted", "", 0, 10, 10, 25},
        {"an empty later page proves nothing: counted", "WHERE kind = 1", 40, 10, 0, 13},
        {"no limit: counted", "WHERE kind = 0", 0, 0, 3, 12},
    };
    for (const Case& c : cases) {
        int64_t total = -77;
        Metastore::pageTotal(db, "tb_p", c.selection, c.offset, c.limit, c.pageRows, total);
        EXPECT_EQ(total, c.total) << c.what;
    }
}

}  // namespace
