#pragma once
// What the notice tests share: texts of an exact width under the fixed metric, and a fixture over
// the program's window fixture that finds the notice boxes on the screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dui/Dui.h"
#include "zivra/controls/NoticeFrame.h"
#include "zivra/controls/NoticeMgr.h"
#include "zivra/testkit/ProgramWindowTest.h"

namespace noticetest {

// A text of lower- and upper-case letters exactly width pixels wide in a font of that size under
// the fixed metric (a lower-case letter is ceil(size / 2) wide, a capital one more); the capitals
// come first. Empty when no such text exists.
inline std::wstring textOfWidth(int width, int fontSize) {
    const int lower = (fontSize + 1) / 2;
    const int upper = lower + 1;
    for (int capitals = 0; capitals * upper <= width; ++capitals) {
        const int rest = width - capitals * upper;
        if (rest % lower == 0) return std::wstring(capitals, L'A') + std::wstring(rest / lower, L'a');
    }
    return std::wstring();
}

// A host laid out as the main window's frame: the left column, the header, and the page area with
// the notice strip floating in it (hidden until a notice comes).
inline const wchar_t* stripHostSkin() {
    return L"<Window size=\"1000,700\"><Font id=\"12\" name=\"fixed\" size=\"12\" default=\"true\"/>"
           L"<Font id=\"14\" name=\"fixed\" size=\"14\"/>"
           L"<HorizontalLayout bkcolor=\"#FFFFFFFF\">"
           L"<VerticalLayout name=\"leftRegion_verticalLayout\" width=\"200\" bkcolor=\"#FFF5F6F8\"/>"
           L"<VerticalLayout><HorizontalLayout name=\"mainframe_header\" height=\"60\" "
           L"bkcolor=\"#FF1E6FD9\"/>"
           L"<VerticalLayout name=\"page\">"
           L"<HorizontalLayout name=\"mianFrame_NoticeArea\" float=\"true\" pos=\"0,0,799,40\" height=\"40\" "
           L"visible=\"false\" inset=\"20,0,0,0\">"
           L"<Label name=\"text_simpleNoticeMsg\" textcolor=\"#FF000000\" font=\"14\"/>"
           L"<Button name=\"btn_closeNotice\" width=\"20\"/></HorizontalLayout>"
           L"</VerticalLayout></VerticalLayout></HorizontalLayout></Window>";
}

inline const wchar_t* boxClass() { return L"VessaNoticeMsgFrame"; }

inline std::wstring classOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

inline std::wstring titleOf(HWND window) {
    wchar_t text[1100] = {};
    GetWindowTextW(window, text, 1100);
    return text;
}

// The paint managers of the notice boxes that exist, oldest first.
inline std::vector<DuiLib::CPaintManagerUI*> boxManagers() {
    std::vector<DuiLib::CPaintManagerUI*> boxes;
    for (DuiLib::CPaintManagerUI* m : dui::managersOfThisThread())
        if (IsWindow(m->GetPaintWindow()) && classOf(m->GetPaintWindow()) == boxClass()) boxes.push_back(m);
    return boxes;
}

inline int visibleBoxes() {
    int count = 0;
    for (DuiLib::CPaintManagerUI* m : boxManagers())
        if (IsWindowVisible(m->GetPaintWindow())) ++count;
    return count;
}

// The fixture of the box tables, run in both languages.
class NoticeBoxTest : public zivratest::LanguageParam {
protected:
    void TearDown() override {
        closeBoxes();
        zivratest::LanguageParam::TearDown();
    }
    // The newest box's paint manager (the test fails without one).
    DuiLib::CPaintManagerUI* box() {
        const std::vector<DuiLib::CPaintManagerUI*> boxes = boxManagers();
        if (boxes.empty()) {
            ADD_FAILURE() << "no notice box";
            return nullptr;
        }
        return boxes.back();
    }
    DuiLib::CControlUI* boxControl(const wchar_t* name) {
        DuiLib::CPaintManagerUI* m = box();
        return m ? m->FindControl(name) : nullptr;
    }
    std::wstring boxText(const wchar_t* name) {
        DuiLib::CControlUI* c = boxControl(name);
        return c ? c->GetText().str() : L"<missing " + std::wstring(name) + L">";
    }
    bool boxVisible(const wchar_t* name) {
        DuiLib::CControlUI* c = boxControl(name);
        return c != nullptr && c->IsVisible();
    }
    std::wstring title(const std::wstring& key) const { return messageText(L"MSGTITLE", key); }
    std::wstring common(const std::wstring& key) const { return windowText(L"COMMON", key); }
    // Destroys every box window still there and lets the objects go.
    void closeBoxes() {
        for (DuiLib::CPaintManagerUI* m : boxManagers()) DestroyWindow(m->GetPaintWindow());
        pump();
    }
};

}  // namespace noticetest
