// The skin builder: element names, the callback, the order of defaults, attributes, children and
// Add, Window blocks, child layouts, and skins that cannot be built.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dui/tests/DuiTestSupport.h"

namespace {

using namespace DuiLib;
using duitest::SkinFolder;

// Records the callback's questions and makes "Custom" and "Probe" controls.
struct Callback : IDialogBuilderCallback {
    // Each question is kept in order, repeats included, so a test can compare the whole list and
    // notice a name that was asked for once too often.
    std::vector<std::wstring> asked;
    // Borrowed from the test and handed on to each ProbeUI. While it is null, "Probe" is answered
    // with null like any unknown name.
    std::vector<std::wstring>* journal = nullptr;
    CControlUI* CreateControl(LPCTSTR pstrClass) override;
};

// A container that writes down what is done to it, in order.
class ProbeUI : public CContainerUI {
public:
    // The journal is not owned and is written to without a null check, so it has to be valid
    // whenever the builder or the manager calls into this control.
    explicit ProbeUI(std::vector<std::wstring>* journal) : journal_(journal) {}
    LPCTSTR GetClass() const override { return L"ProbeUI"; }
    // The line is written before the base class applies the value, so it carries the name the
    // control had until then. Renaming "dflt" to "outer" therefore reads "dflt attr name=outer",
    // and an unnamed control starts its line with a space.
    void SetAttribute(LPCTSTR name, LPCTSTR value) override {
        journal_->push_back(GetName().str() + L" attr " + name + L"=" + value);
        CContainerUI::SetAttribute(name, value);
    }
    // The child's name is read at the moment of adding. It is the final name only if the child's
    // attributes were applied before, which is what the order test relies on.
    bool Add(CControlUI* c) override {
        journal_->push_back(GetName().str() + L" add " + c->GetName().str());
        return CContainerUI::Add(c);
    }
    // Only the call is recorded; the base class's DoInit is not run.
    void DoInit() override { journal_->push_back(GetName().str() + L" init"); }

private:
    std::vector<std::wstring>* journal_;
};

// The question is noted before it is answered, so refused names appear in the list too. A control
// made here is handed over to the builder's tree, and null makes the builder leave the element
// out.
CControlUI* Callback::CreateControl(LPCTSTR pstrClass) {
    asked.push_back(pstrClass);
    if (std::wstring(pstrClass) == L"Custom") return new CLabelUI();
    if (std::wstring(pstrClass) == L"Probe" && journal) return new ProbeUI(journal);
    return nullptr;
}

class DialogBuilderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The sink captures the fixture, which gtest destroys after each test, so TearDown has to
        // take it out again before "traced" goes away.
        dui::setTraceSink([this](const std::wstring& line) { traced.push_back(line); });
    }
    void TearDown() override { dui::setTraceSink(nullptr); }
    std::vector<std::wstring> traced;
};

TEST_F(DialogBuilderTest, KnownNamesAreBuiltAndOnlyUnknownOnesGoToTheCallback) {
    CPaintManagerUI manager;
    Callback callback;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(L"<VerticalLayout><Button name=\"b\"/><Custom/></VerticalLayout>",
                                      nullptr, &callback, &manager);
    ASSERT_NE(root, nullptr);
    // From here on the test no longer deletes the root. Trees that are never attached to a manager
    // are deleted by the tests that build them.
    manager.AttachDialog(root);
    CControlUI* b = manager.FindControl(L"b");
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->GetClass(), L"ButtonUI");
    // Comparing the whole list also proves that neither VerticalLayout nor Button was asked for.
    EXPECT_EQ(callback.asked, std::vector<std::wstring>{L"Custom"});
    auto* box = static_cast<CContainerUI*>(root->GetInterface(L"Container"));
    // GetInterface returns an untyped pointer, so the cast above is only meaningful if the name
    // matched; a null has to stop the test before GetCount is called.
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetCount(), 2);
    // Custom was answered with a CLabelUI, so the second child reports that class and not the
    // element's name.
    EXPECT_STREQ(box->GetItemAt(1)->GetClass(), L"LabelUI");
    // The skin defines no Font, so this width comes from what the manager measures with when no
    // skin has set one.
    EXPECT_EQ(b->GetTextWidth(L"AAbb", 12), 26);
}

TEST_F(DialogBuilderTest, ClassAndInterfaceNames) {
    CPaintManagerUI manager;
    CDialogBuilder builder;
    // One row per built-in element: the class name is the element name with "UI" added, the
    // interface name is the element name itself.
    struct Case {
        const wchar_t* element;
        const wchar_t* cls;
        const wchar_t* iface;
    } cases[] = {
        {L"Control", L"ControlUI", L"Control"},
        {L"Container", L"ContainerUI", L"Container"},
        {L"VerticalLayout", L"VerticalLayoutUI", L"VerticalLayout"},
        {L"HorizontalLayout", L"HorizontalLayoutUI", L"HorizontalLayout"},
        {L"TabLayout", L"TabLayoutUI", L"TabLayout"},
        {L"TileLayout", L"TileLayoutUI", L"TileLayout"},
        {L"ChildLayout", L"ChildLayoutUI", L"ChildLayout"},
        {L"Label", L"LabelUI", L"Label"},
        {L"Button", L"ButtonUI", L"Button"},
    };
    for (const Case& c : cases) {
        // The element alone is a complete skin: no Window block is needed around the root control.
        const std::wstring skin = std::wstring(L"<") + c.element + L"/>";
        CControlUI* control = builder.Create(skin.c_str(), nullptr, nullptr, &manager);
        ASSERT_NE(control, nullptr);
        EXPECT_STREQ(control->GetClass(), c.cls);
        // The addresses are compared as untyped pointers, so this holds only while the interface
        // pointer and the CControlUI pointer are the same address. A class whose CControlUI part
        // sits at an offset would break it, and with it casts made from such untyped pointers.
        EXPECT_EQ(control->GetInterface(c.iface), static_cast<LPVOID>(control));
        EXPECT_EQ(control->GetInterface(L"NoSuchInterface"), nullptr);
        // Nothing was attached, so the control still belongs to the loop.
        delete control;
    }
}

TEST_F(DialogBuilderTest, DefaultsThenAttributesInOrderThenChildrenThenAdd) {
    CPaintManagerUI manager;
    std::vector<std::wstring> journal;
    Callback callback;
    // Without this the callback would refuse "Probe" and the whole skin would come out empty.
    callback.journal = &journal;
    CDialogBuilder builder;
    // The Default element carries a list of attributes inside one attribute value, which is why
    // its inner quotes are written as entities. Its name applies to both Probe elements, so the
    // list is expected twice in the journal.
    CControlUI* root = builder.Create(
        L"<Window><Default name=\"Probe\" value=\"bordersize=&quot;1&quot; name=&quot;dflt&quot;\"/>"
        L"<Probe name=\"outer\" width=\"10\" noSuchAttribute=\"x\" height=\"20\">"
        L"<Probe name=\"inner\" tooltip=\"t\"/></Probe></Window>",
        nullptr, &callback, &manager);
    ASSERT_NE(root, nullptr);
    const std::vector<std::wstring> expected{
        L" attr bordersize=1",  // the Default list of the element comes first ...
        L" attr name=dflt",
        L"dflt attr name=outer",  // ... then the element's own attributes in document order,
        L"outer attr width=10",
        L"outer attr noSuchAttribute=x",  // unknown ones pass SetAttribute and change nothing
        L"outer attr height=20",
        L" attr bordersize=1",  // then the children, each built whole,
        L" attr name=dflt",
        L"dflt attr name=inner",
        L"inner attr tooltip=t",
        L"outer add inner",  // then added to their parent
        L"inner init",       // and initialised as they join the window's manager.
    };
    EXPECT_EQ(journal, expected);
    EXPECT_EQ(root->GetFixedWidth(), 10);
    // The border size is given only in the Default list, so a 1 here shows that the default
    // reached the control and was not just recorded.
    EXPECT_EQ(root->GetBorderSize(), 1);
    // Emptied so that the last entry checked below can only come from attaching the root.
    journal.clear();
    manager.AttachDialog(root);
    EXPECT_EQ(journal.back(), L"outer init") << "the root is initialised when attached";
}

TEST_F(DialogBuilderTest, AttributeValuesAreReadStrictly) {
    // Each row gives attributes and the values they must end up as. The size limit is tested on
    // both sides: 16777216 is kept, 16777217 leaves the width at 0. A bad number anywhere in a
    // padding drops all of it, so '1,2,99999999999,4' leaves left at 0 and not at 1.
    struct Case {
        const wchar_t* attributes;
        int width;
        DWORD bkcolor;
        RECT padding;
    } cases[] = {
        {L"width='40' bkcolor='#FF112233' padding='1,2,3,4'", 40, 0xFF112233, {1, 2, 3, 4}},
        {L"width=' 12 ' bkcolor='112233' padding='5'", 12, 0xFF112233, {5, 0, 0, 0}},  // six digits: opaque
        {L"width='16777216' bkcolor='0x80FFFFFF'", 16777216, 0x80FFFFFF, {0, 0, 0, 0}},
        {L"width='16777217' bkcolor='#' padding='x,1'",
         0,
         0,
         {0, 0, 0, 0}},  // out of range, no digits, no number
        {L"width='-5' padding='1,2,99999999999,4'", 0, 0, {0, 0, 0, 0}},  // a negative size, an overflow
        {L"width='7px' bkcolor='#GG'", 7, 0, {0, 0, 0, 0}},               // the number before the unit counts
    };
    for (const Case& c : cases) {
        // A manager and a builder of its own for each row keep one row's result from reaching the
        // next.
        CPaintManagerUI manager;
        CDialogBuilder builder;
        // The rows quote their values with single quotes, which XML accepts as well, so nothing
        // needs escaping here.
        const std::wstring skin = std::wstring(L"<Control ") + c.attributes + L"/>";
        CControlUI* control = builder.Create(skin.c_str(), nullptr, nullptr, &manager);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->GetFixedWidth(), c.width) << zplat::wideToUtf8(c.attributes);
        EXPECT_EQ(control->GetBkColor(), c.bkcolor) << zplat::wideToUtf8(c.attributes);
        EXPECT_EQ(control->GetPadding().left, c.padding.left) << zplat::wideToUtf8(c.attributes);
        EXPECT_EQ(control->GetPadding().top, c.padding.top) << zplat::wideToUtf8(c.attributes);
        delete control;
    }
}

TEST_F(DialogBuilderTest, NullFromTheCallbackSkipsTheWholeElement) {
    CPaintManagerUI manager;
    Callback callback;
    CDialogBuilder builder;
    // The Button named "inside" is a kind the builder makes by itself, so its absence can only
    // come from its skipped parent. "after" stands behind the skipped element to show that
    // building goes on with the next sibling.
    CControlUI* root = builder.Create(
        L"<VerticalLayout><Unknown name=\"u\"><Button name=\"inside\"/></Unknown><Button name=\"after\"/>"
        L"</VerticalLayout>",
        nullptr, &callback, &manager);
    ASSERT_NE(root, nullptr);
    manager.AttachDialog(root);
    EXPECT_EQ(manager.FindControl(L"inside"), nullptr);
    EXPECT_EQ(manager.FindControl(L"u"), nullptr);
    EXPECT_NE(manager.FindControl(L"after"), nullptr);
    EXPECT_EQ(callback.asked, std::vector<std::wstring>{L"Unknown"}) << "nothing inside it is asked for";
}

TEST_F(DialogBuilderTest, WindowBlocksSetTheManager) {
    CPaintManagerUI manager;
    CDialogBuilder builder;
    // Window yields no control: its attributes and Font elements go to the manager, and the Label
    // becomes the root that Create returns.
    CControlUI* root = builder.Create(
        L"<Window size=\"640,480\" caption=\"0,0,0,32\" sizebox=\"4,4,4,4\" mininfo=\"300,200\" "
        L"showshadow=\"true\">"
        L"<Font id=\"12\" name=\"Sans\" size=\"12\"/><Font id=\"14\" size=\"14\" bold=\"true\" "
        L"default=\"true\"/>"
        L"<Label name=\"l\" font=\"12\" text=\"AAbb\"/></Window>",
        nullptr, nullptr, &manager);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(manager.GetInitSize().cx, 640);
    EXPECT_EQ(manager.GetInitSize().cy, 480);
    // The four numbers are read as left, top, right, bottom, so the 32 ends up in bottom.
    EXPECT_EQ(manager.GetCaptionRect().bottom, 32);
    EXPECT_EQ(manager.GetSizeBox().left, 4);
    EXPECT_EQ(manager.GetMinInfo().cx, 300);
    EXPECT_TRUE(manager.IsShowShadow());
    EXPECT_TRUE(manager.IsFontDefined(12));
    EXPECT_EQ(manager.GetFontInfo(14)->iSize, 14);
    EXPECT_TRUE(manager.GetFontInfo(14)->bBold);
    EXPECT_EQ(manager.GetDefaultFontInfo()->iSize, 14) << "default=\"true\" makes it the default font";
    // The Label asks for font 12 although 14 is the default, so an explicit id wins over the
    // default font.
    EXPECT_EQ(root->GetFont(), 12);
    EXPECT_EQ(root->GetTextWidth(L"AAbb", 14), 30);  // 8 + 8 + 7 + 7
    EXPECT_EQ(root->GetTextWidth(L"AAbb", 99), 30) << "an unknown id measures in the default font";
    EXPECT_EQ(root->GetEndellipsisText(L"abcdefghij", 40, 12), L"abc...");  // 3 * 6 + 18 = 36, a fourth is 42
    delete root;
}

TEST_F(DialogBuilderTest, SkinFilesAndChildLayoutsAreFoundInTheSkinFolder) {
    SkinFolder skins;
    // The file begins with a UTF-8 byte order mark, which loading has to step over before it
    // reaches the first element.
    skins.write(
        "skin/ch/main.xml",
        "\xEF\xBB\xBF<Window><VerticalLayout name=\"top\"><ChildLayout name=\"child\" xmlfile=\"part.xml\"/>"
        "</VerticalLayout></Window>");
    skins.write("skin/ch/part.xml",
                "<HorizontalLayout name=\"part\"><Button name=\"deep\"/></HorizontalLayout>");
    CPaintManagerUI manager;
    // Given without a closing backslash; file names in Create and in xmlfile are then looked up
    // below this folder.
    manager.SetSkinFolder(L"skin\\ch");
    CDialogBuilder builder;
    // A skin that is not markup is taken as a file name.
    CControlUI* root = builder.Create(L"main.xml", nullptr, nullptr, &manager);
    ASSERT_NE(root, nullptr) << (traced.empty() ? std::string() : zplat::wideToUtf8(traced.back()));
    manager.AttachDialog(root);
    EXPECT_NE(manager.FindControl(L"part"), nullptr);
    EXPECT_NE(manager.FindControl(L"deep"), nullptr);
    // The parent step is resolved against the skin folder: C:\app\skin\ch\..\Image\x.png becomes
    // C:\app\skin\Image\x.png.
    EXPECT_EQ(manager.GetSkinFilePath(L"..\\Image\\x.png"), L"C:\\app\\skin\\Image\\x.png");
    // The same skin again builds a second, separate tree.
    CControlUI* again = builder.Create(nullptr, &manager, nullptr);
    ASSERT_NE(again, nullptr);
    // The first tree is still alive in the manager, so differing addresses really mean two trees.
    EXPECT_NE(again, root);
    delete again;
}

TEST_F(DialogBuilderTest, SkinsThatCannotBeBuiltFailWithAReason) {
    SkinFolder skins;
    std::string deep;
    // As many closing as opening tags keep the text well-formed, so only the depth of 300 can be
    // the reason for the failure.
    for (int i = 0; i < 300; ++i) deep += "<VerticalLayout>";
    for (int i = 0; i < 300; ++i) deep += "</VerticalLayout>";
    skins.write("skin/deep.xml", deep);
    // The reason is a part of the expected message, not all of it. In the row with font 16 the
    // Label before it is valid, which shows that one bad id deep in the tree fails the whole skin.
    struct Case {
        const char* what;
        std::wstring skin;
        const wchar_t* reason;
    } cases[] = {
        {"not well-formed", L"<VerticalLayout><Button></VerticalLayout>", L"not well-formed"},
        {"a file that is not there", L"missing.xml", L"cannot be read"},
        {"an unknown font id", L"<Window><Font id=\"12\" size=\"12\"/><Label font=\"13\"/></Window>",
         L"font 13"},
        {"an unknown font id deep inside",
         L"<Window><Font id=\"12\" size=\"12\"/><VerticalLayout><Label font=\"12\"/>"
         L"<HorizontalLayout><Button font=\"16\"/></HorizontalLayout></VerticalLayout></Window>",
         L"font 16"},
        {"a window without a control", L"<Window><Font id=\"1\" size=\"9\"/></Window>", L"no control"},
        {"elements nested too deep", L"deep.xml", L"deeper"},
        {"nothing at all", L"", L"cannot be read"},
    };
    for (const Case& c : cases) {
        CPaintManagerUI manager;
        manager.SetSkinFolder(L"skin");
        // Lines of the previous row must go first, or a failure that traces nothing would be
        // checked against an old reason.
        traced.clear();
        CDialogBuilder builder;
        EXPECT_EQ(builder.Create(c.skin.c_str(), nullptr, nullptr, &manager), nullptr) << c.what;
        ASSERT_FALSE(traced.empty()) << c.what;
        EXPECT_NE(traced.back().find(c.reason), std::wstring::npos)
            << c.what << ": " << zplat::wideToUtf8(traced.back());
        // The reason must be available in two ways, as the last trace line and from the builder.
        // The size passed along counts characters, not bytes.
        wchar_t message[256];
        builder.GetLastErrorMessage(message, 256);
        EXPECT_NE(std::wstring(message).find(c.reason), std::wstring::npos) << c.what;
        EXPECT_EQ(manager.FindControl(L"anything"), nullptr);
    }
}

}  // namespace
