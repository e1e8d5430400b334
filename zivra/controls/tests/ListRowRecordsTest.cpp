// The records of the program's own rows: what a new one holds and when two path-stack nodes are
// the same.
#include <gtest/gtest.h>

#include "zivra/controls/ListRowRecords.h"

namespace {

using Vessa::MyFilesDirNode;
using Vessa::UITransTaskRootNode;

// A new row already has a status of 1 and a priority of 4, and -1 marks a user not yet set; sizes,
// error and times start at 0.
TEST(ListRowRecordsTest, ANewTransferRowWaits) {
    UITransTaskRootNode node;
    EXPECT_EQ(node.status, 1);
    EXPECT_EQ(node.priority, 4);
    EXPECT_EQ(node.statusEx, 0);
    EXPECT_EQ(node.transedSize, 0);
    EXPECT_EQ(node.errorCode, 0);
    EXPECT_EQ(node.completeTime, 0);
    EXPECT_EQ(node.userId, -1);
    EXPECT_EQ(node.size, 0);
    // A transfer record copied in brings its own status; the completion time stays the row's.
    st_AsyncTransRootNode record;
    record.groupId = L"g1";
    record.status = 2;
    // Assigning through the base reference replaces only the transfer record inside the row.
    // Members the row adds, such as completeTime, are not touched, so a fresh record can be copied
    // in without losing them.
    static_cast<st_AsyncTransRootNode&>(node) = record;
    node.completeTime = 1700000000;
    EXPECT_EQ(node.status, 2);
    EXPECT_EQ(node.groupId, L"g1");
    UITransTaskRootNode copy = node;
    EXPECT_EQ(copy.completeTime, 1700000000);
    EXPECT_EQ(copy.status, 2);
}

TEST(ListRowRecordsTest, PathStackNodesCompareByViewKeywordFolderAndOwner) {
    MyFilesDirNode base;
    EXPECT_EQ(base.viewMode, 1);
    EXPECT_EQ(base.ownerId, -1);
    EXPECT_EQ(base.folder.fileInfo.id, -1);
    EXPECT_TRUE(base.folder.fileInfo.name.empty());
    EXPECT_EQ(base.folder.userContext, nullptr);
    base.ownerId = 7;
    base.folder.fileInfo.id = 42;
    base.folder.fileInfo.name = L"Docs";

    // Each case makes one change to a copy of base. A folder renamed from "Docs" still equals it,
    // while id 43 instead of 42 does not. The context only needs to differ from base's null, so
    // the node's own address will do.
    struct Case {
        const char* change;
        void (*apply)(MyFilesDirNode&);
        bool equal;
    } cases[] = {
        {"nothing", [](MyFilesDirNode&) {}, true},
        {"the folder's name", [](MyFilesDirNode& n) { n.folder.fileInfo.name = L"Renamed"; }, true},
        {"the second text", [](MyFilesDirNode& n) { n.extraText = L"x"; }, true},
        {"the folder's parent", [](MyFilesDirNode& n) { n.folder.fileInfo.parent = 3; }, true},
        {"the context", [](MyFilesDirNode& n) { n.folder.userContext = reinterpret_cast<UserContext*>(&n); }, true},
        {"the owner", [](MyFilesDirNode& n) { n.ownerId = 8; }, false},
        {"the folder id", [](MyFilesDirNode& n) { n.folder.fileInfo.id = 43; }, false},
        {"the view", [](MyFilesDirNode& n) { n.viewMode = 0; }, false},
        {"the keyword", [](MyFilesDirNode& n) { n.keyword = L"docs"; }, false},
    };
    for (const Case& c : cases) {
        MyFilesDirNode other = base;
        c.apply(other);
        EXPECT_EQ(other == base, c.equal) << c.change;
        // Both operators are checked for each case, so they cannot drift apart when a field is
        // added to one.
        EXPECT_EQ(other != base, !c.equal) << c.change;
    }
    // Keywords compare with letter case: "Docs" and "docs" are different nodes.
    MyFilesDirNode upper = base, lower = base;
    upper.keyword = L"Docs";
    lower.keyword = L"docs";
    EXPECT_FALSE(upper == lower);
}

// Not quite everything is empty: both role fields start as "viewer", one a wide string and the
// other a narrow one.
TEST(ListRowRecordsTest, TeamSpaceRowDataStartsEmpty) {
    TeamSpaceManageItemData data;
    EXPECT_EQ(data.value, 0);
    EXPECT_TRUE(data.text.empty());
    EXPECT_TRUE(data.secondText.empty());
    EXPECT_EQ(data.memberItem.role, L"viewer");
    EXPECT_EQ(data.userInfo.role, "viewer");
}

}  // namespace
