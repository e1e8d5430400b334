// The My Files rows filled from file records through the UI fixture, with the shipped item skins,
// icon table and texts, alice signed in and the thumbnail cache of the test cloud: type texts,
// icons and thumbnails (asked once, set when they arrive, only for the row's own key), version
// badges, size and time columns, the state icons and their widths, the infected look, the
// operation buttons of an active row and the rename start.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/session/UserContext.h"
#include "common/session/UserInfoMgr.h"
#include "metastore/ThumbMgr.h"
#include "metastore/tests/ThumbTestSupport.h"
#include "platform/text/Text.h"
#include "tools/testcloud/fixture/TestCloud.h"
#include "zivra/controls/SkinConfMgr.h"
#include "zivra/controls/tests/MyFilesRowsSupport.h"
#include "zivra/testkit/HostFrame.h"
#include "zivra/testkit/SignedInWindowTest.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/TextUtility.h"
#include "zivra/ui_kit/TimeValue.h"

namespace {

using namespace DuiLib;
using myfilestest::record;
using Vessa::CMyFileElementUI;
using Vessa::MyFilesListContainerElement;
using Vessa::MyFilesTileLayoutListContainerElement;

// The user id the thumbnail keys begin with: the small form of item 41 has the key "1001_41_0".
// Some tests write such keys out as literals, so a change here must reach those too.
constexpr int64_t kAlice = 1001;
// Compared as plain text with what the badge reports, so spaces, quotes and the source rectangle
// must match the string set by the row character for character.
const wchar_t kActiveVersionImage[] = L"file='..\\Image\\ic_popup_view_version - small.png' source='0,26,26,42'";

// Holds one window with a list and a signed-in cloud user. The helpers build a row from an item
// skin, hang it in the list, give it its record and fill it; the tests then read the row's
// controls back by their skin names.
class MyFilesRowsTest : public zivratest::SignedInWindowTest {
protected:
    void SetUp() override {
        SignedInWindowTest::SetUp();
        // A fatal assertion in the base SetUp leaves only that function. Without this check the
        // window would be built on a session that did not come up.
        if (HasFatalFailure()) return;
        host_ = std::make_unique<zivratest::HostFrame>(myfilestest::pageSkin());
        ASSERT_TRUE(host_->open());
        // GetInterface hands back an untyped pointer, so the name asked for must be that of the
        // class cast to. "files" is the name the list has in pageSkin.
        list_ = static_cast<CListUI*>(host_->find(L"files")->GetInterface(L"List"));
        ASSERT_NE(list_, nullptr);
        token_ = cloud().signIn("alice", "alice-pass");
        ASSERT_FALSE(token_.empty());
        // Request counts start from here, without the sign-in just made, so a test can expect
        // exact numbers such as 0 or 1.
        cloud().clearJournal();
    }
    void TearDown() override {
        // The window and the rows in its list go while the session still stands. Left to the
        // fixture's destructor, they would outlive the base TearDown. list_ points into the window
        // and is not valid after this.
        host_.reset();
        SignedInWindowTest::TearDown();
    }

    // Builds the row, puts it in the list and only then gives it its record; filling is left to
    // the caller. The list owns the row from Add on, so the returned pointer is borrowed and must
    // not be deleted. It is null when the skin yields no row of the wanted class.
    template <typename Row = MyFilesListContainerElement>
    Row* addRow(const wchar_t* skin, const FILE_DIR_INFO& info, UserContext* owner) {
        Row* row = myfilestest::buildRow<Row>(host_->manager(), skin);
        // A function that returns a value cannot use ASSERT, so the failure is recorded here and
        // the null goes back to the caller, which has to test it before use.
        EXPECT_NE(row, nullptr) << "the skin " << zplat::wideToUtf8(skin) << " was not built";
        if (row == nullptr) return nullptr;
        list_->Add(row);
        row->setFileNode(info, owner);
        return row;
    }
    MyFilesListContainerElement* listRow(const FILE_DIR_INFO& info, bool showLink = true) {
        auto* row = addRow(L"myFileListItem.xml", info, userContext());
        if (row) row->fillListItem(showLink);
        return row;
    }
    // The same record in the search skin, filled by the search routine, which also takes the path
    // text to display. Tests that call both this and listRow compare the two forms of one file.
    MyFilesListContainerElement* searchRow(const FILE_DIR_INFO& info, const std::wstring& path, bool showLink = true) {
        auto* row = addRow(L"tmyFileSearchListItem.xml", info, userContext());
        if (row) row->fillSearchItem(path, showLink);
        return row;
    }
    MyFilesTileLayoutListContainerElement* tile(const FILE_DIR_INFO& info) {
        auto* row = addRow<MyFilesTileLayoutListContainerElement>(L"myFileTileLayoutListItem.xml", info, userContext());
        if (row) row->fillNameArea();
        return row;
    }
    // Null when the row's skin has no control of that name. Some tests rely on that, while most
    // helpers and checks dereference the result directly and so need a skin that has the control.
    static CControlUI* sub(CContainerUI* row, const wchar_t* name) { return row->FindSubControl(name); }
    static std::wstring normalImage(CContainerUI* row) {
        auto* icon = static_cast<CButtonUI*>(sub(row, L"myFile_icon")->GetInterface(L"Button"));
        return icon->GetNormalImage();
    }
    // A missing control counts as not shown. IsVisible also takes the parents into account: a
    // control inside a hidden box reads as hidden even if its own flag is on.
    static bool shown(CContainerUI* row, const wchar_t* name) {
        CControlUI* c = sub(row, name);
        return c != nullptr && c->IsVisible();
    }
    // Which of open, share and link show, and whether each takes clicks ("S" shown as a state
    // icon, "B" shown as a button, "-" hidden), in that order.
    static std::string icons(CContainerUI* row) {
        std::string s;
        for (const wchar_t* name : {L"myFile_isOpen", L"myFile_isShare", L"myFile_isShareLink"}) {
            CControlUI* c = sub(row, name);
            // Hidden is tested first, so an enabled but hidden control still gives "-". A hidden
            // open icon, an enabled share and a disabled link read "-BS". The three controls must
            // exist in the skin; there is no null check here.
            s += !c->IsVisible() ? '-' : c->IsEnabled() ? 'B' : 'S';
        }
        return s;
    }
    // Puts the file in the user's root (parent 0) and returns the id the server gave it. An id of
    // 0 means it was not stored; the test is marked failed but runs on.
    int64_t put(const std::string& name, const std::string& content) {
        const int64_t id = thumbtest::putFile(cloud(), token_, kAlice, 0, name, content);
        EXPECT_NE(id, 0) << name;
        return id;
    }
    // The slash before the id keeps similar ids apart: "/12/thumbUrl" does not match a request for
    // "/112/thumbUrl".
    int thumbRequests(int64_t node) { return cloud().countRequests("/" + std::to_string(node) + "/thumbUrl"); }
    // The expected icon is looked up in the shipped table with the same four fields of the record,
    // so changing a picture in the table does not break the tests. Id, size and versions play no
    // part.
    std::wstring smallIcon(const FILE_DIR_INFO& i) {
        return Vessa::SkinConfMgr::getInstance()->getSmallIconByNode(i.type, i.name, i.flags, i.extraType);
    }
    std::wstring largeIcon(const FILE_DIR_INFO& i) {
        return Vessa::SkinConfMgr::getInstance()->getLargeIconByNode(i.type, i.name, i.flags, i.extraType);
    }
    std::wstring virusText() { return Vessa::processLanguage().getCommonText(L"virusFiles_tooltip_text"); }

    std::unique_ptr<zivratest::HostFrame> host_;
    CListUI* list_ = nullptr;
    std::string token_;  // alice's own, for the files a test puts on the cloud
};

TEST_F(MyFilesRowsTest, TypeTextsByName) {
    // The type is decided before the name: a folder called "Projects.docx" is still a folder. An
    // empty extension, as in "trailing.", and one the table does not know, as in "data.qqq", both
    // end as "unknown".
    struct Case {
        FILE_DIR_INFO info;
        const wchar_t* typeText;
    } cases[] = {
        {record(1, L"Projects", FILE_TYPE_DIR), L"folder"},
        {record(2, L"Projects.docx", FILE_TYPE_DIR), L"folder"},
        {record(3, L"report.docx"), L"docx"},
        {record(4, L"HOLIDAY.JPG"), L"JPG"},  // known in lower case: kept as written
        {record(5, L"README"), L"unknown"},
        {record(6, L"trailing."), L"unknown"},
        {record(7, L"data.qqq"), L"unknown"},
    };
    for (const Case& c : cases) {
        // No fill is done here: the type text and the node must be ready as soon as setFileNode
        // has run.
        auto* row = addRow(L"myFileListItem.xml", c.info, userContext());
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->getTypeText(), c.typeText) << zplat::wideToUtf8(c.info.name);
        EXPECT_EQ(row->getFileNode().fileInfo.id, c.info.id);
        EXPECT_EQ(row->getFileNode().userContext, userContext());
    }
    // A file without extension gets the table's default icon.
    auto* plain = listRow(record(8, L"README"));
    // The expected icon is taken with a different name on purpose: "x.qqq" has an extension the
    // table lacks, so both lookups must fall back to the same default.
    EXPECT_EQ(normalImage(plain), smallIcon(record(8, L"x.qqq")));
}

TEST_F(MyFilesRowsTest, ListRowColumns) {
    const FILE_DIR_INFO folder = record(11, L"Projects", FILE_TYPE_DIR, 0);
    const FILE_DIR_INFO file = record(12, L"budget.xlsx", FILE_TYPE_FILE, 1536000, 0, 3);
    // f is the row of the folder and d the row of the file. The folder has no size to show and
    // gets a dash, the file has three versions and gets a badge.
    auto* f = listRow(folder);
    auto* d = listRow(file);
    ASSERT_TRUE(f && d);

    EXPECT_EQ(sub(f, L"myFile_size")->GetText().str(), L"-");
    EXPECT_EQ(sub(f, L"myFile_size")->GetFont(), 12);
    EXPECT_EQ(sub(d, L"myFile_size")->GetText().str(), Vessa::formatFileSize(1536000));
    // Beside the readable text the column keeps the raw value in its user data: bytes here, the
    // FILETIME below. For id 12 that is 133570000000000000 + 12 * 10000000 = 133570000120000000,
    // twelve seconds past the base time.
    EXPECT_EQ(sub(d, L"myFile_size")->GetUserData().str(), L"1536000");
    const int language = Vessa::processLanguage().languageId;
    EXPECT_EQ(sub(d, L"myFile_ctime")->GetText().str(), Vessa::formatTimeText(1, file.modifiedAt, language));
    EXPECT_FALSE(sub(d, L"myFile_ctime")->GetText().IsEmpty());
    EXPECT_EQ(sub(d, L"myFile_ctime")->GetUserData().str(), std::to_wstring(file.modifiedAt));

    // Icons from the table, the icon's tag the row.
    EXPECT_EQ(normalImage(f), smallIcon(folder));
    EXPECT_EQ(normalImage(d), smallIcon(file));
    // The tag holds the row's address as a number, so the row can be found from its icon control
    // alone.
    EXPECT_EQ(sub(d, L"myFile_icon")->GetTag(), reinterpret_cast<UINT_PTR>(d));
    EXPECT_FALSE(d->isThumbnailPending());

    // The version badge for more than one version only.
    EXPECT_TRUE(shown(d, L"myFile_version"));
    EXPECT_EQ(sub(d, L"myFile_version")->GetText().str(), L"V3");
    EXPECT_FALSE(shown(f, L"myFile_version"));
    auto* once = listRow(record(13, L"notes.txt", FILE_TYPE_FILE, 10, 0, 1));
    EXPECT_FALSE(shown(once, L"myFile_version"));
    EXPECT_TRUE(sub(once, L"myFile_version")->GetText().IsEmpty());

    // The name: text and tooltip, the parent's tooltip with a line feed.
    CControlUI* name = sub(d, L"myFile_listName");
    EXPECT_EQ(name->GetText().str(), L"budget.xlsx");
    EXPECT_EQ(name->GetToolTip().str(), L"budget.xlsx");
    EXPECT_TRUE(name->IsEnabled());
    // The line feed separates the name from the virus text, which is empty for a healthy file. An
    // infected one has the text after it.
    EXPECT_EQ(name->GetParent()->GetToolTip().str(), L"budget.xlsx\n");
    EXPECT_EQ(static_cast<CRichEditUI*>(name->GetInterface(L"RichEdit"))->GetTextColor(), 0xFF333333u);
    // Nothing was asked of the thumbnail cache for these.
    EXPECT_EQ(cloud().countRequests("/thumbUrl"), 0);
}

TEST_F(MyFilesRowsTest, StateIconsAndWidthsOfListAndSearchRows) {
    constexpr int kShare = FILE_DIR_INFO::FLAG_SHARE, kLinks = FILE_DIR_INFO::FLAG_SHARELINK;
    // The width follows the record's flags and the visible icons follow showLink as well. For
    // "links only, links hidden" the list box is first given 24 for its one flag, then the link
    // icon is hidden, and with no icon left the box is hidden too.
    struct Case {
        const char* what;
        int flags;
        bool showLink;
        const char* listIcons;  // open, share, link
        int listWidth;          // -1: the skin's
        bool listBox;
        const char* searchIcons;
        int searchWidth;
        bool searchBox;
    } cases[] = {
        {"shared with links", kShare | kLinks, true, "-SS", 66, true, "-SS", 72, true},
        {"shared", kShare, true, "-S-", 24, true, "-S-", 51, true},
        {"links", kLinks, true, "--S", 24, true, "--S", 51, true},
        {"neither", 0, true, "---", -1, false, "---", 30, false},
        // A page that hides links shows only the share icon; the width stays as computed with both.
        {"shared with links, links hidden", kShare | kLinks, false, "-S-", 66, true, "-S-", 72, true},
        {"links only, links hidden", kLinks, false, "---", 24, false, "---", 51, false},
    };
    // This row is not added to the list, so the unique_ptr owns it. It gives the width written in
    // the skin, which a fill may overwrite, for the case marked -1.
    std::unique_ptr<MyFilesListContainerElement> unfilled(
        myfilestest::buildRow<MyFilesListContainerElement>(host_->manager(), L"myFileListItem.xml"));
    ASSERT_NE(unfilled, nullptr);
    const int skinWidth = unfilled->FindSubControl(L"myFile_listOperation")->GetFixedWidth();
    int id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One record feeds both rows, so differing results come from the list and search forms:
        // two flags give 66 in one and 72 in the other, one flag 24 and 51. An archive is used,
        // for which no open icon is expected.
        const FILE_DIR_INFO info = record(++id, L"plan.zip", FILE_TYPE_FILE, 5, c.flags);
        auto* row = listRow(info, c.showLink);
        auto* found = searchRow(info, L"My Files\\Plans", c.showLink);
        ASSERT_TRUE(row && found);
        EXPECT_EQ(icons(row), c.listIcons);
        EXPECT_EQ(sub(row, L"myFile_listOperation")->GetFixedWidth(), c.listWidth < 0 ? skinWidth : c.listWidth);
        EXPECT_EQ(shown(row, L"myFile_listOperation"), c.listBox);
        EXPECT_FALSE(shown(row, L"myFile_isOpen_control"));
        EXPECT_EQ(icons(found), c.searchIcons);
        EXPECT_EQ(sub(found, L"myFile_listOperation")->GetFixedWidth(), c.searchWidth);
        EXPECT_EQ(shown(found, L"myFile_listOperation"), c.searchBox);
        // The search row shows the open icon's companion; inside the box it is seen while the box is.
        EXPECT_EQ(shown(found, L"myFile_isOpen_control"), c.searchBox);
        // The casts to the common base are needed because a braced list in a range loop must have
        // elements of one type.
        for (CContainerUI* r : {static_cast<CContainerUI*>(row), static_cast<CContainerUI*>(found)}) {
            EXPECT_FALSE(shown(r, L"myFile_isShare_control"));
            EXPECT_FALSE(shown(r, L"myFile_isShareLink_control"));
        }
    }
}

TEST_F(MyFilesRowsTest, SearchRowPathAndName) {
    auto* row = searchRow(record(21, L"minutes.docx", FILE_TYPE_FILE, 2048), L"My Files\\Team\\2024");
    ASSERT_NE(row, nullptr);
    CControlUI* path = sub(row, L"myFile_path");
    EXPECT_EQ(path->GetText().str(), L"My Files\\Team\\2024");
    EXPECT_EQ(path->GetToolTip().str(), L"My Files\\Team\\2024");
    EXPECT_EQ(path->GetFont(), 12);
    EXPECT_EQ(path->GetTag(), reinterpret_cast<UINT_PTR>(row));
    CControlUI* name = sub(row, L"myFile_listName");
    // A search result shows its name in another colour than the 0xFF333333 of a list row. The
    // control is the same kind of rich edit.
    EXPECT_EQ(static_cast<CRichEditUI*>(name->GetInterface(L"RichEdit"))->GetTextColor(), 0xFF008BE8u);
    // The edit takes the name back from its tooltip when renaming starts: the bare name.
    EXPECT_EQ(name->GetToolTip().str(), L"minutes.docx");
    EXPECT_EQ(name->GetParent()->GetToolTip().str(), L"minutes.docx\n");
    // The search skin has a path column and no size column, so the fill must cope with the missing
    // control.
    EXPECT_EQ(sub(row, L"myFile_size"), nullptr);
    // Renamed from the search results: the edit holds the name alone, its stem selected.
    pump();
    ASSERT_NE(row->beginRename(), 0);
    pump();
    EXPECT_EQ(name->GetText().str(), L"minutes.docx");
    // Typing replaces the selection: "minutes" gives way to "agenda" and ".docx" stays, because
    // only the stem was selected.
    type(L"agenda");
    EXPECT_EQ(name->GetText().str(), L"agenda.docx");
}

TEST_F(MyFilesRowsTest, InfectedFilesInEveryForm) {
    ASSERT_FALSE(virusText().empty()) << "the shipped texts hold the virus tooltip";
    // Both status values must give the same infected look. The record also carries both flags and
    // two versions, so the hidden icons show that the infected state outranks sharing.
    for (int status : {5, 6}) {
        SCOPED_TRACE(status);
        const FILE_DIR_INFO info = record(30 + status, L"setup.exe", FILE_TYPE_FILE, 9000,
                                          FILE_DIR_INFO::FLAG_SHARE | FILE_DIR_INFO::FLAG_SHARELINK, 2, status);
        auto* row = listRow(info);
        auto* found = searchRow(info, L"My Files");
        ASSERT_TRUE(row && found);
        // Both forms are driven through their common base, which provides the switch between
        // buttons and state icons.
        for (CMyFileElementUI* r : {static_cast<CMyFileElementUI*>(row), static_cast<CMyFileElementUI*>(found)}) {
            CControlUI* name = sub(r, L"myFile_listName");
            EXPECT_FALSE(name->IsEnabled());
            EXPECT_EQ(static_cast<CRichEditUI*>(name->GetInterface(L"RichEdit"))->GetTextColor(), 0xFFFF0000u);
            EXPECT_EQ(name->GetParent()->GetToolTip().str(), L"setup.exe\n" + virusText());
            EXPECT_EQ(icons(r), "---");
            EXPECT_FALSE(shown(r, L"myFile_listOperation"));
            for (const wchar_t* companion : {L"myFile_isOpen_control", L"myFile_isShare_control", L"myFile_isShareLink_control"})
                EXPECT_FALSE(shown(r, companion));
            // Active or not, no buttons.
            r->showOperations();
            EXPECT_EQ(icons(r), "---");
            r->showStateIcons();
            EXPECT_EQ(icons(r), "---");
            EXPECT_FALSE(shown(r, L"myFile_listOperation"));
        }
        // In the search form the edit's own tooltip carries the virus text as well; in the list
        // form it stays the bare name and only the parent's tooltip has the warning.
        EXPECT_EQ(sub(found, L"myFile_listName")->GetToolTip().str(), L"setup.exe\n" + virusText());
        EXPECT_EQ(sub(row, L"myFile_listName")->GetToolTip().str(), L"setup.exe");
    }
}

TEST_F(MyFilesRowsTest, ActiveAndInactiveRows) {
    constexpr int kShare = FILE_DIR_INFO::FLAG_SHARE, kLinks = FILE_DIR_INFO::FLAG_SHARELINK;
    // After the row becomes inactive the width again depends on the flags: 9 with none, 30 with
    // one, 51 with both, so 21 more for each. These are not the 24 and 66 of a freshly filled list
    // row. The pdf gets 30 for its link flag although its box ends hidden.
    struct Case {
        const char* what;
        const wchar_t* name;
        int flags;
        const wchar_t* extraType;
        bool showLink;
        const char* active;    // open, share, link while active
        const char* inactive;  // and after
        int inactiveWidth;
        bool inactiveBox;
    } cases[] = {
        {"a document opens online", L"a.docx", 0, L"", true, "BBB", "---", 9, false},
        {"an archive does not", L"a.zip", kShare | kLinks, L"", true, "-BB", "-SS", 51, true},
        {"a page without links", L"a.pdf", kLinks, L"", false, "BB-", "---", 30, false},
        {"a shared folder", L"Docs", kShare, L"", true, "-BB", "-S-", 30, true},
        // A shared disk keeps its share button when the row becomes inactive.
        {"a shared disk", L"D:", kShare, L"disk", true, "-BB", "-B-", 30, true},
    };
    int id = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The record type comes from the name: a dot makes it a file, no dot a folder, so "Docs"
        // and "D:" are folders. A new case for a folder with a dot in its name would need its own
        // type field.
        const int32_t type = std::wstring(c.name).find(L'.') == std::wstring::npos ? FILE_TYPE_DIR : FILE_TYPE_FILE;
        auto* row = listRow(record(++id, c.name, type, 5, c.flags, 4, 0, c.extraType), c.showLink);
        ASSERT_NE(row, nullptr);
        EXPECT_FALSE(row->IsMouseChildEnabled());
        // Making the row active also lets the mouse reach its children; until then the row itself
        // takes the clicks and the buttons could not be pressed.
        row->showOperations();
        EXPECT_TRUE(row->IsMouseChildEnabled());
        EXPECT_EQ(icons(row), c.active);
        // The active width is the same whichever buttons show: "BBB", "-BB" and "BB-" all have 69.
        EXPECT_EQ(sub(row, L"myFile_listOperation")->GetFixedWidth(), 69);
        EXPECT_TRUE(shown(row, L"myFile_listOperation"));
        for (const wchar_t* companion : {L"myFile_isOpen_control", L"myFile_isShare_control", L"myFile_isShareLink_control"})
            EXPECT_FALSE(shown(row, companion));
        auto* version = static_cast<CButtonUI*>(sub(row, L"myFile_version")->GetInterface(L"Button"));
        EXPECT_EQ(version->GetTextColor(), 0xFFFFFFFFu);
        EXPECT_EQ(std::wstring(version->GetBkImage()), kActiveVersionImage);
        // A button paints its state images over its background, so the normal and pushed images
        // must be empty for the active badge to be seen.
        EXPECT_TRUE(std::wstring(version->GetNormalImage()).empty());
        EXPECT_TRUE(std::wstring(version->GetPushedImage()).empty());

        row->showStateIcons();
        EXPECT_EQ(icons(row), c.inactive);
        EXPECT_EQ(sub(row, L"myFile_listOperation")->GetFixedWidth(), c.inactiveWidth);
        EXPECT_EQ(shown(row, L"myFile_listOperation"), c.inactiveBox);
        // The badge is not turned back: it keeps the active background after the row has become
        // inactive.
        EXPECT_EQ(std::wstring(version->GetBkImage()), kActiveVersionImage);
    }
}

TEST_F(MyFilesRowsTest, MissingControlsAreSkipped) {
    // A row skin without the operation box: the fill ends before the state icons.
    writeFile(skinFolder() + "/bareItem.xml",
              "<MyFilesListContainerElement height=\"40\"><HorizontalLayout>"
              "<MyFilesRichEditUI name=\"myFile_listName\"/><Label name=\"myFile_size\" width=\"80\"/>"
              "<Button name=\"myFile_version\" width=\"26\"/></HorizontalLayout></MyFilesListContainerElement>");
    auto* bare = addRow(L"bareItem.xml", record(41, L"a.txt", FILE_TYPE_FILE, 1, FILE_DIR_INFO::FLAG_SHARE, 2), userContext());
    ASSERT_NE(bare, nullptr);
    bare->fillListItem(true);
    // The badge and the size are filled before the fill reaches the missing box, so both must be
    // right despite its early end.
    EXPECT_EQ(sub(bare, L"myFile_version")->GetText().str(), L"V2");
    EXPECT_EQ(sub(bare, L"myFile_size")->GetText().str(), Vessa::formatFileSize(1));
    EXPECT_EQ(bare->setListIcon("1001_41_0"), false) << "no icon control";
    bare->showOperations();
    EXPECT_TRUE(bare->IsMouseChildEnabled());
    auto* version = static_cast<CButtonUI*>(sub(bare, L"myFile_version")->GetInterface(L"Button"));
    EXPECT_EQ(std::wstring(version->GetBkImage()), kActiveVersionImage) << "restyled without an operation box";
    // The result tells whether an edit was found: 1 here, where the skin has one, and 0 for the
    // skin without an edit in the rename test.
    EXPECT_EQ(bare->beginRename(), 1) << "the rich edit is there";

    // A row whose box lacks the sync icon: no widths, but the link, infected and empty-box rules.
    std::string skin = skinText("myFileListItem.xml");
    const std::string sync = "name=\"myFile_isSync\"";
    // Checked before the replacement, since std::string::replace throws when the position is npos.
    // Renaming the control rather than cutting it out leaves the rest of the markup well formed.
    ASSERT_NE(skin.find(sync), std::string::npos);
    skin.replace(skin.find(sync), sync.size(), "name=\"other\"");
    writeFile(skinFolder() + "/noSync.xml", skin);
    auto* partial = addRow(L"noSync.xml", record(42, L"a.txt", FILE_TYPE_FILE, 1, FILE_DIR_INFO::FLAG_SHARELINK), userContext());
    ASSERT_NE(partial, nullptr);
    const int skinWidth = sub(partial, L"myFile_listOperation")->GetFixedWidth();
    partial->fillListItem(false);
    EXPECT_EQ(sub(partial, L"myFile_listOperation")->GetFixedWidth(), skinWidth);
    // The link flag is set but the page hides links, so the one icon the record could show goes
    // and the box goes with it. The width stays the skin's.
    EXPECT_EQ(icons(partial), "---");
    EXPECT_FALSE(shown(partial, L"myFile_listOperation"));
    partial->showOperations();
    EXPECT_EQ(icons(partial), "---") << "the buttons need all their controls";
}

TEST_F(MyFilesRowsTest, ThumbnailsAreAskedOnceAndSetForTheirOwnKey) {
    const int64_t photo = put("photo.png", thumbtest::png(72, 48, "row"));
    const int64_t other = put("other.png", thumbtest::png(60, 40, "other"));
    // The record spells the extension in capitals while the file on the cloud has it in lower
    // case. The id ties them together, and "PNG" must still be taken for a picture.
    const FILE_DIR_INFO info = record(photo, L"photo.PNG", FILE_TYPE_FILE, 100);
    auto* row = listRow(info);
    ASSERT_NE(row, nullptr);
    // Not cached yet: the file-type icon stands in and the row waits.
    EXPECT_TRUE(row->isThumbnailPending());
    EXPECT_EQ(normalImage(row), smallIcon(info));
    ThumbMgr* thumbs = ThumbMgr::getInstance();
    ASSERT_NE(thumbs, nullptr);
    // The key is user id, item id and form joined by underscores; form 0 is the small one of the
    // lists, 1 the large one of the tiles.
    const std::string key = std::to_string(kAlice) + "_" + std::to_string(photo) + "_0";
    // Arrival in the cache does not touch the row by itself. It goes on waiting until setListIcon
    // is called with its key, as the refused keys below show.
    ASSERT_TRUE(waitFor([&] { return !thumbs->getShowPath(key).empty(); }, 30000)) << "never fetched";
    EXPECT_EQ(thumbRequests(photo), 1);

    // Another user's key, another item's, the large form's: nothing changes.
    for (const std::string& wrong : {std::to_string(kAlice + 1) + "_" + std::to_string(photo) + "_0",
                                     std::to_string(kAlice) + "_" + std::to_string(other) + "_0",
                                     std::to_string(kAlice) + "_" + std::to_string(photo) + "_1"}) {
        EXPECT_FALSE(row->setListIcon(wrong)) << wrong;
        EXPECT_TRUE(row->isThumbnailPending());
    }
    EXPECT_FALSE(row->setNameIcon(key)) << "a list row has no tile icon";
    // Success ends the waiting, and a row that no longer waits refuses the same key afterwards.
    ASSERT_TRUE(row->setListIcon(key));
    EXPECT_FALSE(row->isThumbnailPending());
    EXPECT_EQ(zplat::wideToUtf8(normalImage(row)), thumbs->getShowPath(key));
    EXPECT_EQ(sub(row, L"myFile_icon")->GetTag(), reinterpret_cast<UINT_PTR>(row));
    // A late second report changes nothing.
    EXPECT_FALSE(row->setListIcon(key));

    // Filled again now that it is cached: the thumbnail at once, nothing fetched again.
    auto* again = listRow(info);
    EXPECT_FALSE(again->isThumbnailPending());
    EXPECT_EQ(zplat::wideToUtf8(normalImage(again)), thumbs->getShowPath(key));
    EXPECT_EQ(thumbRequests(photo), 1);

    // A folder named like a picture and a file that is no picture never ask.
    listRow(record(photo + 1000, L"album.png", FILE_TYPE_DIR));
    listRow(record(photo + 1001, L"notes.txt"));
    EXPECT_EQ(thumbRequests(photo + 1000) + thumbRequests(photo + 1001), 0);
}

TEST_F(MyFilesRowsTest, TilesShowTheLargeFormAndTheirThumbnail) {
    const int64_t photo = put("tile.jpg", thumbtest::jpeg(90, 60));
    // The carriage return in the name separates two rules: the name control keeps it in text and
    // tooltip, while the tile's own tooltip has a space in its place.
    const FILE_DIR_INFO info = record(photo, L"tile\rname.jpg", FILE_TYPE_FILE, 100);
    auto* t = tile(info);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->isThumbnailPending());
    EXPECT_EQ(std::wstring(sub(t, L"myFile_nameIcon")->GetBkImage()), largeIcon(info));
    EXPECT_EQ(sub(t, L"myFile_name")->GetText().str(), L"tile\rname.jpg");
    EXPECT_EQ(sub(t, L"myFile_name")->GetToolTip().str(), L"tile\rname.jpg");
    EXPECT_EQ(t->GetToolTip().str(), L"tile name.jpg");
    ThumbMgr* thumbs = ThumbMgr::getInstance();
    const std::string key = std::to_string(kAlice) + "_" + std::to_string(photo) + "_1";
    ASSERT_TRUE(waitFor([&] { return !thumbs->getShowPath(key).empty(); }, 30000));
    EXPECT_FALSE(t->setListIcon(key)) << "a tile has no list icon";
    // The small form's key for the same picture must not fill a tile, even though user and item
    // match.
    EXPECT_FALSE(t->setNameIcon(std::to_string(kAlice) + "_" + std::to_string(photo) + "_0"));
    ASSERT_TRUE(t->setNameIcon(key));
    EXPECT_EQ(zplat::wideToUtf8(sub(t, L"myFile_nameIcon")->GetBkImage()), thumbs->getShowPath(key));
    EXPECT_FALSE(t->isThumbnailPending());
    // A folder tile: the large folder icon; a backup folder its own.
    auto* folder = tile(record(51, L"Backups", FILE_TYPE_DIR, 0, 0, 1, 0, L"batch"));
    EXPECT_EQ(std::wstring(sub(folder, L"myFile_nameIcon")->GetBkImage()),
              largeIcon(record(51, L"Backups", FILE_TYPE_DIR, 0, 0, 1, 0, L"batch")));
    EXPECT_FALSE(folder->isThumbnailPending());
}

TEST_F(MyFilesRowsTest, RowsWithoutAContextShowTheirIcon) {
    // Without a user context there is no user id to make a key from. The picture therefore keeps
    // its file-type icon, does not wait, and refuses even a key with its own item id.
    auto* row = addRow(L"myFileListItem.xml", record(61, L"photo.png"), nullptr);
    ASSERT_NE(row, nullptr);
    row->fillListItem(true);
    EXPECT_FALSE(row->isThumbnailPending());
    EXPECT_EQ(normalImage(row), smallIcon(record(61, L"photo.png")));
    EXPECT_FALSE(row->setListIcon("1001_61_0"));
}

TEST_F(MyFilesRowsTest, RenameStartsOnTheRowsEdit) {
    auto* first = listRow(record(71, L"first.txt"));
    auto* second = listRow(record(72, L"quarterly report.docx"));
    ASSERT_TRUE(first && second);
    pump();
    // The second row is renamed so that the checks on selection and focus cannot pass just because
    // the first row happened to be selected.
    EXPECT_NE(second->beginRename(), 0);
    EXPECT_EQ(list_->GetCurSel(), second->GetIndex());
    EXPECT_TRUE(second->IsSelected());
    // The cast succeeds only if the skin's edit was made as the program's own class by the row
    // factory; a plain rich edit would fail here.
    auto* edit = dynamic_cast<Vessa::CRenameRichEditUI*>(sub(second, L"myFile_listName"));
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->IsFocused());
    EXPECT_TRUE(edit->IsMouseEnabled());
    EXPECT_TRUE(second->IsMouseChildEnabled());
    EXPECT_EQ(edit->getTabTarget(), second);
    // The edit shows the full name with its stem selected; typing replaces the stem.
    pump();
    // The stem "quarterly report" is selected as a whole, space included, and is replaced by
    // "annual".
    type(L"annual");
    EXPECT_EQ(edit->GetText().str(), L"annual.docx");

    // A row without a rich edit is only selected: its children still do not take the mouse.
    writeFile(skinFolder() + "/noEdit.xml",
              "<MyFilesListContainerElement height=\"40\" mousechild=\"false\"><Label name=\"myFile_name\"/>"
              "</MyFilesListContainerElement>");
    auto* plain = addRow(L"noEdit.xml", record(73, L"x.txt"), userContext());
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->beginRename(), 0);
    EXPECT_EQ(list_->GetCurSel(), plain->GetIndex());
    EXPECT_FALSE(plain->IsMouseChildEnabled());
}

// The language's texts in the rows.
class MyFilesRowsLanguageTest : public MyFilesRowsTest, public ::testing::WithParamInterface<int> {
protected:
    // Each instance runs the whole fixture in the language of its parameter, so the rows are
    // filled with that language's texts.
    int uiLanguage() const override { return GetParam(); }
};

TEST_P(MyFilesRowsLanguageTest, VirusTooltipAndTimeInTheLanguage) {
    // The texts are written out here instead of taken from virusText(), so a wrong or swapped
    // entry in the language files is noticed.
    const std::wstring expected = GetParam() == zivratest::kChinese
                                      ? L"该文件含有病毒，无法打开或下载"
                                      : L"This file contains a virus and cannot be opened or downloaded";
    auto* row = listRow(record(81, L"bad.exe", FILE_TYPE_FILE, 1, 0, 1, 5));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(sub(row, L"myFile_listName")->GetParent()->GetToolTip().str(), L"bad.exe\n" + expected);
    const std::wstring time = sub(row, L"myFile_ctime")->GetText().str();
    // "2024-..." for Chinese, "../../2024 ..." otherwise.
    EXPECT_EQ(time.rfind(L"2024-", 0) == 0, GetParam() == zivratest::kChinese) << zplat::wideToUtf8(time);
}

// Without this the parameterised test would have no instances. languageName makes the test names
// readable by language.
INSTANTIATE_TEST_SUITE_P(Languages, MyFilesRowsLanguageTest,
                         ::testing::Values(zivratest::kChinese, zivratest::kEnglish), zivratest::languageName);

}  // namespace
