// The rows, search rows and tiles of a team space's files, built from the shipped skins in the
// real main window and filled from records: icons and thumbnails, badges, infected items, folders
// without rights, share links, locks and security labels; and thumbnails that arrive later.
#include <gtest/gtest.h>

#include "common/session/UserContext.h"
#include "common/session/UserContextMgr.h"
#include "common/session/UserInfoMgr.h"
#include "metastore/tests/ThumbTestSupport.h"
#include "zivra/controls/DialogBuilderCallbackImpl.h"
#include "zivra/controls/SkinConfMgr.h"
#include "zivra/pages/teamspaces/tests/TeamSpacePageFixture.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/TextUtility.h"
#include "zivra/ui_kit/UserConfig.h"

namespace {

using teamspacetest::kTeamOne;
using teamspacetest::TeamSpacePage;

// Elements are built one at a time from the skin files through the page's own builder, filled from
// records made in memory, and read back by the names of their sub-controls. The row() helper goes
// the whole way for a list row: build() creates it, setFileNode() hands it the record, the
// security levels and the context in space_, and fillListItem() writes the controls. Tests of
// search rows and tiles take the same steps by hand with another skin and fill call. The last test
// instead drives the real page against files put on the test cloud.
class TeamSpaceRowsTest : public TeamSpacePage {
protected:
    void SetUp() override {
        TeamSpacePage::SetUp();
        // An ASSERT that fails in the base SetUp leaves only that function, so this check is what
        // keeps the context from being made on a half-started window.
        if (HasFatalFailure()) return;
        space_ = UserContextMgr::getInstance()->createUserContext(userContext(), kTeamOne,
                                                                  UserContext_Teamspace, L"Team One");
        ASSERT_NE(space_, nullptr);
    }
    // The elements are never added to a list, so no container deletes them. They go before the
    // base TearDown because they were built with the main window's manager.
    void TearDown() override {
        for (DuiLib::CControlUI* item : made_) delete item;
        made_.clear();
        TeamSpacePage::TearDown();
    }
    // Returns null when the skin yields no element of this type. Otherwise the element is noted in
    // made_, so callers must neither delete it nor hand it to a container that would.
    Vessa::CTeamspaceFileElementUI* build(const wchar_t* skin) {
        DuiLib::CDialogBuilder builder;
        auto* item = dynamic_cast<Vessa::CTeamspaceFileElementUI*>(
            builder.Create(skin, L"", Vessa::DialogBuilderCallbackImpl::getInstance(), &mainManager()));
        if (item != nullptr) made_.push_back(item);
        return item;
    }
    // The node has to be set before the fill, since fillListItem() takes no arguments and works
    // from what the element already holds. With the default empty levels no security level can be
    // looked up.
    Vessa::CTeamspaceFileElementUI* row(const FILE_DIR_INFO& record,
                                        const std::vector<SecurityItem>& levels = {}) {
        Vessa::CTeamspaceFileElementUI* item = build(L"myTeamSpaceFileItem.xml");
        if (item == nullptr) return nullptr;
        item->setFileNode(record, levels, space_);
        item->fillListItem();
        return item;
    }
    // The defaults describe a file without marks: one version, no flags set here, and the right to
    // publish links, so that a test changes just the field it is about. The id 345 comes back in
    // the thumbnail keys.
    static FILE_DIR_INFO file(const std::wstring& name, int64_t id = 345) {
        FILE_DIR_INFO record;
        record.id = id;
        record.parent = 0;
        record.type = 1;
        record.name = name;
        record.size = 1536;
        record.versions = 1;
        record.author = 1;
        record.permission = FP_publishLink;
        return record;
    }
    // An author of 0 makes a folder without rights, 1 an ordinary one. The link right set by
    // file() is kept, so a missing share badge on a folder is not due to its permission.
    static FILE_DIR_INFO folder(const std::wstring& name, int author) {
        FILE_DIR_INFO record = file(name, 77);
        record.type = 0;
        record.size = 0;
        record.author = author;
        return record;
    }
    static DuiLib::CControlUI* sub(Vessa::CTeamspaceFileElementUI* item, const wchar_t* name) {
        return item != nullptr ? item->FindSubControl(name) : nullptr;
    }
    // A null item or a control missing from the skin counts as hidden, so only a true result
    // proves that the control is there.
    static bool visible(Vessa::CTeamspaceFileElementUI* item, const wchar_t* name) {
        DuiLib::CControlUI* control = sub(item, name);
        return control != nullptr && control->IsVisible();
    }
    static std::wstring textOf(Vessa::CTeamspaceFileElementUI* item, const wchar_t* name) {
        DuiLib::CControlUI* control = sub(item, name);
        return control != nullptr ? std::wstring(control->GetText().GetData()) : L"";
    }
    // Gives the image string of the button's normal state, or an empty string when there is no
    // such button. A comparison for inequality alone is therefore no proof that an icon is set.
    static std::wstring iconOf(Vessa::CTeamspaceFileElementUI* item) {
        auto* button = dynamic_cast<DuiLib::CButtonUI*>(sub(item, L"teamSpace_List_icon"));
        return button != nullptr ? std::wstring(button->GetNormalImage()) : L"";
    }
    // Belongs to the context manager that created it and is not deleted here.
    UserContext* space_ = nullptr;
    std::vector<DuiLib::CControlUI*> made_;
};

// The cases sit on both sides of the two limits: 1 and 2 for whether the badge shows, 9 and 10 for
// whether the number keeps its V.
TEST_F(TeamSpaceRowsTest, TheVersionBadgeShowsVUpToNineAndTheBareNumberFromTen) {
    struct Case {
        int versions;
        bool badge;
        std::wstring text;
    } cases[] = {{1, false, L""}, {2, true, L"V2"}, {9, true, L"V9"}, {10, true, L"10"}, {12, true, L"12"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.versions);
        FILE_DIR_INFO record = file(L"plan.docx");
        record.versions = c.versions;
        Vessa::CTeamspaceFileElementUI* item = row(record);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(c.badge, visible(item, L"teamSpace_List_version"));
        if (c.badge) {
            EXPECT_EQ(c.text, textOf(item, L"teamSpace_List_version"));
        }
    }
}

// Several records carry more than one property, to pin down which one wins: infection and missing
// folder rights both suppress the share badge and the operations although the link flag is set.
TEST_F(TeamSpaceRowsTest, InfectedItemsFoldersWithoutRightsAndShareLinksSetNameBadgesAndOperations) {
    const std::wstring virus = commonText(L"virusFiles_tooltip_text");
    const std::wstring noRights = commonText(L"nofolder_tooltip_text");
    struct Case {
        const char* what;
        FILE_DIR_INFO record;
        bool redDisabledName, noFolderBadge, shareBadge, operations;
        std::wstring parentTip;
    };
    FILE_DIR_INFO infected = file(L"bad.exe");
    infected.status = 5;
    infected.flags = FILE_DIR_INFO::FLAG_SHARELINK;
    FILE_DIR_INFO infected6 = infected;
    infected6.status = 6;
    FILE_DIR_INFO linked = file(L"shared.pdf");
    linked.flags = FILE_DIR_INFO::FLAG_SHARELINK;
    // The flag alone is not enough: with the permission at 0, neither the badge nor the operations
    // show.
    FILE_DIR_INFO linkedNoRight = linked;
    linkedNoRight.permission = 0;
    FILE_DIR_INFO lockedOut = folder(L"Closed", 0);
    lockedOut.flags = FILE_DIR_INFO::FLAG_SHARELINK;
    const Case cases[] = {
        {"infected (5)", infected, true, false, false, false, L"bad.exe\n" + virus},
        {"infected (6)", infected6, true, false, false, false, L"bad.exe\n" + virus},
        {"a share link", linked, false, false, true, true, L"shared.pdf\n"},
        {"a share link without the right", linkedNoRight, false, false, false, false, L"shared.pdf\n"},
        {"a folder without rights", lockedOut, false, true, false, false, noRights},
        {"a plain folder", folder(L"Open", 1), false, false, false, false, L"Open\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Vessa::CTeamspaceFileElementUI* item = row(c.record);
        ASSERT_NE(item, nullptr);
        auto* name = dynamic_cast<DuiLib::CRichEditUI*>(sub(item, L"teamSpace_List_listName"));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(c.record.name, std::wstring(name->GetText().GetData()));
        EXPECT_EQ(c.redDisabledName, !name->IsEnabled());
        if (c.redDisabledName) {
            EXPECT_EQ(0xFFFF0000u, name->GetTextColor());
        }
        // The tip sits on the name's parent, not on the name. It is the name, a line break and
        // then the reason, so a healthy file keeps the bare break at its end ("shared.pdf\n"),
        // while a folder without rights shows the reason alone.
        EXPECT_EQ(c.parentTip, std::wstring(name->GetParent()->GetToolTip().GetData()));
        EXPECT_EQ(c.noFolderBadge, visible(item, L"teamSpace_List_nofloder"));
        if (c.noFolderBadge) {
            EXPECT_EQ(noRights, std::wstring(sub(item, L"teamSpace_List_nofloder")->GetToolTip().GetData()));
        }
        EXPECT_EQ(c.shareBadge, visible(item, L"teamSpace_List_isShareLink"));
        if (c.shareBadge) {
            // The badge is shown but disabled.
            EXPECT_FALSE(sub(item, L"teamSpace_List_isShareLink")->IsEnabled());
        }
        EXPECT_EQ(c.operations, visible(item, L"teamSpace_List_listOperation"));
    }
}

// The expected icons come from the same skin lookup as the element's own, so the cases test which
// arguments are chosen: the last one is 2 for a folder with author 0 or setAuthor 1, and 0
// otherwise.
TEST_F(TeamSpaceRowsTest, IconsAreTheTypesIconsWithTheDiskIconForFoldersWithoutOrWithTheirOwnRights) {
    Vessa::SkinConfMgr* skin = Vessa::SkinConfMgr::getInstance();
    FILE_DIR_INFO ownRights = folder(L"Set apart", 1);
    // This folder has rights (author 1) but ones of its own, so it reaches the same icon as the
    // closed folder by a different condition.
    ownRights.setAuthor = 1;
    struct Case {
        const char* what;
        FILE_DIR_INFO record;
        std::wstring icon, type;
    } cases[] = {
        {"a document", file(L"plan.docx"), skin->getSmallIconByExt(1, L"plan.docx", 0), L"docx"},
        {"an unknown type", file(L"data.zzq"), skin->getSmallIconByExt(1, L"data.zzq", 0), L"unknown"},
        {"no extension", file(L"README"), skin->getSmallIconByExt(1, L"README", 0), L"unknown"},
        {"a folder", folder(L"Open", 1), skin->getSmallIconByExt(0, L"Open", 0), L"folder"},
        {"a folder without rights", folder(L"Closed", 0), skin->getSmallIconByExt(0, L"Closed", 2),
         L"folder"},
        {"a folder with its own rights", ownRights, skin->getSmallIconByExt(0, L"Set apart", 2), L"folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Vessa::CTeamspaceFileElementUI* item = row(c.record);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(c.icon, iconOf(item));
        EXPECT_EQ(c.type, item->typeText);
        // The icon's tag holds the address of its element, which lets code that has only the icon
        // find the row. It must be this very element's address.
        EXPECT_EQ(reinterpret_cast<UINT_PTR>(item), sub(item, L"teamSpace_List_icon")->GetTag());
        EXPECT_FALSE(item->thumbnailPending);
    }
    // Without this check the folder cases would also pass if both lookups gave the same image.
    EXPECT_NE(skin->getSmallIconByExt(0, L"x", 0), skin->getSmallIconByExt(0, L"x", 2))
        << "two different icons";

    // Search rows always show the plain folder icon.
    Vessa::CTeamspaceFileElementUI* found = build(L"myTeamSpaceSearchItem.xml");
    ASSERT_NE(found, nullptr);
    // The same record gets the icon for 2 in a list row. In a search row only the badge tells that
    // the folder has no rights.
    found->setFileNode(folder(L"Closed", 0), {}, space_);
    found->fillSearchItem(L"Team One/A/");
    EXPECT_EQ(skin->getSmallIconByExt(0, L"Closed", 0), iconOf(found));
    EXPECT_TRUE(visible(found, L"teamSpace_List_nofloder"));
    EXPECT_EQ(L"Team One/A/", textOf(found, L"teamSpace_List_path"));
    EXPECT_EQ(L"Team One/A/", std::wstring(sub(found, L"teamSpace_List_path")->GetToolTip().GetData()));
    EXPECT_EQ(reinterpret_cast<UINT_PTR>(found), sub(found, L"teamSpace_List_path")->GetTag());
}

TEST_F(TeamSpaceRowsTest, SizeTimeAndLockOfFilesAndFolders) {
    FILE_DIR_INFO locked = file(L"locked.txt");
    locked.fileLockedStatus = 1;
    Vessa::CTeamspaceFileElementUI* item = row(locked);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(Vessa::formatFileSize(1536), textOf(item, L"teamSpace_List_size"));
    // The user data keeps the plain byte count beside the formatted text, so the exact size is not
    // lost to rounding.
    EXPECT_EQ(L"1536", std::wstring(sub(item, L"teamSpace_List_size")->GetUserData().GetData()));
    EXPECT_TRUE(visible(item, L"teamSpace_List_lock"));
    EXPECT_EQ(commonText(L"lockedFiles_tooltip_text"),
              std::wstring(sub(item, L"teamSpace_List_lock")->GetToolTip().GetData()));
    Vessa::CTeamspaceFileElementUI* open = row(file(L"open.txt"));
    EXPECT_FALSE(visible(open, L"teamSpace_List_lock"));
    // A folder shows a dash instead of its size of 0.
    Vessa::CTeamspaceFileElementUI* dir = row(folder(L"Dir", 1));
    EXPECT_EQ(L"-", textOf(dir, L"teamSpace_List_size"));
}

// The setting is given through an override, so it holds for each test of this fixture and leaves
// the plain row tests without it.
class SecuredRowsTest : public TeamSpaceRowsTest {
protected:
    std::map<std::wstring, std::wstring> configValues() const override { return {{L"SecretOnOff", L"1"}}; }
};

// Level 3 shows its name as it stands, and level 5 has a name that is a message key and shows the
// message's text. Level 4 is in the list yet gets no label because of its system name, 9 is not in
// the list, and 0 matches no entry either.
TEST_F(SecuredRowsTest, ASecurityLevelShowsInItsColourUnlessItIsTheSystemsFourth) {
    std::vector<SecurityItem> levels(3);
    levels[0].id = 3;
    levels[0].name = L"Confidential";
    levels[0].color = "#FF0000";
    levels[1].id = 4;
    levels[1].name = L"SecretLevel_Sys_4";
    levels[1].color = "#00FF00";
    levels[2].id = 5;
    levels[2].name = L"level_described";
    levels[2].color = "#1E6FD9";
    // Has to be set before row() is called, since the label's text is looked up while the row is
    // filled.
    setMessageText(L"MSGDESC", L"level_described", L"Described");
    struct Case {
        int64_t level;
        bool label;
        std::wstring text;
        DWORD colour;
    } cases[] = {{3, true, L"[Confidential]", 0xFF0000},
                 {5, true, L"[Described]", 0x1E6FD9},
                 {4, false, L"", 0},
                 {9, false, L"", 0},
                 {0, false, L"", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        FILE_DIR_INFO record = file(L"classified.docx");
        record.secretLevelId = c.level;
        Vessa::CTeamspaceFileElementUI* item = row(record, levels);
        ASSERT_NE(item, nullptr);
        auto* label = dynamic_cast<DuiLib::CLabelUI*>(sub(item, L"teamSpace_List_security"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(c.label, label->IsVisible());
        if (!c.label) continue;
        EXPECT_TRUE(label->IsEnabled());
        EXPECT_EQ(c.text, std::wstring(label->GetText().GetData()));
        EXPECT_EQ(c.text, std::wstring(label->GetToolTip().GetData()));
        // The colour is the level's hex string as a number, with nothing in the top byte:
        // "#1E6FD9" gives 0x1E6FD9. The red of an infected name, in contrast, is compared with its
        // alpha byte set.
        EXPECT_EQ(c.colour, label->GetTextColor());
    }
}

// A name is data from the server, so tags and entities in it must come out letter for letter
// rather than be rendered.
TEST_F(TeamSpaceRowsTest, NamesFromTheServerShowAsTheyAreAndTilesTipWithoutCarriageReturns) {
    const std::wstring markup = L"{c #FF0000}red{/c} <b>bold</b> &amp;";
    Vessa::CTeamspaceFileElementUI* item = row(file(markup));
    EXPECT_EQ(markup, textOf(item, L"teamSpace_List_listName"));
    Vessa::CTeamspaceFileElementUI* tile = build(L"teamSpaceFileTileLayoutListItem.xml");
    ASSERT_NE(tile, nullptr);
    tile->setFileNode(file(L"two\rlines.txt"), {}, space_);
    tile->fillTileItem();
    EXPECT_EQ(L"two\rlines.txt", textOf(tile, L"teamSpace_File_name"));
    // Only the tip changes the carriage return into a blank; the name label above keeps it.
    EXPECT_EQ(L"two lines.txt", std::wstring(tile->GetToolTip().GetData()));
    EXPECT_EQ(Vessa::SkinConfMgr::getInstance()->getLargeIconByExt(1, L"two\rlines.txt"),
              std::wstring(sub(tile, L"teamSpace_File_nameIcon")->GetBkImage()));
}

// A key is made of the owner's id, the file's id and a digit for the size, 0 for the row's small
// picture and 1 for the tile's large one. For file 345 of this team space the large key is
// 5001_345_1.
TEST_F(TeamSpaceRowsTest, APendingThumbnailTakesOnlyItsOwnKey) {
    Vessa::CTeamspaceFileElementUI* item = build(L"myTeamSpaceFileItem.xml");
    ASSERT_NE(item, nullptr);
    item->setFileNode(file(L"photo.png", 345), {}, space_);
    item->fillListItem();
    // The refusals below would mean nothing on an element that was not waiting, so the test stops
    // here if it is not.
    ASSERT_TRUE(item->thumbnailPending) << "no thumbnail is cached yet";
    const std::string own = std::to_string(space_->getUserInfoMgr()->getCloudUserId()) + "_345_0";
    EXPECT_EQ(own, item->thumbnailKey(false));
    EXPECT_EQ(std::to_string(kTeamOne) + "_345_1", item->thumbnailKey(true));
    // Another file's key, or the tile's size, leaves it waiting.
    EXPECT_FALSE(item->updateListThumbnail(std::to_string(kTeamOne) + "_346_0"));
    // The right file but the large size: a row must not take it, and must go on waiting for its
    // own.
    EXPECT_FALSE(item->updateListThumbnail(std::to_string(kTeamOne) + "_345_1"));
    EXPECT_TRUE(item->thumbnailPending);
    // A tile has no row icon: its own update finds nothing to replace on a row.
    EXPECT_FALSE(item->updateTileThumbnail(item->thumbnailKey(true)));
}

// Pictures of a team space: rows show type icons while their thumbnails are fetched, and the
// thumbnails replace them as they arrive (222 through the left navigation).
TEST_F(TeamSpaceRowsTest, ThumbnailsArrivingLaterReplaceTheTypeIcons) {
    // The folder and its pictures are put on the server before the page is opened, so that its
    // first listing already holds all six.
    const int64_t folder = makeFolder(kTeamOne, 0, "Pictures");
    // Pictures with content: the thumbnail address serves the picture itself.
    for (int i = 0; i < 6; ++i) {
        const std::string name = "pic-" + std::to_string(i) + ".png";
        EXPECT_NE(0, thumbtest::putFile(cloud(), tokenOf("alice"), kTeamOne, folder, name,
                                        thumbtest::png(72, 48, name)))
            << name;
    }
    openPage();
    openSpace(kTeamOne);
    // The context comes from the entry that openSpace() has just made current, so the space has to
    // be open before the folder can be.
    page()->openTeamSpaceFolder(current().context, folder, L"");
    pump();
    std::vector<Vessa::CTeamspaceFileElementUI*> rows = itemsOf(fileRows());
    ASSERT_EQ(6u, rows.size());
    // One icon serves for all six, as they share the extension.
    const std::wstring typeIcon = Vessa::SkinConfMgr::getInstance()->getSmallIconByExt(1, L"pic-0.png", 0);
    // A row shows the type icon while its thumbnail is on the way (one fetched for an earlier
    // listing of the folder may already be there).
    for (auto* r : rows) {
        if (r->thumbnailPending)
            EXPECT_EQ(typeIcon, iconOf(r));
        else
            EXPECT_NE(typeIcon, iconOf(r));
    }
    // The rows are collected anew at each check, so that no pointer from an earlier state of the
    // list is used.
    ASSERT_TRUE(waitFor([&] {
        for (auto* r : itemsOf(fileRows()))
            if (r->thumbnailPending) return false;
        return true;
    }));
    for (auto* r : itemsOf(fileRows())) {
        EXPECT_NE(typeIcon, iconOf(r));
        // An empty image would also differ from the type icon; the file attribute shows that a
        // picture really was set.
        EXPECT_NE(std::wstring::npos, iconOf(r).find(L"file='")) << "the thumbnail's picture";
    }
}

}  // namespace
