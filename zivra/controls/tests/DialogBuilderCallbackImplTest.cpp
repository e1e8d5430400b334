// The control factory: each of the program's skin class names gives a new control of its class
// (the pairs that share a class included), any other spelling gives none, and a skin naming all
// of them builds into controls that answer as their classes do.
#include <gtest/gtest.h>

#include <cwctype>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "platform/dui/tests/PageTest.h"
#include "platform/text/Text.h"
#include "zivra/controls/ButtonControls.h"
#include "zivra/controls/CCustomListUI.h"
#include "zivra/controls/CEditSelfUI.h"
#include "zivra/controls/CGroupButtonUI.h"
#include "zivra/controls/CTileLayoutListUI.h"
#include "zivra/controls/CUserListControlUI.h"
#include "zivra/controls/CheckBoxes.h"
#include "zivra/controls/ChildLayoutEx.h"
#include "zivra/controls/DialogBuilderCallbackImpl.h"
#include "zivra/controls/DropAreaUI.h"
#include "zivra/controls/InputControls.h"
#include "zivra/controls/MyFilesRows.h"
#include "zivra/controls/PageRows.h"
#include "zivra/controls/TreeNodes.h"
#include "zivra/ui_kit/CCustomComboUI.h"
#include "zivra/ui_kit/CRenameRichEditUI.h"
#include "zivra/ui_kit/CRoundGifUI.h"
#include "zivra/ui_kit/CScaleButtonUI.h"

namespace {

using namespace DuiLib;
using namespace Vessa;

// One expected answer of the factory. The first test passes name to CreateControl and compares the
// exact type. The skin test uses name as an element tag and also checks className and
// interfaceName on the built control.
struct Row {
    const wchar_t* name;
    // std::type_info cannot be copied, so the type is held as std::type_index, which can be stored
    // in a table and compared with ==.
    std::type_index type;
    // What the built control answers: its class name and an interface of its family.
    const wchar_t* className;
    // This need not match className: EditSelf answers the class name "EditUI" but is asked for
    // "Label", and RoundGif answers "CRoundGifUI" but is asked for "Control".
    const wchar_t* interfaceName;
};

// L## pastes the wide prefix onto the literal, so "TextEx" becomes L"TextEx". The three text
// arguments must therefore be plain string literals, not variables or constants.
#define ROW(name, type, className, interfaceName) \
    { L##name, std::type_index(typeid(type)), L##className, L##interfaceName }

// In the factory's order.
const std::vector<Row>& rows() {
    // Built on the first call and shared by the tests through the returned reference. The position
    // of a row matters: the skin test derives the element's name and user data from it. Two
    // classes appear twice under different names: CMyShareElementUI (MyShareListContainerElement,
    // MyShareElement) and TransTaskListContainerElement (TransTaskListContainerElement,
    // TransTaskCompleteListContainerElement).
    static const std::vector<Row> table = {
        ROW("ChildLayoutEx", ChildLayoutEx, "ChildLayoutUI", "ChildLayout"),
        ROW("MyFilesListContainerElement", MyFilesListContainerElement, "ListContainerElementUI", "ListItem"),
        ROW("MyFilesTileLayoutListContainerElement", MyFilesTileLayoutListContainerElement,
            "ListContainerElementUI", "ListItem"),
        ROW("MyShareListContainerElement", CMyShareElementUI, "ListContainerElementUI", "ListItem"),
        ROW("Share2MeListContainerElement", Share2MeListContainerElement, "ListContainerElementUI",
            "ListItem"),
        ROW("Share2MeTileLayoutListContainerElement", Share2MeTileLayoutListContainerElement,
            "ListContainerElementUI", "ListItem"),
        ROW("MyShareTileLayoutListContainerElement", MyShareTileLayoutListContainerElement,
            "ListContainerElementUI", "ListItem"),
        ROW("TeamSpaceTileLayoutListContainerElement", TeamSpaceTileLayoutListContainerElement,
            "ListContainerElementUI", "ListItem"),
        ROW("TransTaskListContainerElement", TransTaskListContainerElement, "ListContainerElementUI",
            "ListItem"),
        ROW("TransTaskCompleteListContainerElement", TransTaskListContainerElement, "ListContainerElementUI",
            "ListItem"),
        ROW("TileLayoutList", CTileLayoutListUI, "TileLayoutUI", "TileLayout"),
        ROW("CustomList", CCustomListUI, "ListUI", "List"),
        ROW("SearchTxt", CSearchTxtUI, "EditUI", "Edit"),
        ROW("UploadFrameTreeNode", UploadFrameTreeNode, "TreeNodeUI", "TreeNode"),
        ROW("ShareFrameTileLayoutListContainerElement", ShareFrameTileLayoutListContainerElement,
            "ListContainerElementUI", "ListItem"),
        ROW("ShareFrameListContainerElement", ShareFrameListContainerElement, "ListContainerElementUI",
            "ListItem"),
        ROW("MyFilesRichEditUI", CRenameRichEditUI, "RichEditUI", "RichEdit"),
        ROW("ItemCheckBox", CItemCheckBoxUI, "CheckBoxUI", "CheckBox"),
        ROW("SelectallCheckBox", CSelectallCheckBoxUI, "CheckBoxUI", "CheckBox"),
        ROW("MyShareElement", CMyShareElementUI, "ListContainerElementUI", "ListItem"),
        ROW("FileVersionListContainerElement", FileVersionListContainerElement, "ListContainerElementUI",
            "ListItem"),
        ROW("TeamspaceListFileContainerElement", TeamspaceListFileElement, "ListContainerElementUI",
            "ListItem"),
        ROW("TeamspaceMemberElement", TeamspaceMemberElement, "ListContainerElementUI", "ListItem"),
        ROW("UserListContainerElement", UserListContainerElement, "ListContainerElementUI", "ListItem"),
        ROW("TeamSpaceFilesTileLayoutListContainerElement", TeamspaceTileFileElement,
            "ListContainerElementUI", "ListItem"),
        ROW("TeamspaceTopListElement", TeamspaceTopListElement, "ListContainerElementUI", "ListItem"),
        ROW("TeamSpaceManageListContainerElement", TeamSpaceManageListContainerElement,
            "ListContainerElementUI", "ListItem"),
        ROW("TeamSpaceManageTileLayoutListContainerElement", TeamSpaceManageTileLayoutListContainerElement,
            "ListContainerElementUI", "ListItem"),
        ROW("TeamSpaceManageListUserContainerElement", TeamSpaceManageListUserContainerElement,
            "ListContainerElementUI", "ListItem"),
        ROW("MsgFrameListContainerElement", MsgFrameListContainerElement, "ListContainerElementUI",
            "ListItem"),
        ROW("CustomCombo", CCustomComboUI, "ComboUI", "Combo"),
        ROW("ScaleButton", CScaleButtonUI, "ScaleButtonUI", "Button"),
        ROW("LeftOption", CLeftOptionUI, "OptionUI", "Option"),
        ROW("ScaleImgButton", CScaleImgButtonUI, "HorizontalLayoutUI", "HorizontalLayout"),
        ROW("MouseButton", CMouseButtonUI, "ButtonUI", "Button"),
        ROW("UserPhoto", CUserPhotoUI, "ControlUI", "Control"),
        ROW("ScaleIconButton", CScaleIconButtonUI, "ButtonUI", "Button"),
        ROW("RoundGif", CRoundGifUI, "CRoundGifUI", "Control"),
        ROW("GroupButton", CGroupButtonUI, "HorizontalLayoutUI", "HorizontalLayout"),
        ROW("UserListControl", CUserListControlUI, "VerticalLayoutUI", "VerticalLayout"),
        ROW("BackupTreeNode", BackupTreeNode, "TreeNodeUI", "TreeNode"),
        ROW("FavorTreeNode", FavorTreeNode, "TreeNodeUI", "TreeNode"),
        ROW("TransErrorListContainerElement", TransErrorListContainerElement, "ListContainerElementUI",
            "ListItem"),
        ROW("FullBackUpErrorListContainerElement", FullBackUpErrorListContainerElement,
            "ListContainerElementUI", "ListItem"),
        ROW("EditSelf", CEditSelfUI, "EditUI", "Label"),
        ROW("TextEx", CTextExUI, "TextEx", "Text"),
        ROW("TrashListContainerElement", TrashListContainerElement, "ListContainerElementUI", "ListItem"),
        ROW("DropArea", CDropAreaUI, "VerticalLayoutUI", "VerticalLayout"),
    };
    return table;
}

// Test messages go to a narrow stream, which would not print a wide string as text, so names are
// converted before they are streamed.
std::string utf8(const std::wstring& text) { return zplat::wideToUtf8(text); }

// Takes the text by value, so the caller's name stays as it was and can be used for the next
// variant.
std::wstring withCase(std::wstring text, bool upper) {
    for (wchar_t& c : text)
        c = upper ? static_cast<wchar_t>(std::towupper(c)) : static_cast<wchar_t>(std::towlower(c));
    return text;
}

// Changes one letter only, for example "ScaleButton" to "scaleButton", which catches a comparison
// that ignores case at the start. Expects a text that is not empty.
std::wstring withFirstLetterFlipped(std::wstring text) {
    text[0] = std::iswupper(text[0]) ? static_cast<wchar_t>(std::towlower(text[0]))
                                     : static_cast<wchar_t>(std::towupper(text[0]));
    return text;
}

// Goes through the table twice over: each name must give its exact class, and near misses of the
// same name must give null. Names outside the table and null pointers are checked once at the end.
TEST(DialogBuilderCallbackImplTest, EachNameMakesItsClassAndNoOtherSpellingMakesOne) {
    DialogBuilderCallbackImpl* factory = DialogBuilderCallbackImpl::getInstance();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(DialogBuilderCallbackImpl::getInstance(), factory) << "one factory per process";
    // Pins the table's size, so adding or dropping a row without changing this number fails here.
    // The count is of names, not classes, since two classes have two names each.
    EXPECT_EQ(rows().size(), 48u);
    for (const Row& row : rows()) {
        // The test owns what CreateControl returns, and the unique_ptr deletes it at the end of
        // each round.
        std::unique_ptr<CControlUI> made(factory->CreateControl(row.name));
        ASSERT_NE(made, nullptr) << utf8(row.name);
        // typeid of the dereferenced pointer gives the object's real class. Unlike a dynamic_cast,
        // this comparison also fails when the factory makes a class derived from the expected one.
        EXPECT_EQ(std::type_index(typeid(*made)), row.type)
            << utf8(row.name) << " made " << typeid(*made).name();
        // The first control is still alive here. Were it deleted before, the allocator could hand
        // out the same address again and the comparison would prove nothing.
        std::unique_ptr<CControlUI> second(factory->CreateControl(row.name));
        EXPECT_NE(second.get(), made.get()) << utf8(row.name) << ": every call makes a new control";

        const std::wstring name(row.name);
        // For "TextEx" the seven variants are "TEXTEX", "textex", "textEx", "TextEx ", " TextEx",
        // "TextE" and "TextExUI". None may itself be a name in the table, so a new name that is
        // all capitals, all lower case, or another name plus "UI" would fail here.
        for (const std::wstring& other :
             {withCase(name, true), withCase(name, false), withFirstLetterFlipped(name), name + L" ",
              L" " + name, name.substr(0, name.size() - 1), name + L"UI"}) {
            // Held in a unique_ptr so that a control made against expectation is still deleted,
            // and the loop goes on to report the other variants.
            std::unique_ptr<CControlUI> none(factory->CreateControl(other.c_str()));
            EXPECT_EQ(none, nullptr) << "\"" << utf8(other) << "\"";
        }
    }
    // Names of the library's own controls, such as "Button", must give null here as well: the
    // factory answers only for the program's classes.
    for (const wchar_t* unknown : {L"", L"Button", L"TreeNode", L"CommonFileDialogTreeNode", L"NameEdit"}) {
        std::unique_ptr<CControlUI> none(factory->CreateControl(unknown));
        EXPECT_EQ(none, nullptr) << utf8(unknown);
    }
    EXPECT_EQ(factory->CreateControl(nullptr), nullptr);
    // The answer is true both for null and for a pointer that is not a control, here the factory
    // itself.
    EXPECT_TRUE(factory->acceptsControl(nullptr));
    EXPECT_TRUE(factory->acceptsControl(factory));
}

// What a new row or node holds before its page fills it.
TEST(DialogBuilderCallbackImplTest, NewRowsAndNodesHoldTheirInitialData) {
    DialogBuilderCallbackImpl* factory = DialogBuilderCallbackImpl::getInstance();
    // Each result must stay in a named variable while the test reads it: the casts below give
    // plain pointers into an object that the unique_ptr owns.
    auto make = [&](const wchar_t* name) {
        return std::unique_ptr<CControlUI>(factory->CreateControl(name));
    };

    auto upload = make(L"UploadFrameTreeNode");
    // The cast gives null for another class, and the assertion after it ends the test before the
    // pointer is used.
    auto* node = dynamic_cast<UploadFrameTreeNode*>(upload.get());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->fileNode.fileInfo.id, -1);
    EXPECT_EQ(node->fileNode.userContext, nullptr);
    EXPECT_TRUE(node->text.empty());
    EXPECT_EQ(node->value, 0);
    EXPECT_FALSE(node->renameOnClick);
    // The field and IsExpanded() are read separately, so both have to start out collapsed.
    EXPECT_FALSE(node->expanded);
    EXPECT_FALSE(node->IsExpanded());
    EXPECT_TRUE(node->multiSelect);
    EXPECT_EQ(node->GetParentNode(), nullptr);

    auto backup = make(L"BackupTreeNode");
    auto* backupNode = dynamic_cast<BackupTreeNode*>(backup.get());
    ASSERT_NE(backupNode, nullptr);
    // An assertion rather than an expectation, because the next line reads through this pointer.
    ASSERT_NE(backupNode->itemInfo.item, nullptr) << "the node data comes with a new item";
    EXPECT_EQ(backupNode->itemInfo.item->isFile, 1);
    EXPECT_EQ(backupNode->itemInfo.state, 0);
    EXPECT_FALSE(backupNode->itemInfo.flag);
    EXPECT_TRUE(backupNode->itemInfo.localPath.empty());
    EXPECT_FALSE(backupNode->IsExpanded());

    auto favor = make(L"FavorTreeNode");
    EXPECT_FALSE(dynamic_cast<FavorTreeNode*>(favor.get())->childrenLoaded);

    auto failed = make(L"FullBackUpErrorListContainerElement");
    auto* failedRow = dynamic_cast<FullBackUpErrorListContainerElement*>(failed.get());
    EXPECT_EQ(failedRow->localNode.local_id, -1);
    EXPECT_EQ(failedRow->localNode.type, 0);
    EXPECT_TRUE(failedRow->localNode.path.empty());
    EXPECT_EQ(failedRow->remoteId, -1);
    EXPECT_EQ(failedRow->errorCode, 0);

    auto version = make(L"FileVersionListContainerElement");
    auto* versionRow = dynamic_cast<FileVersionListContainerElement*>(version.get());
    EXPECT_EQ(versionRow->versionInfo.id, -1);
    EXPECT_EQ(versionRow->versionInfo.parent, -1);
    // The starting type differs between rows: 1 here, but 0 in the localNode of the failed backup
    // row above.
    EXPECT_EQ(versionRow->versionInfo.type, 1);
    EXPECT_EQ(versionRow->value, 0);

    auto transError = make(L"TransErrorListContainerElement");
    auto* transErrorRow = dynamic_cast<TransErrorListContainerElement*>(transError.get());
    EXPECT_TRUE(transErrorRow->detailNode.source.empty());
    EXPECT_EQ(transErrorRow->detailNode.errorCode, 0);
    EXPECT_EQ(transErrorRow->detailNode.root, nullptr);

    auto share = make(L"MyShareElement");
    EXPECT_EQ(dynamic_cast<CMyShareElementUI*>(share.get())->fileNode.userContext, nullptr);
    // This is the second name of TransTaskListContainerElement, so the status of 1 comes from the
    // class and not from the "Complete" in the name.
    auto task = make(L"TransTaskCompleteListContainerElement");
    EXPECT_EQ(dynamic_cast<TransTaskListContainerElement*>(task.get())->taskNode.status, 1);
    auto share2Me = make(L"Share2MeTileLayoutListContainerElement");
    // The table gives this name the class Share2MeTileLayoutListContainerElement. The cast
    // succeeds only if that object is also a CShare2MeElementUI, whose fields are read below.
    auto* share2MeRow = dynamic_cast<CShare2MeElementUI*>(share2Me.get());
    EXPECT_TRUE(share2MeRow->shareData.ownerName.empty());
    EXPECT_TRUE(share2MeRow->shareData.sharerType.empty());
    EXPECT_TRUE(share2MeRow->shareData.sharerName.empty());
    EXPECT_TRUE(share2MeRow->iconPath.empty());
    auto teamTile = make(L"TeamSpaceTileLayoutListContainerElement");
    EXPECT_EQ(dynamic_cast<TeamSpaceTileLayoutListContainerElement*>(teamTile.get())->value, 0);
    auto teamFile = make(L"TeamspaceListFileContainerElement");
    // As with the shared tile, the fields are reached through CTeamspaceFileElementUI, although
    // the table names TeamspaceListFileElement as the class made.
    EXPECT_TRUE(dynamic_cast<CTeamspaceFileElementUI*>(teamFile.get())->securityLevels.empty());
}

// Adds nothing to the page fixture; it gives the skin tests a suite name of their own, apart from
// the plain tests above that need no window.
class FactorySkinTest : public duitest::PageTest {};

// One skin naming every class: each element becomes its class, named and attributed as the skin
// says, answering the class name and interface of its kind; the sub-layout keeps the factory.
TEST_F(FactorySkinTest, ASkinNamingEveryClassBuildsThem) {
    // The window is tall enough for all elements: 48 rows of height 20 need 960 of the 4000.
    std::wstring xml = L"<Window size=\"600,4000\"><VerticalLayout name=\"all\">";
    // The index ties an element to its row: row 45, TextEx, becomes a TextEx element with name
    // "c45", userdata "u45" and height 20.
    for (size_t i = 0; i < rows().size(); ++i)
        xml += L"<" + std::wstring(rows()[i].name) + L" name=\"c" + std::to_wstring(i) + L"\" userdata=\"u" +
               std::to_wstring(i) + L"\" height=\"20\"/>";
    xml += L"</VerticalLayout></Window>";
    // The hook is set in the callback given to openPage and sends class names to the one factory.
    // The surrounding macro is needed because a fatal failure inside openPage returns only from
    // openPage, not from this test.
    ASSERT_NO_FATAL_FAILURE(openPage(xml, L"all", [](duitest::TestFrame& f) {
        f.createControl = [](LPCTSTR name) {
            return DialogBuilderCallbackImpl::getInstance()->CreateControl(name);
        };
    }));
    auto* all = static_cast<CContainerUI*>(ctl(L"all"));
    ASSERT_NE(all, nullptr);
    // This must hold before the loop below, which pairs children with rows by position. One
    // element left out would shift the later ones and report wrong classes for them.
    ASSERT_EQ(all->GetCount(), static_cast<int>(rows().size())) << "no element was left out as unknown";
    for (size_t i = 0; i < rows().size(); ++i) {
        const Row& row = rows()[i];
        // By place: a composite may give its name to a part of its own.
        CControlUI* built = all->GetItemAt(static_cast<int>(i));
        ASSERT_NE(built, nullptr) << utf8(row.name);
        EXPECT_EQ(std::type_index(typeid(*built)), row.type) << utf8(row.name);
        // Compares the characters, not the pointers. The answer is mostly the library's name for
        // the kind: CCustomListUI answers "ListUI".
        EXPECT_STREQ(built->GetClass(), row.className) << utf8(row.name);
        EXPECT_NE(built->GetInterface(row.interfaceName), nullptr)
            << utf8(row.name) << " answers \"" << utf8(row.interfaceName) << "\"";
        // The skin's attributes reach the control (the image button hands them to its button).
        if (row.type != std::type_index(typeid(CScaleImgButtonUI))) {
            // The expected text is rebuilt from the index, so row 3 must carry "u3"; a control
            // that received its neighbour's attributes would fail.
            EXPECT_STREQ(built->GetUserData().GetData(), (L"u" + std::to_wstring(i)).c_str())
                << utf8(row.name);
        }
    }
}

// The sub-layout the factory makes builds its own skin file with the same factory.
TEST_F(FactorySkinTest, TheSubLayoutBuildsItsFileWithTheFactory) {
    // Both elements inside the file are names from the factory's table, so finding them as their
    // classes shows that the nested build asked the factory too.
    writeFile("skin/part.xml",
              "<VerticalLayout><SearchTxt name=\"search\"/><BackupTreeNode name=\"node\"/></VerticalLayout>");
    ASSERT_NO_FATAL_FAILURE(
        openPage(L"<Window size=\"300,200\"><VerticalLayout><ChildLayoutEx name=\"sub\" "
                 L"xmlfile=\"part.xml\"/></VerticalLayout></Window>",
                 L"sub", [](duitest::TestFrame& f) {
                     // The page itself needs the hook only for ChildLayoutEx; the layout made this
                     // way then loads part.xml.
                     f.createControl = [](LPCTSTR name) {
                         return DialogBuilderCallbackImpl::getInstance()->CreateControl(name);
                     };
                 }));
    // dynamic_cast of null gives null, so one check covers both a control that was not built and
    // one of the wrong class.
    EXPECT_NE(dynamic_cast<CSearchTxtUI*>(ctl(L"search")), nullptr);
    EXPECT_NE(dynamic_cast<BackupTreeNode*>(ctl(L"node")), nullptr);
}

}  // namespace
