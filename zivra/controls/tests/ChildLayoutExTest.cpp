// The sub-layout from a skin file of its own: built with the factory it was made with (so its
// own controls are the program's), emptied when the file does not build, untouched without a file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/dui/tests/PageTest.h"
#include "zivra/controls/ChildLayoutEx.h"

namespace {

using namespace DuiLib;

// The tests' own factory: "Marker" is a label it makes; it records every class it is asked for.
class MarkerFactory : public IDialogBuilderCallback {
public:
    CControlUI* CreateControl(LPCTSTR pstrClass) override {
        asked.push_back(pstrClass);
        if (std::wstring(pstrClass) == L"Marker") return new CLabelUI;
        return nullptr;
    }
    std::vector<std::wstring> asked;
};

class ChildLayoutExTest : public duitest::PageTest {
protected:
    // A page whose one ChildLayoutEx ("sub") has the given attributes and inline children.
    void openSub(const std::wstring& attributes, const std::wstring& inlineChildren = L"") {
        const std::wstring xml = L"<Window size=\"300,200\"><VerticalLayout><ChildLayoutEx name=\"sub\" " +
                                 attributes + L">" + inlineChildren + L"</ChildLayoutEx></VerticalLayout></Window>";
        ASSERT_NO_FATAL_FAILURE(openPage(xml, L"sub", [this](duitest::TestFrame& f) {
            f.createControl = [this](LPCTSTR name) -> CControlUI* {
                if (std::wstring(name) == L"ChildLayoutEx") return new Vessa::ChildLayoutEx(&factory);
                return nullptr;
            };
        }));
    }
    Vessa::ChildLayoutEx* sub() { return static_cast<Vessa::ChildLayoutEx*>(ctl(L"sub")); }

    MarkerFactory factory;
};

constexpr const char* kInner =
    "<VerticalLayout name=\"inner\"><Marker name=\"mark\" text=\"marked\"/><Label name=\"plain\"/></VerticalLayout>";

// The file is built with the stored factory: its own class comes from there and the built control
// is the layout's child (after any inline children); the name reaches the library's layout too.
TEST_F(ChildLayoutExTest, TheFileIsBuiltWithTheStoredFactory) {
    writeFile("skin/inner.xml", kInner);
    ASSERT_NO_FATAL_FAILURE(openSub(L"xmlfile=\"inner.xml\"", L"<Label name=\"before\"/>"));
    ASSERT_NE(sub(), nullptr);
    EXPECT_STREQ(sub()->getSkinFile().GetData(), L"inner.xml");
    EXPECT_STREQ(sub()->GetChildLayoutXML().GetData(), L"inner.xml");
    ASSERT_EQ(sub()->GetCount(), 2);
    EXPECT_EQ(sub()->GetItemAt(0), ctl(L"before"));
    EXPECT_EQ(sub()->GetItemAt(1), ctl(L"inner"));
    CControlUI* mark = ctl(L"mark");
    ASSERT_NE(mark, nullptr);
    EXPECT_NE(mark->GetInterface(_T("Label")), nullptr);
    EXPECT_STREQ(mark->GetText().GetData(), L"marked");
    EXPECT_NE(ctl(L"plain"), nullptr);
    EXPECT_EQ(std::count(factory.asked.begin(), factory.asked.end(), L"Marker"), 1)
        << "the factory is asked for the file's own class once: the layout builds once";
}

// What the layout holds after its Init, by file.
TEST_F(ChildLayoutExTest, FilesThatDoNotBuild) {
    struct Case {
        const char* what;
        const char* fileContent;  // nullptr: no file written
        const wchar_t* attributes;
        int children;             // after opening
        bool inlineKept;
    };
    const Case cases[] = {
        {"a missing file empties the layout", nullptr, L"xmlfile=\"missing.xml\"", 0, false},
        {"a file that is not well-formed empties it", "<VerticalLayout name=\"inner\">", L"xmlfile=\"broken.xml\"", 0,
         false},
        {"a file without a control empties it", "<Window size=\"10,10\"/>", L"xmlfile=\"nocontrol.xml\"", 0, false},
        {"a file whose only control the factory refuses empties it", "<Unknown name=\"u\"/>",
         L"xmlfile=\"refused.xml\"", 0, false},
        {"without a file nothing happens", nullptr, L"", 1, true},
        {"an empty file name is no file", nullptr, L"xmlfile=\"\"", 1, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring attributes = c.attributes;
        if (c.fileContent) {
            const std::wstring w = attributes.substr(9, attributes.size() - 10);
            writeFile("skin/" + std::string(w.begin(), w.end()), c.fileContent);
        }
        ASSERT_NO_FATAL_FAILURE(openSub(attributes, L"<Label name=\"before\"/>"));
        ASSERT_NE(sub(), nullptr);
        EXPECT_EQ(sub()->GetCount(), c.children);
        EXPECT_EQ(ctl(L"before") != nullptr, c.inlineKept);
        EXPECT_EQ(ctl(L"inner"), nullptr);
        closePage();
        ++n;
    }
    EXPECT_EQ(n, 6);
}

// The library's own sub-layout, given the same file, leaves the factory's class out: the stored
// factory is what makes the difference.
TEST_F(ChildLayoutExTest, TheLibrarysLayoutDoesNotKnowTheFactorysClasses) {
    writeFile("skin/inner.xml", kInner);
    const std::wstring xml =
        L"<Window size=\"300,200\"><VerticalLayout><ChildLayout name=\"sub\" xmlfile=\"inner.xml\"/>"
        L"</VerticalLayout></Window>";
    ASSERT_NO_FATAL_FAILURE(openPage(xml, L"sub"));
    EXPECT_NE(ctl(L"inner"), nullptr);
    EXPECT_NE(ctl(L"plain"), nullptr);
    EXPECT_EQ(ctl(L"mark"), nullptr);
}

}  // namespace
