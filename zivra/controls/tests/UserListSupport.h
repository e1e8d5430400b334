#pragma once
// A page holding one user chip list ("users", 600 px wide) under the fixed metric (font 12: a
// character 6 px, an upper-case letter 7 px, a CJK character 12 px), and reads of its chips.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dui/tests/PageTest.h"
#include "zivra/controls/CUserListControlUI.h"

namespace usertest {

using namespace DuiLib;

// One chip as the list shows it.
struct Chip {
    int row;
    std::wstring text;     // the label's markup
    std::wstring tooltip;  // the whole name
    int labelWidth;
    std::wstring deleteName;
};

class UserListPageTest : public duitest::PageTest {
protected:
    void openUsers() {
        const std::wstring xml =
            L"<Window size=\"620,200\"><Font id=\"12\" name=\"fixed\" size=\"12\" default=\"true\"/>"
            L"<VerticalLayout><UserListControl name=\"users\" width=\"600\"/><Control/></VerticalLayout></Window>";
        ASSERT_NO_FATAL_FAILURE(openPage(xml, L"page", [](duitest::TestFrame& f) {
            f.createControl = [](LPCTSTR name) -> CControlUI* {
                return std::wstring(name) == L"UserListControl" ? new CUserListControlUI : nullptr;
            };
        }));
    }
    CUserListControlUI* users() { return static_cast<CUserListControlUI*>(ctl(L"users")); }

    // The chips row by row; a row that does not hold label, button, spacer triples fails.
    std::vector<Chip> chips() {
        std::vector<Chip> all;
        for (int r = 0; r < users()->GetCount(); ++r) {
            auto* row = static_cast<CContainerUI*>(users()->GetItemAt(r)->GetInterface(L"HorizontalLayout"));
            EXPECT_NE(row, nullptr);
            if (row == nullptr) continue;
            EXPECT_EQ(row->GetFixedWidth(), 550);
            EXPECT_EQ(row->GetFixedHeight(), 25);
            EXPECT_EQ(row->GetCount() % 3, 0) << "row " << r;
            for (int i = 0; i + 2 < row->GetCount(); i += 3) {
                auto* label = static_cast<CLabelUI*>(row->GetItemAt(i));
                auto* remove = static_cast<CButtonUI*>(row->GetItemAt(i + 1)->GetInterface(L"Button"));
                EXPECT_NE(remove, nullptr);
                EXPECT_EQ(row->GetItemAt(i + 2)->GetFixedWidth(), 10);
                all.push_back(Chip{r, label->GetText().str(), label->GetToolTip().str(), label->GetFixedWidth(),
                                   remove ? remove->GetName().str() : L""});
            }
        }
        return all;
    }
};

}  // namespace usertest
