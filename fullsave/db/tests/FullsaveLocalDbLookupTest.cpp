// Node lookups, path and id queries of the local database.
#include <gtest/gtest.h>

#include <list>
#include <map>
#include <set>
#include <string>

#include "fullsave/db/tests/FullsaveDbTestSupport.h"

using namespace fullsavetest;

namespace {

// Covers the queries that read rows back: the point where a scan broke off, the next row to work
// on, and single rows or children by id, path or parent. Rows are stored with addRootNode or
// addNodes, then asked for, often with a result object that already holds something, to fix
// whether a call clears it, appends to it or leaves it alone. Single-row lookups return -9301 when
// nothing matches. Several rows may share one local_id, so some tests also fix which of them wins.
class Lookups : public LocalDbTest {};

TEST_F(Lookups, BrokenPointIsTheListingSetAndItsRecordedSubFolders) {
    // The stale entries must disappear even though the database has no scan to report.
    std::set<int64_t> listing{99}, subFolders{98};
    ASSERT_EQ(0, db_->getBrokenPoint(listing, subFolders));
    EXPECT_TRUE(listing.empty());
    EXPECT_TRUE(subFolders.empty());
    ASSERT_EQ(0, db_->addRootNode(node(5, 0, 0, L"C:")));
    std::list<FullsaveLocalNode> batch{node(10, 5, 0, L"C:\\a"), node(11, 5, 0, L"C:\\b"),
                                       node(12, 10, 0, L"C:\\a\\c"), node(13, 10, 1, L"f"),
                                       node(14, 99, 0, L"C:\\z")};
    // Folder 11 lies under 5 and 12 under 10, so both are reported. File 13 is no folder, and the
    // parent 99 of folder 14 is not being listed.
    ASSERT_EQ(0, db_->addNodes(batch, {5, 10}));
    ASSERT_EQ(0, db_->getBrokenPoint(listing, subFolders));
    EXPECT_EQ(listing, (std::set<int64_t>{5, 10}));
    // 10 is listed itself, so it is no sub-folder even though its parent 5 is listed too.
    EXPECT_EQ(subFolders, (std::set<int64_t>{11, 12}));
}

struct NextCase {
    const char* name;
    std::vector<FullsaveLocalNode> rows;
    int result;
    int64_t id;  // the row handed out
};

class NextNode : public LocalDbTest, public ::testing::WithParamInterface<NextCase> {};

TEST_P(NextNode, HandsOutWorkBeforeMoves) {
    for (const FullsaveLocalNode& n : GetParam().rows) ASSERT_EQ(0, db_->addRootNode(n));
    // The marker id -7 shows that the node is not written to when there is no work.
    FullsaveLocalNode out = node(-7, -7, 0, L"untouched");
    EXPECT_EQ(db_->getNextNode(out), GetParam().result);
    if (GetParam().result == 0) {
        EXPECT_EQ(out.local_id, GetParam().id);
        EXPECT_EQ(out.error_code, 0);
    } else {
        EXPECT_EQ(out.local_id, -7);
    }
}

// A row is handed out if it has work, no error and none of the bits 1, 2 and 4; so 12 (8 + 4), 9
// (8 + 1) and 10 (8 + 2) are passed over. Bit 64 puts a row behind the others: the rename in row 2
// goes first although the move was stored earlier.
INSTANTIATE_TEST_SUITE_P(
    Cases, NextNode,
    ::testing::Values(
        NextCase{"NothingToDo", {node(1, 5, 1, L"a", 0, 0, 0), node(2, 5, 1, L"b", 0, 0, 2)}, -9301, 0},
        NextCase{"ErrorsAndUploadsAreSkipped",
                 {node(1, 5, 1, L"a", 0, 0, 8, -1, -1), node(2, 5, 1, L"b", 0, 0, 12),
                  node(3, 5, 1, L"c", 0, 0, 4)},
                 -9301,
                 0},
        NextCase{"ExcludedAndUnseenAreSkipped",
                 {node(1, 5, 1, L"a", 0, 0, 9), node(2, 5, 1, L"b", 0, 0, 10)},
                 -9301,
                 0},
        NextCase{"OnlyMovesLeft", {node(1, 5, 1, L"a", 0, 0, 64 | 8)}, 0, 1},
        NextCase{"MovesComeLast", {node(1, 5, 1, L"a", 0, 0, 64), node(2, 5, 1, L"b", 0, 0, 32)}, 0, 2},
        NextCase{"SelectionAloneIsWork", {node(1, 5, 0, L"C:\\d", 0, 0, 128)}, 0, 1},
        NextCase{"CreationIsWork", {node(1, 5, 0, L"C:\\d", 0, 0, 16)}, 0, 1}),
    [](const ::testing::TestParamInfo<NextCase>& info) { return std::string(info.param.name); });

TEST_F(Lookups, SingleRowsById) {
    ASSERT_EQ(0, db_->addRootNode(node(10, 5, 1, L"a.txt", 3, 4, 8, 77, -1019)));
    FullsaveLocalNode out;
    ASSERT_EQ(0, db_->getNodeById(10, out));
    EXPECT_EQ(out.local_id, 10);
    EXPECT_EQ(out.local_parent, 5);
    EXPECT_EQ(out.type, 1);
    EXPECT_EQ(out.path, L"a.txt");
    EXPECT_EQ(out.mtime, 3);
    EXPECT_EQ(out.size, 4);
    EXPECT_EQ(out.op_type, 8);
    EXPECT_EQ(out.remote_id, 77);
    EXPECT_EQ(out.error_code, -1019);
    FullsaveLocalNode untouched = node(1, 2, 1, L"keep");
    EXPECT_EQ(db_->getNodeById(11, untouched), -9301);
    EXPECT_EQ(untouched.path, L"keep");
}

// The match is exact: another letter case finds nothing, % is no wildcard, and the quote in the
// name does not break the query. A file is found by its bare name, not by a full path.
TEST_F(Lookups, SingleRowsByExactPath) {
    ASSERT_EQ(0, db_->addRootNode(node(10, 5, 0, L"C:\\dir's", 3, 0, 16, 77)));
    ASSERT_EQ(0, db_->addRootNode(node(11, 10, 1, L"f.txt", 3, 9, 8)));
    FullsaveLocalNode out;
    ASSERT_EQ(0, db_->getNodeByPath(L"C:\\dir's", out));
    EXPECT_EQ(out.local_id, 10);
    EXPECT_EQ(out.remote_id, 77);
    ASSERT_EQ(0, db_->getNodeByPath(L"f.txt", out));
    EXPECT_EQ(out.local_id, 11);
    EXPECT_EQ(out.path, L"f.txt");
    EXPECT_EQ(db_->getNodeByPath(L"C:\\DIR's", out), -9301);
    EXPECT_EQ(db_->getNodeByPath(L"C:\\dir%", out), -9301);
}

// The parent outweighs the name. With parent 6 and an unknown name the first row of that parent is
// taken, while with parent -1 the matching name b.txt does not help and the first row of the id is
// returned.
TEST_F(Lookups, RowByNodePrefersTheKeysFolderAndName) {
    for (const FullsaveLocalNode& n : {node(10, 5, 1, L"a.txt", 0, 1), node(10, 6, 1, L"x.txt", 0, 2),
                                       node(10, 6, 1, L"b.txt", 0, 3), node(10, 7, 1, L"b.txt", 0, 4)})
        ASSERT_EQ(0, db_->addRootNode(n));
    struct Case {
        FullsaveLocalNode key;
        int64_t size;  // identifies the row returned
    };
    const std::vector<Case> cases = {
        {node(10, 6, 1, L"b.txt"), 3},  // parent and name
        {node(10, 6, 1, L"zzz"), 2},    // the first row of the parent
        {node(10, 7, 1, L"zzz"), 4},
        {node(10, -1, 1, L"b.txt"), 1},  // no row of the parent: the first row read
    };
    for (const Case& c : cases) {
        FullsaveLocalNode out;
        ASSERT_EQ(0, db_->getNodeByNode(c.key, out));
        EXPECT_EQ(out.size, c.size) << c.key.local_parent;
        EXPECT_EQ(out.local_id, 10);
    }
    FullsaveLocalNode out;
    EXPECT_EQ(db_->getNodeByNode(node(11, 5, 1, L"a.txt"), out), -9301);
}

// ---- path and id queries ----

TEST_F(Lookups, RowsNotSeenAgainByTheRescan) {
    for (const FullsaveLocalNode& n :
         {node(10, 5, 1, L"new.txt", 7, 0, 2, -1), node(11, 5, 1, L"old.txt", 8, 0, 2, 5),
          node(12, 5, 1, L"seen.txt", 9, 0, 0, 5), node(13, 5, 0, L"C:\\d", 0, 0, 2 | 16, 5),
          node(11, 6, 1, L"second.txt", 8, 0, 2, 5)})
        ASSERT_EQ(0, db_->addRootNode(n));
    std::map<int64_t, FullsaveExistFile> files{{99, FullsaveExistFile()}};
    std::map<int64_t, FullsaveExistFolder> folders;
    ASSERT_EQ(0, db_->getExistNodes(files, folders));
    ASSERT_EQ(files.size(), 2u);
    // A file without a server copy is reported as 16 instead of its stored 2; file 11, which has
    // one, keeps the stored value.
    EXPECT_EQ(files[10].op, 16);
    EXPECT_EQ(files[10].mtime, 7);
    EXPECT_EQ(files[11].op, 2);
    EXPECT_EQ(files[11].path, L"old.txt");  // the first row of a repeated id stays
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[13].path, L"C:\\d");
    EXPECT_EQ(folders[13].op, 18);
}

TEST_F(Lookups, PathsAndRemoteIdsById) {
    ASSERT_EQ(0, db_->addRootNode(node(10, 5, 0, L"C:\\ex", 0, 0, 1, 44)));
    // Plain SQL is used to store a NULL remote id. It reads as 0, which keeps it apart from the -1
    // returned for an id without a row.
    probe().exec(
        "INSERT INTO tb_LocalInfo(local_id,local_parent,size,type,path,mtime,op_type,remote_id) "
        "VALUES(11,5,0,1,'n',0,0,NULL)");
    std::wstring path = L"untouched";
    EXPECT_EQ(db_->getPathById(10, path), -9301);  // excluded rows are not found
    EXPECT_EQ(path, L"untouched");
    EXPECT_EQ(db_->getPathByIdNew(10), L"C:\\ex");
    EXPECT_EQ(db_->getPathByIdNew(12), L"");
    ASSERT_EQ(db_->getPathById(11, path), 0);
    EXPECT_EQ(path, L"n");
    EXPECT_EQ(db_->getRemoteIdById(10), 44);
    EXPECT_EQ(db_->getRemoteIdById(11), 0);
    EXPECT_EQ(db_->getRemoteIdById(12), -1);
}

// Files come before folders, and names sort by byte value, so B precedes a. The children are
// appended behind the entry already in the list.
TEST_F(Lookups, ChildrenComeFilesFirstInByteOrder) {
    for (const FullsaveLocalNode& n :
         {node(10, 5, 0, L"C:\\z"), node(11, 5, 1, L"b"), node(12, 5, 1, L"a"), node(13, 5, 1, L"B"),
          node(14, 5, 0, L"C:\\a"), node(15, 6, 1, L"other")})
        ASSERT_EQ(0, db_->addRootNode(n));
    std::list<FullsaveBaseNode> nodes{FullsaveBaseNode()};
    bool noSubFolder = true;
    ASSERT_EQ(0, db_->getSubNodes(5, nodes, noSubFolder));
    std::vector<std::wstring> order;
    for (const FullsaveBaseNode& n : nodes) order.push_back(n.path);
    EXPECT_EQ(order, (std::vector<std::wstring>{L"", L"B", L"a", L"b", L"C:\\a", L"C:\\z"}));
    EXPECT_FALSE(noSubFolder);
    EXPECT_EQ(nodes.back().local_id, 10);
    EXPECT_EQ(nodes.back().type, 0);
    nodes.clear();
    // Set to the opposite of the expected answer, so the call has to write the flag itself.
    noSubFolder = false;
    ASSERT_EQ(0, db_->getSubNodes(6, nodes, noSubFolder));
    EXPECT_TRUE(noSubFolder);
    nodes.clear();
    ASSERT_EQ(0, db_->getSubNodes(7, nodes, noSubFolder));
    EXPECT_TRUE(nodes.empty());
    EXPECT_TRUE(noSubFolder);
}

TEST_F(Lookups, WaitingFilesOfAFolderAndTheirSelection) {
    for (const FullsaveLocalNode& n :
         {node(11, 5, 1, L"wait", 0, 10, 8), node(12, 5, 1, L"excluded", 0, 20, 9),
          node(13, 5, 1, L"failed", 0, 30, 8, -1, 5), node(14, 5, 1, L"it's", 0, 40, 8),
          node(15, 5, 1, L"selected", 0, 50, 132), node(16, 5, 0, L"C:\\d", 0, 0, 128),
          node(17, 5, 1, L"plain", 0, 60, 8), node(18, 6, 1, L"elsewhere", 0, 70, 8)})
        ASSERT_EQ(0, db_->addRootNode(n));
    // The entry already present keeps its value 1 instead of taking the stored size 10.
    std::map<std::wstring, int64_t> files{{L"wait", 1}};
    ASSERT_EQ(0, db_->getSubFiles(5, files));
    EXPECT_EQ(files, (std::map<std::wstring, int64_t>{{L"wait", 1}, {L"it's", 40}, {L"plain", 60}}));
    // File 15 goes from 132 (128 + 4) to 8, losing both the selection and the upload bit and
    // waiting for upload again. Folder 16 keeps its 128, as only files are changed.
    ASSERT_EQ(0, db_->changeSubFilesOp(5));
    EXPECT_EQ(probe().rows(
                  "SELECT local_id, op_type FROM tb_LocalInfo WHERE local_id IN(15,16,17) ORDER BY local_id"),
              (Rows{{"15", "8"}, {"16", "128"}, {"17", "8"}}));
    expectFiguresMatchSql();
}

}  // namespace
