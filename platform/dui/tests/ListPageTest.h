#pragma once
// The fixture of list-row tests: a page of a recording list (RecordingList, DuiTestSupport.h)
// holding rows of a class the test makes, below a header of three columns (200, 100 and the rest
// of 400 px), each row 30 px high with a name label and a rename edit over it; input goes through
// the window's queue, so hit testing counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/dui/tests/PageTest.h"

namespace duitest {

// Row i of class element: its name label (column 0, 200 px) and a rename edit of class edit over
// the label; the children take no mouse, so the row gets every press.
inline std::wstring rowXml(int i, const std::wstring& element, const std::wstring& attributes,
                           const std::wstring& edit) {
    const std::wstring n = std::to_wstring(i);
    return L"<" + element + L" name=\"row" + n + L"\" height=\"30\" mousechild=\"false\" " + attributes +
           L"><Label name=\"name" + n + L"\" width=\"200\" text=\"File " + n + L".docx\"/><" + edit +
           L" name=\"edit" + n + L"\" float=\"true\" pos=\"40,5,190,25\" mouse=\"false\" text=\"File " + n +
           L".docx\"/></" + element + L">";
}

// A page of 400 x 300 with a RecordingList "list" of rows below its header.
inline std::wstring listPage(int rows, const std::wstring& listAttributes, const std::wstring& element,
                             const std::wstring& rowAttributes, const std::wstring& edit) {
    std::wstring xml =
        L"<Window size=\"400,300\"><Font id=\"12\" name=\"fixed\" size=\"12\" default=\"true\"/>"
        L"<VerticalLayout><RecordingList name=\"list\" vscrollbar=\"true\" " +
        listAttributes +
        L"><ListHeader height=\"20\"><ListHeaderItem name=\"h0\" width=\"200\"/>"
        L"<ListHeaderItem name=\"h1\" width=\"100\"/><ListHeaderItem name=\"h2\"/></ListHeader>";
    for (int i = 0; i < rows; ++i) xml += rowXml(i, element, rowAttributes, edit);
    return xml + L"</RecordingList></VerticalLayout></Window>";
}

class ListPageTest : public PageTest {
protected:
    RecordingList* list() { return static_cast<RecordingList*>(ctl(L"list")); }
    CContainerUI* rowControl(int i) {
        return static_cast<CContainerUI*>(ctl((L"row" + std::to_wstring(i)).c_str()));
    }
    CControlUI* edit(int i) { return ctl((L"edit" + std::to_wstring(i)).c_str()); }
    HWND window() { return frame->GetHWND(); }
    // A point of row i: its centre, or (inEdit) inside its rename edit.
    POINT pointOf(int i, bool inEdit = false) {
        const RECT r = rowControl(i)->GetPos();
        return POINT{inEdit ? r.left + 100 : (r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    void post(UINT message, WPARAM wParam, POINT pt) {
        PostMessageW(window(), message, wParam, MAKELPARAM(pt.x, pt.y));
        pump();
    }
    // The notifications of sender among types, in order.
    std::vector<std::wstring> of(const wchar_t* sender, const std::vector<std::wstring>& types) {
        std::vector<std::wstring> out;
        for (const std::wstring& t : notificationsOf(sender))
            if (std::find(types.begin(), types.end(), t) != types.end()) out.push_back(t);
        return out;
    }
    bool renameOpen(int i) {
        return edit(i)->IsFocused() && edit(i)->IsMouseEnabled() && rowControl(i)->IsMouseChildEnabled();
    }
};

}  // namespace duitest
