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

}  // namespace
