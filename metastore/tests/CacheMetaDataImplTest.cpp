// The metadata cache's local side: schema and root row, page order and paging in SQL, the stored
// child count and its recount, the local writes and their counts, row round trips, refused orders
// and a database that cannot be opened.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/foundation/CppSQLite3DB.h"
#include "common/foundation/Utility.h"
#include "metastore/CacheMetaDataImpl.h"
#include "platform/fs/DriveMap.h"
#include "tools/testkit/SqliteProbe.h"
#include "tools/testkit/TempDir.h"

namespace {

// Size and time grow with the id (id 7 gives size 70 and time 1007), so rows made here have no
// ties in either unless a test sets them. Type 1 is a file, 0 a folder.
FILE_DIR_INFO item(int64_t id, int64_t parent, const std::wstring& name, int32_t type = 1) {
    FILE_DIR_INFO info;
    info.id = id;
    info.parent = parent;
    info.name = name;
    info.type = type;
    info.size = 10 * id;
    info.modifiedAt = 1000 + id;
    return info;
}

Path path(int64_t id, int64_t parent) {
    Path p;
    p.id = id;
    p.parentId = parent;
    return p;
}

// An empty field leaves the order list empty, which asks for the default order. Offset 0 with
// limit 0 is used throughout for the whole folder, not for an empty page.
PageParam page(int64_t offset, int32_t limit, const std::string& field = "", const std::string& direction = "") {
    PageParam p;
    p.offset = offset;
    p.limit = limit;
    if (!field.empty()) p.order.push_back(OrderParam(field, direction));
    return p;
}

std::vector<std::wstring> names(const std::list<FILE_DIR_INFO>& rows) {
    std::vector<std::wstring> out;
    for (const FILE_DIR_INFO& r : rows) out.push_back(r.name);
    return out;
}

class CacheMetaDataTest : public ::testing::Test {
protected:
    // A folder that does not exist yet: the cache makes it.
    std::wstring folder() const {
        // The last part is 1001 plus variant_, so raising variant_ gives the next cache a folder,
        // and with it a database, of its own.
        return zplat::linuxToWindowsPath(dir_.path()) + L"\\0\\" + std::to_wstring(1001 + variant_);
    }
    std::wstring dbPath() const { return folder() + L"\\cacheMetaData8.2.db"; }
    CacheMetaDataImpl& cache(bool ownFiles = true) {
        // Built on first use, so ownFiles counts only in the call that builds the cache; later
        // calls return the existing object whatever they pass. Resetting cache_ makes the next
        // call open the database again.
        if (!cache_) cache_.reset(new CacheMetaDataImpl(nullptr, folder(), ownFiles));
        return *cache_;
    }
    testkit::SqliteProbe& probe() {
        // A second connection to the cache's file, for looking at and changing rows behind the
        // cache's back. The folder is made by the cache, so cache() has to run before the first
        // probe().
        if (!probe_) probe_.reset(new testkit::SqliteProbe(dbPath()));
        return *probe_;
    }
    int64_t storedCount(int64_t id) {
        return probe().scalar("SELECT count FROM tb_CMD_v3 WHERE id = " + std::to_string(id));
    }
    // Folder 10 under the root, with the count given, and these children.
    void folderWith(int64_t count, const std::vector<FILE_DIR_INFO>& children) {
        // A failed ASSERT leaves only this helper, not the test that called it; the failure is
        // recorded, but the test goes on.
        ASSERT_EQ(cache().saveCreate(1001, item(10, 0, L"folder", 0)), 0);
        probe().exec("UPDATE tb_CMD_v3 SET count = " + std::to_string(count) + " WHERE id = 10");
        for (const FILE_DIR_INFO& child : children) {
            ASSERT_EQ(cache().saveCreate(1001, child), 0);
        }
        // Set again because each saveCreate under a counted folder raises the stored count: a
        // count of 4 with two children would stand at 6 here.
        probe().exec("UPDATE tb_CMD_v3 SET count = " + std::to_string(count) + " WHERE id = 10");
    }
    std::list<FILE_DIR_INFO> list(const PageParam& p, int64_t& count, int expected = 0) {
        std::list<FILE_DIR_INFO> rows;
        // EXPECT instead of ASSERT, since a fatal assertion needs a function that returns void.
        // The rows are returned even when the code differs.
        EXPECT_EQ(cache().listPage(10, rows, p, count), expected);
        return rows;
    }
    // Folder 10 of many ties: names (case aside), sizes and times repeat, folders and an extra
    // type among the files, the rows written out of id order.
    void tiedFolder(int64_t children) {
        const std::vector<std::wstring> names = {L"b", L"A", L"a", L"file2", L"File10", L"\u6587\u4ef6", L""};
        // Makes the file, the table and the root row, which the statements sent through the probe
        // below need.
        cache();
        // Written in one transaction beside the cache: a commit for each row would cost seconds.
        probe().exec("BEGIN");
        probe().exec(CacheMetaDataImpl::replaceStatement(item(10, 0, L"folder", 0), L""));
        probe().exec("UPDATE tb_CMD_v3 SET count = " + std::to_string(children) + " WHERE id = 10");
        for (int64_t i = 0; i < children; ++i) {
            // Multiplying by 37 scatters the ids without repeating one, as long as the number of
            // children shares no factor with 37: of 230 children, i = 0, 1 and 7 get the ids 1, 38
            // and 30. With a multiple of 37, ids would repeat and rows would replace each other.
            // Every fifth child is a folder.
            FILE_DIR_INFO child =
                item(1 + (i * 37) % children, 10, names[i % names.size()], i % 5 == 0 ? 0 : 1);
            // Three sizes and four times, against seven names and five steps between folders: the
            // cycles differ in length, so ties in one field fall across different values of the
            // others.
            child.size = (i % 3) * 100;
            child.modifiedAt = 1000 + i % 4;
            if (i % 11 == 0) child.extraType = L"disk";
            probe().exec(CacheMetaDataImpl::replaceStatement(child, L""));
        }
        probe().exec("COMMIT");
    }
    // The ids of folder 10 in the order a page promises, read beside the cache: extra types
    // descending, folders before files, the field as asked, then the id.
    std::vector<int64_t> expectedOrder(const std::string& field, bool descending) {
        // The rows are read without an ORDER BY and sorted here in C++, so the order made by the
        // cache's SQL is not checked against itself.
        struct Row {
            int64_t id, type, size, mtime;
            std::string extraType, name;
        };
        std::vector<Row> rows;
        for (const auto& r : probe().rows("SELECT id, type, size, mtime, extraType, name FROM tb_CMD_v3 "
                                          "WHERE parent = 10"))
            rows.push_back(
                {std::stoll(r[0]), std::stoll(r[1]), std::stoll(r[2]), std::stoll(r[3]), r[4], r[5]});
        // Three-way comparison by the field alone: negative, zero or positive. Names go through
        // the collation function of the database class, since their logical order is not byte
        // order; a field that is none of name, size or mtime compares the ids. Comparing instead
        // of subtracting keeps large values from overflowing.
        const std::function<int(const Row&, const Row&)> byField = [&](const Row& a, const Row& b) {
            if (field == "name")
                return CppSQLite3DB::pinyinCollate(nullptr, static_cast<int>(a.name.size()), a.name.data(),
                                                   static_cast<int>(b.name.size()), b.name.data());
            const int64_t left = field == "size" ? a.size : field == "mtime" ? a.mtime : a.id;
            const int64_t right = field == "size" ? b.size : field == "mtime" ? b.mtime : b.id;
            return left < right ? -1 : (left > right ? 1 : 0);
        };
        std::sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
            // Descending, so "disk" comes before the empty extra type of ordinary rows.
            if (a.extraType != b.extraType) return a.extraType > b.extraType;
            if (a.type != b.type) return a.type < b.type;
            const int compared = byField(a, b);
            // The direction turns the field only. Extra types, folders before files and the final
            // id keep theirs: two files of size 200 with ids 3 and 8 stay in the order 3, 8 under
            // DESC as well.
            if (compared != 0) return descending ? compared > 0 : compared < 0;
            // Ids are unique, so this last step leaves no two rows equal and the expected order is
            // the only one possible.
            return a.id < b.id;
        });
        std::vector<int64_t> ids;
        for (const Row& r : rows) ids.push_back(r.id);
        return ids;
    }
    // Every page of folder 10 from the first to the first empty one, its ids in a row; each page
    // must give the same count and be full unless it ends the folder.
    std::vector<int64_t> pagedIds(const std::string& field, const std::string& direction, int32_t limit,
                                  int64_t expectedCount) {
        std::vector<int64_t> ids;
        for (int64_t offset = 0;; offset += limit) {
            // No folder has a count of -7, so a call that leaves the count alone fails the
            // comparison below. The same start value is used in the tests of single pages.
            int64_t count = -7;
            const std::list<FILE_DIR_INFO> rows = list(page(offset, limit, field, direction), count);
            // Checked before the loop ends, so the empty page past the last row must give the
            // folder's count too.
            EXPECT_EQ(count, expectedCount) << "offset " << offset;
            // The second condition ends the loop should the pages never run empty; the comparison
            // of the ids then fails instead of the test hanging.
            if (rows.empty() || offset > expectedCount + limit) break;
            if (rows.size() != static_cast<size_t>(limit)) {
                // With 230 children in pages of 7, the page at offset 224 holds 6 rows, and 224 +
                // 6 = 230 shows that it ends the folder. A short page anywhere else means lost
                // rows.
                EXPECT_EQ(offset + static_cast<int64_t>(rows.size()), expectedCount) << "short page at " << offset;
            }
            for (const FILE_DIR_INFO& row : rows) ids.push_back(row.id);
        }
        return ids;
    }

    // Declared first and so destroyed last: the probe and then the cache close their connections
    // before the directory that holds the file goes.
    testkit::TempDir dir_;
    int variant_ = 0;
    std::unique_ptr<CacheMetaDataImpl> cache_;
    std::unique_ptr<testkit::SqliteProbe> probe_;
};

TEST_F(CacheMetaDataTest, ANewDatabaseHoldsTheTableItsIndexesAndOnlyTheRootRow) {
    cache();
    // sqlite_master keeps the text of the CREATE statement as it was given, so the comparison
    // below covers spacing and tabs as well as columns and defaults.
    const auto table = probe().column("SELECT sql FROM sqlite_master WHERE name = 'tb_CMD_v3'");
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0],
              "CREATE TABLE tb_CMD_v3 ( id INTEGER PRIMARY KEY NOT NULL,\tparent INTEGER NOT NULL, type INTEGER NOT "
              "NULL, name VARCHAR, size INTEGER DEFAULT 0, version INTEGER DEFAULT 1, count INTEGER DEFAULT -1, flags "
              "INTEGER DEFAULT 0,status INTEGER DEFAULT 0, typeStr VARCHAR, mid INTEGER DEFAULT 0, mname VARCHAR, "
              "mtime INTEGER DEFAULT 0,extraType VARCHAR, ownerId INTEGER DEFAULT -1,fileLockedStatus INTEGER "
              "DEFAULT 0,secretLevelId INTEGER DEFAULT -1, expiredDate INTEGER DEFAULT -1, expiredSecretLevelId "
              "INTEGER DEFAULT -1, author INTEGER DEFAULT 1,setAuthor INTEGER DEFAULT 0, permsion INTEGER DEFAULT 0)");
    EXPECT_EQ(probe().column("SELECT sql FROM sqlite_master WHERE type = 'index' ORDER BY name"),
              (std::vector<std::string>{"CREATE INDEX tb_CMD_idx1 ON tb_CMD_v3(id)",
                                        "CREATE INDEX tb_CMD_idx2 ON tb_CMD_v3(parent)"}));
    // The root row has id 0 and parent -1, which is no folder's id, and its count of -1 means not
    // counted yet.
    EXPECT_EQ(probe().rows("SELECT id, parent, type, count FROM tb_CMD_v3"),
              (std::vector<std::vector<std::string>>{{"0", "-1", "0", "-1"}}));

    // Reopening uses the table as it is: the rows written stay.
    ASSERT_EQ(cache().saveCreate(1001, item(5, 0, L"a.txt")), 0);
    // Closes the first cache, so the call on the next line builds a second one on the same file.
    // The ids it collects do not matter here.
    cache_.reset();
    EXPECT_EQ(cache().getAllFileId(0, *std::make_unique<std::set<int64_t>>()), 0);
    // The root row and file 5. A table made anew would hold the root row alone.
    EXPECT_EQ(probe().scalar("SELECT COUNT(1) FROM tb_CMD_v3"), 2);
}

TEST_F(CacheMetaDataTest, PagesComeInTheOrderAndSliceAsked) {
    FILE_DIR_INFO disk = item(7, 10, L"Disk", 0);
    disk.extraType = L"disk";
    // The ids run against the names (file10.txt is 1, file1.txt is 5, b is 3 and a is 4), so
    // ordering by id gives a different list from ordering by name. Disk has the highest id and
    // still leads the ascending order, because its extra type is compared first.
    folderWith(6, {item(1, 10, L"file10.txt"), item(2, 10, L"File2.txt"), item(3, 10, L"b", 0),
                   item(4, 10, L"a", 0), item(5, 10, L"file1.txt"), disk});
    struct Case {
        const char* what;
        PageParam page;
        std::vector<std::wstring> expected;
    };
    const std::vector<Case> cases = {
        // Extra types first, then folders, then names in logical order (case aside, digits by value).
        {"default order", page(0, 0), {L"Disk", L"a", L"b", L"file1.txt", L"File2.txt", L"file10.txt"}},
        {"name descending", page(0, 0, "name", "DESC"), {L"Disk", L"b", L"a", L"file10.txt", L"File2.txt", L"file1.txt"}},
        {"id ascending", page(0, 0, "id", "asc"), {L"Disk", L"b", L"a", L"file10.txt", L"File2.txt", L"file1.txt"}},
        {"offset 2 limit 2", page(2, 2), {L"b", L"file1.txt"}},
        {"short last page", page(4, 10), {L"File2.txt", L"file10.txt"}},
        {"past the end", page(6, 3), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The count must be the folder's 6 for each slice, even the one past the end that returns
        // no rows.
        int64_t count = -7;
        EXPECT_EQ(names(list(c.page, count)), c.expected);
        EXPECT_EQ(count, 6);
    }
    // Only the last order entry counts.
    PageParam two = page(0, 1, "size", "DESC");
    two.order.push_back(OrderParam("name", "ASC"));
    int64_t count = 0;
    EXPECT_EQ(names(list(two, count)), std::vector<std::wstring>{L"Disk"});
}

TEST_F(CacheMetaDataTest, EveryPageOfAFolderOfTiesHoldsTheRowsOfItsPlaceInTheWholeOrder) {
    const int64_t children = 230;
    tiedFolder(children);
    for (const char* field : {"name", "size", "mtime", "id"}) {
        for (const char* direction : {"asc", "DESC"}) {
            const std::vector<int64_t> expected = expectedOrder(field, std::string(direction) == "DESC");
            // Also shows that tiedFolder wrote as many rows as asked, none replaced by a repeated
            // id.
            ASSERT_EQ(expected.size(), static_cast<size_t>(children));
            // Pages of 7 put many borders inside groups of ties, pages of 100 end in a short one
            // of 30, and 230 takes the whole folder in one full page with an empty one after it.
            for (int32_t limit : {7, 100, 230}) {
                SCOPED_TRACE(std::string(field) + " " + direction + ", pages of " + std::to_string(limit));
                EXPECT_EQ(pagedIds(field, direction, limit, children), expected);
            }
        }
    }
}

TEST_F(CacheMetaDataTest, APageAfterAChangeToTheFolderShowsTheChange) {
    struct Case {
        const char* what;
        std::function<void()> change;
        int64_t children;
    };
    const std::vector<Case> cases = {
        {"a child renamed here", [this] { ASSERT_EQ(cache().saveName(path(5, 10), L"0 first"), 0); }, 60},
        {"a child made here", [this] { ASSERT_EQ(cache().saveCreate(1001, item(500, 10, L"a")), 0); }, 61},
        {"a child deleted here", [this] { ASSERT_EQ(cache().saveDelete(path(5, 10)), 0); }, 59},
        {"a child moved out", [this] { ASSERT_EQ(cache().saveParent(path(5, 10), path(0, -1)), 0); }, 59},
        // Another process on the same file.
        {"a child renamed by another connection",
         [this] { probe().exec("UPDATE tb_CMD_v3 SET name = '0 first' WHERE id = 5"); }, 60},
        {"a child made by another connection",
         [this] {
             // extraType has no default in the table. Left out it would be NULL, which SQLite
             // sorts apart from the empty string.
             probe().exec(
                 "INSERT INTO tb_CMD_v3 (id, parent, type, name, extraType) VALUES (500, 10, 1, 'a', '')");
             // A row inserted past the cache does not move the stored count, so it is set by hand
             // to the 61 children expected.
             probe().exec("UPDATE tb_CMD_v3 SET count = 61 WHERE id = 10");
         },
         61},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both objects are built from the folder name of the moment, so both must go before
        // variant_ changes; a probe left open would go on reading the previous case's file.
        cache_.reset();
        probe_.reset();
        ++variant_;
        tiedFolder(60);
        // Pages deep in the folder and at its start, before the change.
        for (int64_t offset : {21, 0, 42}) {
            int64_t count = 0;
            // These reads give the cache the chance to remember where pages begin. Anything it
            // keeps from them is out of date once the change below has run.
            EXPECT_EQ(list(page(offset, 7), count).size(), 7u);
        }
        c.change();
        // The expected order is read from the database after the change, so it includes the
        // renamed, added or missing child.
        EXPECT_EQ(pagedIds("", "", 7, c.children), expectedOrder("name", false));
    }
}

TEST_F(CacheMetaDataTest, AnOrderThatIsNoColumnAndDirectionNeverReachesTheStatement) {
    folderWith(1, {item(1, 10, L"x")});
    // Besides statements hidden in the field or the direction, plain mismatches are refused:
    // modifiedAt is the record's name for the column mtime, a direction may not be empty once a
    // field is given, and NAME differs from name by case. Directions are accepted in either case,
    // as "asc" and "DESC" in the other tests show.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"name; DROP TABLE tb_CMD_v3; --", "ASC"},
        {"modifiedAt", "ASC"},
        {"size", "ASC; DELETE FROM tb_CMD_v3"},
        {"size", ""},
        {"NAME", "ASC"},
    };
    for (const auto& order : refused) {
        SCOPED_TRACE(order.first + " " + order.second);
        int64_t count = 0;
        // Refused as a bad argument with -1000 and no rows, without falling back to the default
        // order.
        EXPECT_TRUE(list(page(0, 0, order.first, order.second), count, -1000).empty());
    }
    // Still the root row, folder 10 and its one file.
    EXPECT_EQ(probe().scalar("SELECT COUNT(1) FROM tb_CMD_v3"), 3);
}

TEST_F(CacheMetaDataTest, AStoredCountBelowWhatThePageProvesIsRecountedAndStored) {
    std::vector<FILE_DIR_INFO> five;
    for (int64_t id = 1; id <= 5; ++id) five.push_back(item(id, 10, L"f" + std::to_wstring(id)));
    struct Case {
        const char* what;
        int64_t stored;
        PageParam page;
        // The number of records put into the caller's list before the call. listPage adds to that
        // list, so its final size is not the number of rows read.
        size_t earlierRecords;
        int64_t expected;
    };
    const std::vector<Case> cases = {
        {"every row, count too small", 3, page(0, 0), 0, 5},
        // Two rows at offset 3 prove five children.
        {"a later page, count too small", 3, page(3, 2), 0, 5},
        {"count right", 5, page(0, 2), 0, 5},
        // Records the caller's list held already are no children of the folder.
        {"caller's own records", 5, page(0, 0), 3, 5},
        // A stored count above the rows is left alone: the cache need not hold every child.
        {"count above the rows", 9, page(0, 0), 0, 9},
        {"never counted", -1, page(0, 0), 0, 5},
    };
    // A page proves offset plus rows read. At offset 3 with 2 rows that is 5, above the stored 3,
    // so the folder is recounted; 2 rows at offset 0 prove only 2 and leave a stored 5 alone. With
    // 3 earlier records, taking the size of the list would wrongly prove 8.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cache_.reset();
        probe_.reset();
        ++variant_;  // a database of its own
        folderWith(c.stored, five);
        std::list<FILE_DIR_INFO> rows(c.earlierRecords);
        int64_t count = 0;
        ASSERT_EQ(cache().listPage(10, rows, c.page, count), 0);
        EXPECT_EQ(count, c.expected);
        // The corrected count must reach the folder's row as well as the caller, so that the next
        // page starts from it.
        EXPECT_EQ(storedCount(10), c.expected);
    }
}

TEST_F(CacheMetaDataTest, AFolderWithoutARowKeepsTheCountTheCallerGave) {
    cache();
    std::list<FILE_DIR_INFO> rows;
    int64_t count = -1;
    // A folder unknown to the cache is no error: the call succeeds with no rows, and the caller's
    // -1 is left as it was.
    EXPECT_EQ(cache().listPage(4242, rows, page(0, 0), count), 0);
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(count, -1);
    std::set<int64_t> ids;
    // -1 stands as the parent in the root row but is not a folder that can be listed; both calls
    // refuse it as an argument.
    EXPECT_EQ(cache().listPage(-1, rows, page(0, 0), count), -1000);
    EXPECT_EQ(cache().getAllFileId(-1, ids), -1000);
}

TEST_F(CacheMetaDataTest, LocalWritesKeepTheFolderCounts) {
    // The count of 4 is deliberately above the two children stored. The writes below must move it
    // by one each time; a recount of the rows would give 3 after the first of them, not 5.
    folderWith(4, {item(1, 10, L"one.txt"), item(2, 10, L"two.txt")});
    ASSERT_EQ(cache().saveCreate(1001, item(20, 0, L"other", 0)), 0);
    probe().exec("UPDATE tb_CMD_v3 SET count = 2 WHERE id = 20");
    ASSERT_EQ(cache().saveCreate(1001, item(30, 0, L"unlisted", 0)), 0);  // never counted

    ASSERT_EQ(cache().saveCreate(1001, item(3, 10, L"three.txt")), 0);
    EXPECT_EQ(storedCount(10), 5);
    // A move touches both folders: 10 goes from 5 to 4 and 20 from 2 to 3.
    ASSERT_EQ(cache().saveParent(path(3, 10), path(20, 0)), 0);
    EXPECT_EQ(storedCount(10), 4);
    EXPECT_EQ(storedCount(20), 3);
    ASSERT_EQ(cache().saveDelete(path(1, 10)), 0);
    EXPECT_EQ(storedCount(10), 3);
    // A folder never counted stays so, whatever is made in it or taken out.
    ASSERT_EQ(cache().saveCreate(1001, item(31, 30, L"in.txt")), 0);
    ASSERT_EQ(cache().saveDelete(path(31, 30)), 0);
    // No row 32 was ever written: deleting an absent child succeeds and must leave the count alone
    // too.
    ASSERT_EQ(cache().saveDelete(path(32, 30)), 0);
    // Stepping up from -1 would give 0, which reads as a folder counted and found empty.
    EXPECT_EQ(storedCount(30), -1);

    std::set<int64_t> ids;
    ASSERT_EQ(cache().getAllFileId(10, ids), 0);
    // Of the three files once in folder 10, file 1 was deleted and file 3 moved away.
    EXPECT_EQ(ids, (std::set<int64_t>{2}));
    ids.clear();
    ASSERT_EQ(cache().getAllFileId(20, ids), 0);
    EXPECT_EQ(ids, (std::set<int64_t>{3}));

    // A rename keeps the old extension in typeStr; quotes go through whole.
    ASSERT_EQ(cache().saveName(path(2, 10), L"it's new.doc"), 0);
    EXPECT_EQ(probe().rows("SELECT name, typeStr FROM tb_CMD_v3 WHERE id = 2"),
              (std::vector<std::vector<std::string>>{{"it's new.doc", "txt"}}));
    // Deleting a folder takes only its own row.
    ASSERT_EQ(cache().saveDelete(path(20, 0)), 0);
    // File 3 stays behind with parent 20, although the row of folder 20 is gone.
    EXPECT_EQ(probe().scalar("SELECT COUNT(1) FROM tb_CMD_v3 WHERE parent = 20"), 1);
}

TEST_F(CacheMetaDataTest, EveryStoredFieldComesBackAsWritten) {
    folderWith(0, {});
    // The name mixes an apostrophe, accented letters and Chinese characters, to test both quoting
    // and the conversion to the stored text. Its two extensions show that typeStr takes the last
    // one, "gz".
    FILE_DIR_INFO full = item(1, 10, L"O'Brien \u00e9t\u00e9 \u6587\u4ef6.tar.gz");
    // The size and the time below both need more than 32 bits, so a narrowing on the way in or out
    // would show.
    full.size = 5000000000LL;
    full.modifiedAt = 133000000000000000LL;
    full.versions = 7;
    full.flags = FILE_DIR_INFO::FLAG_SHARE | FILE_DIR_INFO::FLAG_SHARELINK;
    full.status = 3;
    full.modifiedBy = 1002;
    full.menderName = L"ignored for own files";
    full.extraType = L"it's";
    full.ownedBy = 1001;
    full.fileLockedStatus = 1;
    full.secretLevelId = 9;
    full.expiredDate = 1700000000000LL;
    full.expiredSecretLevelId = 4;
    full.author = 2;
    full.setAuthor = 1;
    // The top bit is set, so the value is stored as the negative number -2147483647 and has to
    // come back with the same bits.
    full.permission = static_cast<int32_t>(0x80000001u);
    ASSERT_EQ(cache().saveCreate(1001, full), 0);
    // Columns that a page does not show as written: mid holds the modifier's id 1002, and mname
    // stays empty although a name was given, because this cache was built for the user's own
    // files.
    EXPECT_EQ(probe().rows("SELECT typeStr, mid, mname, permsion FROM tb_CMD_v3 WHERE id = 1"),
              (std::vector<std::vector<std::string>>{{"gz", "1002", "", "-2147483647"}}));

    std::list<FILE_DIR_INFO> rows;
    int64_t count = 0;
    ASSERT_EQ(cache().listPage(10, rows, page(0, 0), count), 0);
    ASSERT_EQ(rows.size(), 1u);
    const FILE_DIR_INFO& back = rows.front();
    EXPECT_EQ(back.id, full.id);
    EXPECT_EQ(back.parent, full.parent);
    EXPECT_EQ(back.name, full.name);
    EXPECT_EQ(back.type, full.type);
    EXPECT_EQ(back.size, full.size);
    EXPECT_EQ(back.modifiedAt, full.modifiedAt);
    EXPECT_EQ(back.versions, full.versions);
    EXPECT_EQ(back.flags, full.flags);
    EXPECT_EQ(back.status, full.status);
    EXPECT_EQ(back.menderName, L"");
    EXPECT_EQ(back.extraType, full.extraType);
    EXPECT_EQ(back.ownedBy, full.ownedBy);
    EXPECT_EQ(back.fileLockedStatus, full.fileLockedStatus);
    EXPECT_EQ(back.secretLevelId, full.secretLevelId);
    EXPECT_EQ(back.expiredDate, full.expiredDate);
    EXPECT_EQ(back.expiredSecretLevelId, full.expiredSecretLevelId);
    EXPECT_EQ(back.author, full.author);
    EXPECT_EQ(back.setAuthor, full.setAuthor);
    EXPECT_EQ(back.permission, full.permission);
    EXPECT_EQ(back.modifiedBy, FILE_DIR_INFO().modifiedBy);  // not read back by a page
}

TEST_F(CacheMetaDataTest, ADatabaseThatCannotBeOpenedFailsEveryOperation) {
    // The folder's place is taken by a file.
    ASSERT_EQ(createDirectories(zplat::linuxToWindowsPath(dir_.path()) + L"\\0"), 0);
    // The same place as folder() with variant_ 0, written as a path under the test directory. With
    // a file there the cache cannot make its folder.
    testkit::writeFile(dir_.sub("0/1001"), "not a folder");
    // Construction goes through without a database; the failure shows in the return codes of the
    // calls that follow.
    CacheMetaDataImpl& broken = cache();
    std::list<FILE_DIR_INFO> rows;
    std::set<int64_t> ids;
    int64_t count = 0;
    EXPECT_EQ(broken.listPage(0, rows, page(0, 0), count), -9300);
    EXPECT_EQ(broken.getAllFileId(0, ids), -9300);
    EXPECT_EQ(broken.saveCreate(1001, item(1, 0, L"x")), -9300);
    EXPECT_EQ(broken.saveDelete(path(1, 0)), -9300);
    EXPECT_EQ(broken.saveParent(path(1, 0), path(2, 0)), -9300);
    EXPECT_EQ(broken.saveName(path(1, 0), L"y"), -9300);
    EXPECT_EQ(broken.flushFileInfo(path(1, 0)), 0);
}

}  // namespace
