// The folder-picker notifies over the signed-in user's own files, against the test cloud: the
// root, the children of a folder (first page, folders first, by name), the kinds and the buttons
// they allow, folder creation with the server's free name and the team-space rights, rename and
// removal, and what each answers for items it cannot work on.
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/session/UserContext.h"
#include "common/session/UserContextMgr.h"
#include "platform/text/Text.h"
#include "zivra/controls/BackupTreeItemInfo.h"
#include "zivra/controls/MyFileCommonFileDialogNotify.h"
#include "zivra/controls/SaveToMyFileDialogNotify.h"
#include "zivra/controls/tests/NotifyTestSupport.h"
#include "zivra/testkit/SignedInWindowTest.h"

namespace {

using namespace Vessa;
using notifytest::folderItem;
using notifytest::kAlice;

class NotifyTest : public zivratest::SignedInWindowTest {
protected:
    void SetUp() override {
        SignedInWindowTest::SetUp();
        if (HasFatalFailure()) return;
        token_ = cloud().signIn("alice", "alice-pass");
        ASSERT_FALSE(token_.empty());
        notify_ = std::make_unique<MyFileCommonFileDialogNotify>(userContext(), language());
        cloud().clearJournal();
    }
    int language() const { return isChinese() ? 2052 : 2057; }
    int64_t folder(int64_t parent, const std::string& name, const std::string& extraType = "") {
        return notifytest::makeFolder(cloud(), token_, kAlice, parent, name, extraType);
    }
    CommonFileDialogItemPtr root() {
        CommonFileDialogItemList roots;
        EXPECT_EQ(notify_->listRootItems(nullptr, roots), 0);
        return roots.empty() ? nullptr : roots.front();
    }
    CommonFileDialogItemList children(const CommonFileDialogItemPtr& item, int expected = 0) {
        CommonFileDialogItemList items;
        EXPECT_EQ(notify_->listRootItems(item, items), expected);
        return items;
    }
    CommonFileDialogItemPtr child(const CommonFileDialogItemPtr& parent, const std::wstring& name) {
        for (const CommonFileDialogItemPtr& item : children(parent))
            if (item->name == name) return item;
        ADD_FAILURE() << "no child " << zplat::wideToUtf8(name);
        return nullptr;
    }
    std::vector<std::string> onServer(int64_t folder) {
        return notifytest::serverChildren(cloud(), token_, kAlice, folder);
    }
    std::wstring newFolderName() {
        return windowText(L"COMMON", L"common_file_dialog_default_new_folder_name");
    }

    std::string token_;
    std::unique_ptr<MyFileCommonFileDialogNotify> notify_;
};

class NotifyLanguageTest : public NotifyTest, public ::testing::WithParamInterface<int> {
protected:
    int uiLanguage() const override { return GetParam(); }
};

// One root: the user's files, named by the language's text, selected and expanded when shown.
TEST_P(NotifyLanguageTest, OpeningGivesOneRootNamedByTheLanguageText) {
    CommonFileDialogItemList roots;
    ASSERT_EQ(notify_->listRootItems(nullptr, roots), 0);
    ASSERT_EQ(roots.size(), 1u);
    const CommonFileDialogItemPtr& top = roots.front();
    const std::wstring expected = windowText(L"COMMON", L"common_file_dialog_default_myfile_name");
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(top->name, expected);
    EXPECT_TRUE(top->path.empty());
    EXPECT_EQ(top->isFile, 0);
    EXPECT_EQ(top->expandable, 1);
    EXPECT_EQ(top->selectOnShow, 1);
    EXPECT_EQ(top->kind, 0);
    EXPECT_EQ(top->owner, notify_.get());
    ASSERT_NE(top->data, nullptr);
    EXPECT_EQ(top->data->id, 0);
    EXPECT_EQ(top->data->level, 0);
    EXPECT_EQ(top->data->userContext, userContext());
    EXPECT_EQ(notify_->getItemIcon(top), installFolder() + L"skin\\Image\\icon\\icon_folder.png");
    EXPECT_EQ(cloud().countRequests("/"), 0) << "the root needs no request";
    // The same in the save-to picker.
    SaveToMyFileDialogNotify saveTo(userContext(), language());
    CommonFileDialogItemList saveRoots;
    ASSERT_EQ(saveTo.listRootItems(nullptr, saveRoots), 0);
    ASSERT_EQ(saveRoots.size(), 1u);
    EXPECT_EQ(saveRoots.front()->name, expected);
    EXPECT_EQ(saveRoots.front()->owner, &saveTo);
}

INSTANTIATE_TEST_SUITE_P(Languages, NotifyLanguageTest,
                         ::testing::Values(zivratest::kChinese, zivratest::kEnglish),
                         zivratest::languageName);

// A folder of 1 500 children shows the first 1 000 of the server's order: its 750 folders by
// name, then the first 250 files by name, asked for as one page of 1 000 ordered by type, then name.
TEST_F(NotifyTest, ExpandingAFolderOf1500ListsItsFirst1000FoldersFirstByName) {
    const int64_t big = folder(0, "big");
    ASSERT_NE(big, 0);
    // Files named to sort before the folders: only the order of the request puts folders first.
    const std::vector<int64_t> files = notifytest::addChildren(cloud(), kAlice, big, 750, "a", 1);
    const std::vector<int64_t> folders = notifytest::addChildren(cloud(), kAlice, big, 750, "z", 0);
    ASSERT_EQ(files.size(), 750u);
    ASSERT_EQ(folders.size(), 750u);
    CommonFileDialogItemPtr bigItem = child(root(), L"big");
    ASSERT_NE(bigItem, nullptr);
    EXPECT_EQ(bigItem->path, L"\\big");
    cloud().clearJournal();

    const CommonFileDialogItemList items = children(bigItem);
    ASSERT_EQ(items.size(), 1000u);
    std::vector<std::string> folderNames, fileNames;
    for (int i = 0; i < 750; ++i) folderNames.push_back("z" + std::to_string(i));
    for (int i = 0; i < 750; ++i) fileNames.push_back("a" + std::to_string(i));
    std::sort(folderNames.begin(), folderNames.end());
    std::sort(fileNames.begin(), fileNames.end());
    size_t index = 0;
    for (const CommonFileDialogItemPtr& item : items) {
        const bool isFolder = index < 750;
        const std::string expected = isFolder ? folderNames[index] : fileNames[index - 750];
        ASSERT_EQ(zplat::wideToUtf8(item->name), expected) << "at " << index;
        EXPECT_EQ(item->isFile, isFolder ? 0 : 1);
        EXPECT_EQ(item->expandable, 1);
        EXPECT_EQ(item->path, L"\\big\\" + item->name);
        EXPECT_EQ(item->owner, notify_.get());
        ASSERT_NE(item->data, nullptr);
        EXPECT_EQ(item->data->level, 1);
        EXPECT_EQ(item->data->userContext, userContext());
        const int number = std::stoi(expected.substr(1));
        EXPECT_EQ(item->data->id, isFolder ? folders[number] : files[number]);
        ++index;
    }
    EXPECT_EQ(cloud().countRequests("/items"), 1) << "only the first page is listed";
    const Json::Value request =
        cloud().lastRequest("/ufm/api/v2/folders/1001/" + std::to_string(big) + "/items");
    ASSERT_FALSE(request.isNull());
    Json::Value body;
    ASSERT_TRUE(Json::Reader().parse(request["body"].asString(), body));
    EXPECT_EQ(body["limit"].asInt(), 1000);
    EXPECT_EQ(body["offset"].asInt(), 0);
    ASSERT_EQ(body["order"].size(), 2u) << request["body"].asString();
    EXPECT_EQ(body["order"][0]["field"].asString(), "type");
    EXPECT_EQ(body["order"][1]["field"].asString(), "name");
    for (const Json::Value& order : body["order"]) EXPECT_EQ(order["direction"].asString(), "asc");
}

// Extra types give kinds (computer 1, disk 2, everything else 0, whatever was listed before it),
// and the kinds and file types decide which buttons each picker offers.
TEST_F(NotifyTest, KindsAndButtonsFollowTheExtraTypes) {
    for (auto [name, extra] : std::vector<std::pair<std::string, std::string>>{{"c-computer", "computer"},
                                                                               {"d-batch", "batch"},
                                                                               {"e-disk", "disk"},
                                                                               {"f-plain", ""},
                                                                               {"g-auth", "auth"}})
        ASSERT_NE(folder(0, name, extra), 0);
    notifytest::addChildren(cloud(), kAlice, 0, 1, "h-file", 1);
    SaveToMyFileDialogNotify saveTo(userContext(), language());

    // Buttons as "create move copy OK", 1 shown, 0 hidden.
    struct Case {
        const wchar_t* name;
        int kind;
        int isFile;
        const char* myFiles;
        const char* saveTo;
    } cases[] = {
        {L"c-computer", 1, 0, "0000", "0000"}, {L"d-batch", 0, 0, "1110", "1001"},
        {L"e-disk", 2, 0, "1110", "1001"},     {L"f-plain", 0, 0, "1110", "1001"},
        {L"g-auth", 0, 0, "1110", "1001"},     {L"h-file0", 0, 1, "0000", "0000"},
    };
    const CommonFileDialogItemList listed = children(root());
    ASSERT_EQ(listed.size(), 6u);
    auto buttons = [](ICommonFileDialogNotify& n, const CommonFileDialogItemPtr& item) {
        std::string shown;
        for (int operation : {OPERATION_CREATE_FOLDER, OPERATION_MOVE, OPERATION_COPY, OPERATION_OK})
            shown += n.isItemEnabled(item, operation) ? '1' : '0';
        return shown;
    };
    auto it = listed.begin();
    for (const Case& c : cases) {
        SCOPED_TRACE(zplat::wideToUtf8(c.name));
        const CommonFileDialogItemPtr& item = *it++;
        ASSERT_EQ(item->name, c.name);
        EXPECT_EQ(item->kind, c.kind);
        EXPECT_EQ(item->isFile, c.isFile);
        EXPECT_EQ(buttons(*notify_, item), c.myFiles);
        EXPECT_EQ(buttons(saveTo, item), c.saveTo);
        EXPECT_FALSE(notify_->getItemIcon(item).empty());
    }
    EXPECT_NE(notify_->getItemIcon(listed.front()), notify_->getItemIcon(*std::next(listed.begin(), 3)))
        << "a computer folder has an icon of its own";
    // The root offers what a folder offers; nothing is offered for no item, and the save-to picker
    // offers nothing for an item without data.
    EXPECT_EQ(buttons(*notify_, root()), "1110");
    EXPECT_EQ(buttons(saveTo, root()), "1001");
    EXPECT_EQ(buttons(*notify_, nullptr), "0000");
    EXPECT_EQ(buttons(saveTo, nullptr), "0000");
    auto bare = std::make_shared<st_CommonFileDialogItem>();
    bare->isFile = 0;
    EXPECT_EQ(buttons(saveTo, bare), "0000");
    EXPECT_TRUE(notify_->getItemIcon(bare).empty());
    EXPECT_TRUE(notify_->getItemIcon(nullptr).empty());
    // The queries the picker does not ask keep their answers.
    EXPECT_TRUE(notify_->isBelowRoot(bare));
    EXPECT_TRUE(notify_->extraQuery(bare));
    EXPECT_FALSE(notify_->isLevelTwo(bare));
}

// Items the listing cannot work on, and a listing the server refuses.
TEST_F(NotifyTest, ExpandingWhatCannotBeListedAnswersItsCode) {
    const int64_t plain = folder(0, "plain");
    const int64_t gone = folder(0, "gone");
    ASSERT_TRUE(
        cloud().request("DELETE", "/ufm/api/v2/folders/1001/" + std::to_string(gone), "", token_).status <
        300);
    auto file = folderItem(notify_.get(), userContext(), plain, L"file");
    file->isFile = 1;
    auto closed = folderItem(notify_.get(), userContext(), plain, L"closed");
    closed->expandable = 0;
    auto noData = folderItem(notify_.get(), userContext(), plain, L"noData");
    noData->data.reset();
    auto noContext = folderItem(notify_.get(), nullptr, plain, L"noContext");
    struct Case {
        const char* what;
        CommonFileDialogItemPtr item;
        int code;
        int requests;
    } cases[] = {
        {"a file", file, -5, 0},
        {"an item that is not expandable", closed, -5, 0},
        {"an item without data", noData, -5, 0},
        {"an item without a context", noContext, -5, 0},
        {"a folder the server no longer has", folderItem(notify_.get(), userContext(), gone, L"gone"), -2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cloud().clearJournal();
        CommonFileDialogItemList items;
        EXPECT_EQ(notify_->listRootItems(c.item, items), c.code);
        EXPECT_TRUE(items.empty());
        EXPECT_EQ(cloud().countRequests("/items"), c.requests);
    }
    // The server failing the listing.
    Json::Value script(Json::objectValue);
    script["method"] = "POST";
    script["path"] = "/ufm/api/v2/folders/1001/" + std::to_string(plain) + "/items";
    script["status"] = 500;
    script["body"] = "{}";
    script["count"] = 1;
    ASSERT_TRUE(cloud().script(script));
    CommonFileDialogItemList items;
    EXPECT_EQ(notify_->listRootItems(folderItem(notify_.get(), userContext(), plain, L"plain"), items), -2);
    EXPECT_TRUE(items.empty());
}

// A new folder takes the default name, or the server's free name where that is taken; each new
// item is a folder of the parent's context below the parent's path.
TEST_F(NotifyTest, NewFolderGetsTheFreeName) {
    const std::wstring base = newFolderName();
    ASSERT_FALSE(base.empty());
    const int64_t parent = folder(0, "parent");
    auto parentItem = child(root(), L"parent");
    ASSERT_NE(parentItem, nullptr);
    const std::wstring expected[] = {base, base + L"(2)", base + L"(3)"};
    for (const std::wstring& name : expected) {
        CommonFileDialogItemPtr created;
        ASSERT_EQ(notify_->createFolder(parentItem, created), 0);
        ASSERT_NE(created, nullptr);
        EXPECT_EQ(created->name, name);
        EXPECT_EQ(created->path, L"\\parent\\" + name);
        EXPECT_EQ(created->isFile, 0);
        EXPECT_EQ(created->expandable, 1);
        EXPECT_EQ(created->owner, notify_.get());
        ASSERT_NE(created->data, nullptr);
        EXPECT_GT(created->data->id, 0);
        EXPECT_EQ(created->data->level, 1);
        EXPECT_EQ(created->data->userContext, userContext());
        // The new folder is expandable into its (empty) listing.
        EXPECT_TRUE(children(created).empty());
    }
    std::vector<std::string> names;
    for (const std::wstring& name : expected) names.push_back(zplat::wideToUtf8(name));
    std::vector<std::string> server = onServer(parent);
    std::sort(server.begin(), server.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(server, names);
    // In the root too.
    CommonFileDialogItemPtr inRoot;
    ASSERT_EQ(notify_->createFolder(root(), inRoot), 0);
    EXPECT_EQ(inRoot->path, L"\\" + base);
}

// What createFolder refuses before any request: a missing parent or data (-1), and data without
// a context, which must not answer success without an item (-5).
TEST_F(NotifyTest, NewFolderWithoutAPlaceIsRefused) {
    auto noData = folderItem(notify_.get(), userContext(), 0, L"noData", 0);
    noData->data.reset();
    struct Case {
        const char* what;
        CommonFileDialogItemPtr parent;
        int code;
    } cases[] = {
        {"no parent", nullptr, -1},
        {"no data", noData, -1},
        {"data without a context", folderItem(notify_.get(), nullptr, 0, L"root", 0), -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CommonFileDialogItemPtr created;
        EXPECT_EQ(notify_->createFolder(c.parent, created), c.code);
        EXPECT_EQ(created, nullptr);
    }
    EXPECT_EQ(cloud().countRequests("/"), 0);
    EXPECT_TRUE(onServer(0).empty());
}

// Creating in a team space the user does not own: the member's role decides in the team space's
// root, the rights on the folder below it.
TEST_F(NotifyTest, NewFolderInATeamSpaceFollowsTheMembersRole) {
    // 5002 is bob's, with alice as a member.
    const int64_t team = 5002;
    const std::string bob = cloud().signIn("bob", "bob-pass");
    ASSERT_FALSE(bob.empty());
    UserContext* space =
        UserContextMgr::getInstance()->createUserContext(userContext(), team, UserContext_Teamspace, L"team");
    ASSERT_NE(space, nullptr);
    const int64_t inner = notifytest::makeFolder(cloud(), bob, team, 0, "inner");
    ASSERT_NE(inner, 0);
    // Alice's membership, as the owner lists it.
    const testcloud::HttpResult list =
        cloud().request("POST", "/ufm/api/v2/teamspaces/5002/memberships/items", "{}", bob);
    ASSERT_EQ(list.status, 200) << list.body;
    int64_t membership = 0;
    const Json::Value listed = list.json();
    for (const Json::Value& m : listed["memberships"])
        if (m["member"]["id"].asString() == "1001") membership = m["id"].asInt64();
    ASSERT_NE(membership, 0) << list.body;
    auto setRole = [&](const std::string& role) {
        Json::Value body(Json::objectValue);
        body["teamRole"] = "member";
        body["role"] = role;
        const testcloud::HttpResult reply =
            cloud().request("PUT", "/ufm/api/v2/teamspaces/5002/memberships/" + std::to_string(membership),
                            notifytest::jsonText(body), bob);
        ASSERT_EQ(reply.status, 200) << reply.body;
    };
    struct Case {
        const char* role;
        bool inRoot;
        int code;
    } cases[] = {
        {"viewer", true, -7},  {"auther", true, 0},  {"editor", true, 0},
        {"viewer", false, -7}, {"auther", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.role) + (c.inRoot ? " in the root" : " in a folder"));
        ASSERT_NO_FATAL_FAILURE(setRole(c.role));
        const int64_t parent = c.inRoot ? 0 : inner;
        const size_t before = notifytest::serverChildren(cloud(), bob, team, parent).size();
        cloud().clearJournal();
        CommonFileDialogItemPtr created;
        EXPECT_EQ(
            notify_->createFolder(folderItem(notify_.get(), space, parent, L"t", c.inRoot ? 0 : 1), created),
            c.code);
        EXPECT_EQ(created != nullptr, c.code == 0);
        EXPECT_EQ(notifytest::serverChildren(cloud(), bob, team, parent).size(),
                  before + (c.code == 0 ? 1 : 0));
        if (c.inRoot) {
            const Json::Value members = cloud().lastRequest("/teamspaces/5002/memberships/items");
            ASSERT_FALSE(members.isNull());
            Json::Value body;
            ASSERT_TRUE(Json::Reader().parse(members["body"].asString(), body));
            EXPECT_EQ(body["limit"].asInt(), 100);
            EXPECT_EQ(body["offset"].asInt(), 0);
        }
        if (created) {
            EXPECT_EQ(created->data->userContext, space);
        }
    }
    // The user's own files need no rights check.
    cloud().clearJournal();
    CommonFileDialogItemPtr own;
    EXPECT_EQ(notify_->createFolder(root(), own), 0);
    EXPECT_EQ(cloud().countRequests("/memberships"), 0);
    EXPECT_EQ(cloud().countRequests("/permissions"), 0);
}

// Rename and removal name the item by its id in its owner's space; items that cannot be named,
// and an empty new name, are refused without a request.
TEST_F(NotifyTest, RenameAndRemoveWorkOnTheItemsFolder) {
    const int64_t id = folder(0, "before");
    auto item = child(root(), L"before");
    ASSERT_NE(item, nullptr);
    auto noId = folderItem(notify_.get(), userContext(), -1, L"noId");
    auto noContext = folderItem(notify_.get(), nullptr, id, L"noContext");
    auto noData = folderItem(notify_.get(), userContext(), id, L"noData");
    noData->data.reset();
    struct Case {
        const char* what;
        CommonFileDialogItemPtr item;
        std::wstring name;
    } refused[] = {
        {"an empty name", item, L""},    {"no item", nullptr, L"x"}, {"no data", noData, L"x"},
        {"no context", noContext, L"x"}, {"no id", noId, L"x"},
    };
    cloud().clearJournal();
    for (const Case& c : refused) {
        EXPECT_EQ(notify_->renameItem(c.item, c.name), -5) << c.what;
        if (!c.name.empty()) {
            EXPECT_EQ(notify_->deleteItem(c.item), -5) << c.what;
        }
    }
    EXPECT_EQ(cloud().countRequests("/"), 0) << "no request for what is refused";

    EXPECT_EQ(notify_->renameItem(item, L"after"), 0);
    EXPECT_EQ(onServer(0), std::vector<std::string>{"after"});
    EXPECT_EQ(item->name, L"before") << "the item record is the picker's to change";
    folder(0, "taken");
    EXPECT_NE(notify_->renameItem(item, L"taken"), 0) << "the server's refusal comes back";
    EXPECT_EQ(notify_->deleteItem(item), 0);
    EXPECT_EQ(onServer(0), std::vector<std::string>{"taken"});
}

// The save-to picker's result callback keeps a single choice only.
TEST(ReceiveSingleChoiceTest, OnlyASingleChoiceReplacesTheKeptItem) {
    CommonFileDialogItemList& kept = singleChoiceItems();
    EXPECT_TRUE(kept.empty()) << "empty at start";
    auto first = std::make_shared<st_CommonFileDialogItem>();
    auto second = std::make_shared<st_CommonFileDialogItem>();
    receiveSingleChoice({first});
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.front(), first);
    receiveSingleChoice({first, second});
    receiveSingleChoice({});
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.front(), first) << "none or several leave it";
    receiveSingleChoice({second});
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.front(), second);
}

// The node data of the full-backup chooser: a new default item of its own, released with it.
TEST(BackupTreeItemInfoTest, MakesItsOwnItemAndReleasesIt) {
    std::weak_ptr<st_CommonFileDialogItem> watched;
    {
        BackupTreeItemInfo a, b;
        ASSERT_NE(a.item, nullptr);
        EXPECT_NE(a.item, b.item);
        EXPECT_EQ(a.item->isFile, 1);
        EXPECT_EQ(a.item->owner, nullptr);
        EXPECT_EQ(a.state, 0);
        EXPECT_FALSE(a.flag);
        watched = a.item;
    }
    EXPECT_TRUE(watched.expired());
}

}  // namespace
