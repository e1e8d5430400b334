// What the upload verb's chooser is told of the cloud, asked of the running client (the relayhub
// test host signed in to the test cloud as alice, an uploader in one team space and an editor in
// another): the roots in their order, listings, the rights checks of new folders, renames, and
// which buttons and choices each kind of item gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "filemenu/shared/chooser/MyFileCommonFileDialogThriftNotify.h"
#include "filemenu/MyFileTeamspaceMixedCommonFileDialogThriftNotify.h"
#include "filemenu/TeamspaceCommonFileDialogThriftNotify.h"
#include "filemenu/shared/CommonFileDailogThriftClient.h"
#include "filemenu/tests/support/FilemenuTestSupport.h"

namespace filemenutest {
namespace {

using relayhubtest::kAlice;
using Vessa::CommonFileDialogItemList;
using Vessa::CommonFileDialogItemPtr;

constexpr int kEnglish = 2057;

// Builds one to three bytes for each wide character, so the input must stay within U+FFFF. The
// results can be compared and printed as plain strings.
std::string utf8(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // For Ü (0xDC), 0xDC >> 6 is 3 and gives 0xC3; the low six bits, 0x1C, give 0x9C.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// "name path isFile/expandable/selectOnShow fileId/ownerId/ownerType/kind".
std::string describe(const CommonFileDialogItemPtr& item) {
    // "My Files - 0/1/1 0/1001/1/0" reads as a folder without a path, expandable and selected on
    // show, with file id 0, owner 1001, owner type 1 and kind 0. The "-" keeps an empty path
    // visible.
    std::string text = utf8(item->name) + " " + (item->path.empty() ? "-" : utf8(item->path)) + " " +
                       std::to_string(item->isFile) + "/" + std::to_string(item->expandable) + "/" +
                       std::to_string(item->selectOnShow);
    const auto data = cloudItemData(item);
    // A missing payload becomes part of the text, so it shows as a mismatch instead of a null
    // access.
    if (!data) return text + " nodata";
    return text + " " + std::to_string(data->fileId) + "/" + std::to_string(data->ownerId) + "/" +
           std::to_string(data->ownerType) + "/" + std::to_string(data->kind);
}

std::vector<std::string> describeAll(const CommonFileDialogItemList& items) {
    std::vector<std::string> all;
    for (const CommonFileDialogItemPtr& item : items) all.push_back(describe(item));
    return all;
}

// Makes a listable folder by hand, without asking a server, so a test can spoil one property at a
// time. The teamspace flag picks the dynamic type of the data, which the notifies can tell apart
// even through the base pointer. The owner is not assigned here: callers hand the item to a notify
// themselves.
CommonFileDialogItemPtr itemWith(int64_t fileId, int64_t ownerId, int ownerType, int kind, bool teamspace) {
    auto item = std::make_shared<Vessa::st_CommonFileDialogItem>();
    item->name = L"x";
    item->isFile = 0;
    item->expandable = 1;
    std::shared_ptr<MyFileCommonFileDialogThriftData> data;
    if (teamspace)
        data = std::make_shared<TeamspaceCommonFileDialogThriftData>();
    else
        data = std::make_shared<MyFileCommonFileDialogThriftData>();
    data->fileId = fileId;
    data->ownerId = ownerId;
    data->ownerType = ownerType;
    data->kind = kind;
    item->data = data;
    return item;
}

class CloudChooserNotifyTest : public FilemenuTest {
protected:
    // A fatal failure here keeps the test body from running, so each test can count on a host that
    // is started and online.
    void SetUp() override {
        FilemenuTest::SetUp();
        ASSERT_TRUE(startHost());
        ASSERT_TRUE(online());
    }
    // The children the cloud holds below the owner's folder, by name.
    std::vector<std::string> cloudNames(int64_t owner, int64_t folder) {
        // Asks the test cloud directly instead of going through the client, so a folder counts as
        // made only when the cloud really has it.
        std::vector<std::string> names;
        for (const auto& entry : relayhubtest::cloudChildren(cloud(), token(), owner, folder)) names.push_back(entry.first);
        return names;
    }
};

// The mixed notify only gathers the roots of two others: each root carries the notify that has to
// be asked for its children and icon. The team-space root has file id -1 because no folder stands
// behind it, while the My Files root has the real root folder 0.
TEST_F(CloudChooserNotifyTest, RootsComeTeamSpacesFirstAndOnlyMyFilesIsSelected) {
    MyFileTeamspaceMixedCommonFileDialogThriftNotify mixed(kAlice, kEnglish);
    CommonFileDialogItemList roots;
    ASSERT_EQ(mixed.listRootItems(nullptr, roots), 0);
    EXPECT_EQ(describeAll(roots), (std::vector<std::string>{"Team Spaces - 0/1/0 -1/1001/2/0",
                                                             "My Files - 0/1/1 0/1001/1/0"}));
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_NE(roots.front()->owner, &mixed) << "each root belongs to the notify that lists it";
    EXPECT_NE(roots.back()->owner, &mixed);
    CommonFileDialogItemList none;
    // Asked about a root directly, the mixed notify refuses with a code for each operation: -5 for
    // listing and renaming, -1 for a new folder, -4 for deleting. Its button is disabled and its
    // icon is empty.
    EXPECT_EQ(mixed.listRootItems(roots.back(), none), -5) << "children are asked of the item's own notify";
    CommonFileDialogItemPtr created;
    EXPECT_EQ(mixed.createFolder(roots.back(), created), -1);
    EXPECT_EQ(mixed.renameItem(roots.back(), L"y"), -5);
    EXPECT_FALSE(mixed.isItemEnabled(roots.back(), Vessa::OPERATION_OK));
    EXPECT_EQ(mixed.getItemIcon(roots.back()), L"");
    EXPECT_EQ(mixed.deleteItem(roots.back()), -4);

    // Texts in the notify's language.
    MyFileTeamspaceMixedCommonFileDialogThriftNotify chinese(kAlice, 2052);
    CommonFileDialogItemList chineseRoots;
    ASSERT_EQ(chinese.listRootItems(nullptr, chineseRoots), 0);
    ASSERT_EQ(chineseRoots.size(), 2u);
    EXPECT_EQ(chineseRoots.front()->name, L"团队空间");
    EXPECT_EQ(chineseRoots.back()->name, L"我的文件");

    // The team-space root lists the user's team spaces; their folders list as My Files' do.
    CommonFileDialogItemPtr teamRoot = roots.front();
    CommonFileDialogItemList spaces;
    ASSERT_EQ(teamRoot->owner->listRootItems(teamRoot, spaces), 0);
    std::vector<std::string> found = describeAll(spaces);
    // Sorted because the test does not depend on the order in which the spaces are listed.
    std::sort(found.begin(), found.end());
    // A space is its own owner: 5102 stands in the owner field, file id 0 is its top folder, owner
    // type is 2 and kind is 1.
    EXPECT_EQ(found, (std::vector<std::string>{"Editors Team \\Editors Team 0/1/0 0/5102/2/1",
                                               "Uploads Team \\Uploads Team 0/1/0 0/5101/2/1"}));
    EXPECT_EQ(teamRoot->owner->getItemIcon(teamRoot), L"C:\\install\\skin\\image\\ic_pop_transto_teamspace.png");
    EXPECT_EQ(roots.back()->owner->getItemIcon(roots.back()), L"C:\\install\\skin\\Image\\icon\\icon_folder.png");
}

// Makes Docs and a folder inside it through the client, then walks down one level per listing.
// Each call returns direct children only, and each child's path is its parent's path plus its own
// name.
TEST_F(CloudChooserNotifyTest, ListingsAndTheirFailures) {
    CommonFileDailogThriftClient& client = *CommonFileDailogThriftClient::getInstance();
    const VessaThriftService::File_Node docs = client.createFolder(kAlice, 1, 0, L"Docs");
    ASSERT_GT(docs.id, 0);
    ASSERT_GT(client.createFolder(kAlice, 1, docs.id, L"Ünter").id, 0);
    MyFileCommonFileDialogThriftNotify myFiles(kAlice, kEnglish);
    CommonFileDialogItemList roots;
    ASSERT_EQ(myFiles.listRootItems(nullptr, roots), 0);
    CommonFileDialogItemList children;
    ASSERT_EQ(myFiles.listRootItems(roots.front(), children), 0);
    ASSERT_EQ(describeAll(children), (std::vector<std::string>{"Docs \\Docs 0/1/0 " + std::to_string(docs.id) + "/1001/1/1"}));
    EXPECT_EQ(children.front()->owner, &myFiles);
    CommonFileDialogItemList grandchildren;
    ASSERT_EQ(myFiles.listRootItems(children.front(), grandchildren), 0);
    ASSERT_EQ(grandchildren.size(), 1u);
    EXPECT_EQ(utf8(grandchildren.front()->path), u8"\\Docs\\Ünter");

    // Each case spoils one property of an item that could otherwise be listed: the file flag, the
    // expandable flag or the data. All three must give -5 and leave the list empty.
    struct Case {
        const char* what;
        std::function<CommonFileDialogItemPtr()> parent;
        int expected;
    } cases[] = {
        {"a file", [] { auto i = itemWith(5, kAlice, 1, 1, false); i->isFile = 1; return i; }, -5},
        {"not listable", [] { auto i = itemWith(5, kAlice, 1, 1, false); i->expandable = 0; return i; }, -5},
        {"no data", [] { auto i = itemWith(5, kAlice, 1, 1, false); i->data.reset(); return i; }, -5},
    };
    for (const Case& c : cases) {
        CommonFileDialogItemList items;
        EXPECT_EQ(myFiles.listRootItems(c.parent(), items), c.expected) << c.what;
        EXPECT_TRUE(items.empty()) << c.what;
    }

    // The client's session offline: nothing lists, nothing changes.
    ASSERT_EQ(hostCommand("mode 1"), "mode 1 1");
    // One list serves both calls, so a single check shows that neither added anything. The roots
    // and children used below were fetched while online; with them, a listing fails with -2 but a
    // new folder or a rename with -1.
    CommonFileDialogItemList offline;
    EXPECT_EQ(myFiles.listRootItems(nullptr, offline), -2);
    MyFileTeamspaceMixedCommonFileDialogThriftNotify mixed(kAlice, kEnglish);
    EXPECT_EQ(mixed.listRootItems(nullptr, offline), -2);
    EXPECT_TRUE(offline.empty()) << "the chooser opens with an empty tree";
    CommonFileDialogItemPtr created;
    EXPECT_EQ(myFiles.createFolder(roots.front(), created), -1);
    EXPECT_EQ(myFiles.renameItem(children.front(), L"Other"), -1);
}

// New folders: free names from the server, the team-space rights (failing closed), nothing made
// under the team-space root; renames.
TEST_F(CloudChooserNotifyTest, NewFoldersAndTheRightsToMakeThem) {
    TeamspaceCommonFileDialogThriftNotify teams(kAlice, kEnglish);
    MyFileCommonFileDialogThriftNotify myFiles(kAlice, kEnglish);
    CommonFileDialogItemList roots;
    ASSERT_EQ(teams.listRootItems(nullptr, roots), 0);
    CommonFileDialogItemList spaces;
    ASSERT_EQ(teams.listRootItems(roots.front(), spaces), 0);
    CommonFileDialogItemPtr uploaderSpace, editorSpace;
    for (const CommonFileDialogItemPtr& space : spaces) {
        // The spaces are told apart by owner id, not by position in the list.
        const int64_t id = cloudItemData(space)->ownerId;
        if (id == kUploaderSpace) uploaderSpace = space;
        if (id == kEditorSpace) editorSpace = space;
    }
    ASSERT_TRUE(uploaderSpace && editorSpace);

    CommonFileDialogItemPtr made;
    ASSERT_EQ(teams.createFolder(editorSpace, made), 0);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->name, L"New Folder");
    EXPECT_EQ(made->path, L"\\Editors Team\\New Folder");
    EXPECT_EQ(made->isFile, 0);
    EXPECT_EQ(made->expandable, 1);
    EXPECT_EQ(cloudItemData(made)->ownerId, kEditorSpace);
    // Kind 2 marks a folder inside a space; the space itself has kind 1. The rights check depends
    // on this difference.
    EXPECT_EQ(cloudItemData(made)->kind, 2);
    EXPECT_EQ(made->owner, &teams);
    CommonFileDialogItemPtr second;
    ASSERT_EQ(teams.createFolder(editorSpace, second), 0);
    EXPECT_NE(second->name, made->name) << "the server's free name";
    EXPECT_EQ(cloudNames(kEditorSpace, 0).size(), 2u);

    // The codes separate the reasons: -7 for a missing right, -5 for an item that cannot hold a
    // folder, -1 for no item at all. The third parent has a valid owner and kind, so only its file
    // id of -1 can cause the refusal.
    struct Refused {
        const char* what;
        CommonFileDialogItemPtr parent;
        int expected;
    } refused[] = {
        {"directly in the space where alice uploads", uploaderSpace, -7},
        {"the team-space root", roots.front(), -5},
        {"a parent without a folder id", itemWith(-1, kEditorSpace, 2, 2, true), -5},
        {"no parent", nullptr, -1},
    };
    for (const Refused& r : refused) {
        CommonFileDialogItemPtr nothing;
        EXPECT_EQ(teams.createFolder(r.parent, nothing), r.expected) << r.what;
        EXPECT_FALSE(nothing) << r.what << ": nothing to add";
    }
    EXPECT_TRUE(cloudNames(kUploaderSpace, 0).empty());

    // The member list of the space where alice edits cannot be had: no folder either.
    Json::Value script(Json::objectValue);
    // The same parent accepted two folders above, so a refusal now can come only from the failing
    // member query.
    script["method"] = "POST";
    script["path"] = "/ufm/api/v2/teamspaces/" + std::to_string(kEditorSpace) + "/memberships/items";
    script["status"] = 500;
    script["count"] = 50;
    ASSERT_TRUE(cloud().script(script));
    CommonFileDialogItemPtr refusedToo;
    EXPECT_EQ(teams.createFolder(editorSpace, refusedToo), -7) << "the rights check fails closed";
    EXPECT_FALSE(refusedToo);
    ASSERT_TRUE(cloud().clearScripts());
    // Still the two folders made earlier: the refused call left nothing on the cloud.
    EXPECT_EQ(cloudNames(kEditorSpace, 0).size(), 2u);

    // In a team-space folder the folder's edit right decides.
    CommonFileDialogItemPtr inner;
    EXPECT_EQ(teams.createFolder(made, inner), 0) << "an editor's folder";
    ASSERT_TRUE(inner);
    // The expected path is put together from the returned names, since the server chooses the name
    // of a new folder.
    EXPECT_EQ(utf8(inner->path), "\\Editors Team\\" + utf8(made->name) + "\\" + utf8(inner->name));

    // My Files: no rights check, and renames.
    CommonFileDialogItemList myRoots;
    ASSERT_EQ(myFiles.listRootItems(nullptr, myRoots), 0);
    CommonFileDialogItemPtr mine;
    ASSERT_EQ(myFiles.createFolder(myRoots.front(), mine), 0);
    EXPECT_EQ(myFiles.renameItem(mine, L""), -5);
    EXPECT_EQ(myFiles.renameItem(nullptr, L"x"), -5);
    EXPECT_EQ(myFiles.renameItem(mine, L"Renamed"), 0);
    // A single entry shows that the rename changed the folder in place and that the two refused
    // renames left nothing behind.
    EXPECT_EQ(cloudNames(kAlice, 0), std::vector<std::string>{"Renamed"});
    EXPECT_EQ(teams.renameItem(roots.front(), L"x"), -5) << "the team-space root has no folder";
}

TEST_F(CloudChooserNotifyTest, ButtonsAndChoicesByKind) {
    MyFileCommonFileDialogThriftNotify myFiles(kAlice, kEnglish);
    TeamspaceCommonFileDialogThriftNotify teams(kAlice, kEnglish);
    // Differs from the My Files folder row only in the item's own kind, which is separate from the
    // kind in its data. That alone turns every button off.
    auto computer = itemWith(7, kAlice, 1, 1, false);
    computer->kind = Vessa::KIND_COMPUTER;
    auto file = itemWith(8, kAlice, 1, 1, false);
    file->isFile = 1;
    // The four flags are new folder, OK, move and the answer of isBelowRoot. They are independent:
    // a file has no button enabled, yet isBelowRoot is true for it. Move is false in every row.
    struct Case {
        const char* what;
        Vessa::ICommonFileDialogNotify* notify;
        CommonFileDialogItemPtr item;
        bool newFolder, ok, move, available;
    } cases[] = {
        {"My Files root", &myFiles, itemWith(0, kAlice, 1, 0, false), true, true, false, true},
        {"a My Files folder", &myFiles, itemWith(7, kAlice, 1, 1, false), true, true, false, true},
        {"a computer folder", &myFiles, computer, false, false, false, false},
        {"a file", &myFiles, file, false, false, false, true},
        {"the team-space root", &teams, itemWith(-1, kAlice, 2, 0, true), false, false, false, false},
        {"a team space", &teams, itemWith(0, kEditorSpace, 2, 1, true), true, true, false, true},
        {"a team-space folder", &teams, itemWith(9, kEditorSpace, 2, 2, true), true, true, false, true},
        {"an item without data", &teams, [] { auto i = itemWith(9, kEditorSpace, 2, 2, true); i->data.reset(); return i; }(),
         false, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.notify->isItemEnabled(c.item, Vessa::OPERATION_CREATE_FOLDER), c.newFolder) << c.what;
        EXPECT_EQ(c.notify->isItemEnabled(c.item, Vessa::OPERATION_OK), c.ok) << c.what;
        EXPECT_EQ(c.notify->isItemEnabled(c.item, Vessa::OPERATION_MOVE), c.move) << c.what;
        // This and the last three checks expect one answer for every row, even for the item
        // without data.
        EXPECT_FALSE(c.notify->isItemEnabled(c.item, Vessa::OPERATION_COPY)) << c.what;
        EXPECT_EQ(c.notify->isBelowRoot(c.item), c.available) << c.what;
        EXPECT_TRUE(c.notify->extraQuery(c.item)) << c.what;
        EXPECT_FALSE(c.notify->isLevelTwo(c.item)) << c.what;
        EXPECT_EQ(c.notify->deleteItem(c.item), -4) << c.what;
    }
    EXPECT_FALSE(myFiles.isItemEnabled(nullptr, Vessa::OPERATION_OK));
    // Fresh data starts with file id and owner at -1 and owner type 0, so it points at no real
    // folder. Only the kind differs by notify: 1 for My Files, 2 for team spaces. The text opens
    // with a blank because the name is empty.
    EXPECT_EQ(describe([&] { auto i = std::make_shared<Vessa::st_CommonFileDialogItem>(); i->data = myFiles.newItemData(); return i; }()),
              " - 1/0/0 -1/-1/0/1");
    EXPECT_EQ(describe([&] { auto i = std::make_shared<Vessa::st_CommonFileDialogItem>(); i->data = teams.newItemData(); return i; }()),
              " - 1/0/0 -1/-1/0/2");
}

}  // namespace
}  // namespace filemenutest
