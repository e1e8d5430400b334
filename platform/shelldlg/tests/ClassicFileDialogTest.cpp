// The hooked classic open dialog as a hook procedure meets it: the order of its notifications,
// the dialog's children at their ids with the drawn controls' state, the CDM_ and list-view
// answers, a subclassed OK button, a refused CDN_FILEOK and what comes back.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/dui/testing/UiTest.h"
#include "platform/registry/Registry.h"
#include "platform/shelldlg/ClassicFileDialog.h"

namespace {

using dui::test::UiTest;
using zplat::ClassicFileDialogWnd;

// What the hook heard and what it does on each notification (set by each test).
struct HookScript {
    // Names from codeName, plus initdialog, in the order of arrival.
    std::vector<std::wstring> heard;
    std::function<void(HWND hook, UINT code)> onNotify;
    // Returned for CDN_FILEOK; a nonzero value refuses the choice and keeps the dialog open.
    UINT_PTR fileOkAnswer = 0;
};
// The hook is a plain function without a context argument, so it finds the running test's script
// here. SetUp points it at the fixture's member and TearDown clears it; while it is null the hook
// ignores everything.
HookScript* script = nullptr;

// Turns codes into words so a failed comparison reads well. A code without a case is recorded as
// other, not dropped, so an unexpected notification still breaks the expected sequence.
const wchar_t* codeName(UINT code) {
    switch (code) {
        case CDN_INITDONE:
            return L"initdone";
        case CDN_SELCHANGE:
            return L"selchange";
        case CDN_FOLDERCHANGE:
            return L"folderchange";
        case CDN_FILEOK:
            return L"fileok";
        case CDN_TYPECHANGE:
            return L"typechange";
        default:
            return L"other";
    }
}

// Records first and then runs the test's onNotify, all inside the dialog's own call, so a test can
// question or change the dialog at that very moment. Answers to codes other than CDN_FILEOK are 0.
UINT_PTR recordingHook(HWND hook, UINT message, WPARAM, LPARAM lParam) {
    if (script == nullptr) return 0;
    if (message == WM_INITDIALOG) {
        script->heard.push_back(L"initdialog");
        return TRUE;
    }
    if (message != WM_NOTIFY) return 0;
    const auto* notice = reinterpret_cast<const OFNOTIFYW*>(lParam);
    script->heard.push_back(codeName(notice->hdr.code));
    if (script->onNotify) script->onNotify(hook, notice->hdr.code);
    return notice->hdr.code == CDN_FILEOK ? script->fileOkAnswer : 0;
}

// Sends a CDM_ query that takes the buffer size in wParam and the buffer in lParam. A result of 0
// or less becomes a marker text, so a failed query cannot pass for an empty one.
std::wstring cdmText(HWND dialog, UINT message) {
    wchar_t buffer[MAX_PATH] = {0};
    if (SendMessageW(dialog, message, MAX_PATH, reinterpret_cast<LPARAM>(buffer)) <= 0) return L"<none>";
    return buffer;
}

// Reads the selection through list-view messages, as a hook would. The search starts at -1, each
// found index is the start of the next search, and a negative answer ends it, so texts come in row
// order.
std::vector<std::wstring> selectedViewTexts(HWND dialog) {
    HWND view = GetDlgItem(GetDlgItem(dialog, IDC_VIEW_HOST), IDC_LIST_VIEW);
    std::vector<std::wstring> out;
    for (int i =
             static_cast<int>(SendMessageW(view, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
         i >= 0;
         i = static_cast<int>(SendMessageW(view, LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED))) {
        wchar_t text[MAX_PATH] = {0};
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = i;
        item.pszText = text;
        item.cchTextMax = MAX_PATH;
        SendMessageW(view, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        out.push_back(text);
    }
    return out;
}

class ClassicFileDialogTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        writeFile("docs/a.txt", "a");
        writeFile("docs/b.csv", "b");
        writeFile("docs/sub/c.txt", "c");
        script = &hook_;
        ofn_.lStructSize = sizeof(ofn_);
        ofn_.lpstrFile = file_;
        ofn_.nMaxFile = 260;
        // The literal's own closing 0 follows the written one and forms the double 0 that ends the
        // filter list.
        ofn_.lpstrFilter = L"All Files (*.*)\0*.*\0";
        ofn_.lpstrInitialDir = L"C:\\zivra\\docs";
        ofn_.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY;
        ofn_.lpfnHook = &recordingHook;
    }
    void TearDown() override {
        // Cleared before the base class tears down, so a late message cannot reach the script.
        script = nullptr;
        UiTest::TearDown();
    }
    // Registers what to do once the dialog is up. It has to be called before GetOpenFileNameW,
    // which blocks until the dialog closes. The actions are captured by value because they run
    // later; a window of another class makes the cast throw.
    void onDialog(std::function<void(ClassicFileDialogWnd&)> actions) {
        onModal(zplat::classicFileDialogClassName(), [this, actions](DuiLib::CWindowWnd& window) {
            pump();
            actions(dynamic_cast<ClassicFileDialogWnd&>(window));
            // A script that left the dialog open fails its test rather than hanging it.
            PostMessageW(window.GetHWND(), WM_CLOSE, 0, 0);
        });
    }

    // Members, since script and ofn_ hold pointers to them for the whole test.
    HookScript hook_;
    OPENFILENAMEW ofn_{};
    wchar_t file_[260] = {0};
};

TEST_F(ClassicFileDialogTest, TheHookHearsTheDialogInItsOrderAndGetsTheChoice) {
    onDialog([](ClassicFileDialogWnd& d) {
        EXPECT_TRUE(d.SelectItems({L"a.txt", L"b.csv"}));
        EXPECT_TRUE(d.Navigate(L"sub"));
        EXPECT_TRUE(d.Navigate(L"C:\\zivra\\docs"));
        d.TypeName(L"\"a.txt\" \"b.csv\"");
        EXPECT_TRUE(d.PressOk());
    });
    ASSERT_TRUE(GetOpenFileNameW(&ofn_));
    // Selecting two items gives one selchange, the two Navigate calls give the last two
    // folderchange entries, and typing names gives none.
    EXPECT_EQ(hook_.heard,
              (std::vector<std::wstring>{L"initdialog", L"folderchange", L"initdone", L"selchange",
                                         L"folderchange", L"folderchange", L"fileok"}));
    // Several files come back as the folder and then each name, parted by zeros. The folder has 13
    // characters, so the first name starts at 14, and 13 + 1 + 5 + 1 + 5 makes 25. The length is
    // given because a plain conversion would stop at the first zero.
    EXPECT_EQ(std::wstring(file_, 25), std::wstring(L"C:\\zivra\\docs\0a.txt\0b.csv", 25));
    EXPECT_EQ(ofn_.nFileOffset, 14);
    EXPECT_TRUE(unscriptedModals().empty());
}

TEST_F(ClassicFileDialogTest, TheDialogAnswersItsMessagesFromWhatItShows) {
    // Extensions hidden: the view shows stems, the name box still gets whole names.
    HKEY key = nullptr;
    // Written before the dialog opens, so the very first listing already hides extensions.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER,
                              L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced", 0, nullptr,
                              0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD hide = 1;
    RegSetValueExW(key, L"HideFileExt", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&hide), sizeof(hide));
    RegCloseKey(key);
    std::vector<std::wstring> seen;
    hook_.onNotify = [&seen](HWND hook, UINT code) {
        HWND dialog = GetParent(hook);
        // The hook changes the dialog through window messages and ids; the actions below then
        // check that the drawn controls followed.
        if (code == CDN_INITDONE) {
            seen.push_back(L"folder " + cdmText(dialog, CDM_GETFOLDERPATH));
            EXPECT_EQ(SendMessageW(dialog, CDM_SETCONTROLTEXT, IDOK, reinterpret_cast<LPARAM>(L"Take")), 1);
            SendMessageW(dialog, CDM_HIDECONTROL, IDC_FILE_TYPE_COMBO, 0);
            SendMessageW(dialog, CDM_HIDECONTROL, IDC_FILE_TYPE_LABEL, 0);
            EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
        }
        if (code == CDN_SELCHANGE) {
            seen.push_back(L"name box " + cdmText(dialog, CDM_GETSPEC));
            for (const std::wstring& t : selectedViewTexts(dialog)) seen.push_back(L"view " + t);
        }
        if (code == CDN_FILEOK) seen.push_back(L"file " + cdmText(dialog, CDM_GETFILEPATH));
    };
    onDialog([this](ClassicFileDialogWnd& d) {
        EXPECT_EQ(d.Listed(), (std::vector<std::wstring>{L"sub", L"a", L"b"}));
        EXPECT_EQ(d.Manager().FindControl(L"cd_ok")->GetText().str(), L"Take");
        EXPECT_FALSE(d.Manager().FindControl(L"cd_types")->IsVisible());
        EXPECT_FALSE(d.Manager().FindControl(L"cd_types_label")->IsVisible());
        EXPECT_TRUE(d.Manager().FindControl(L"cd_name_label")->IsVisible());
        // A disabled OK takes no press; the drawn button follows the window's state.
        EXPECT_FALSE(d.PressOk());
        EXPECT_FALSE(d.Manager().FindControl(L"cd_ok")->IsEnabled());
        // Picks a folder and a file together: the view reports both, while the name box takes just
        // the file, with its extension.
        EXPECT_TRUE(d.SelectItems({L"sub", L"b"}));
        EnableWindow(d.Child(IDOK), TRUE);
        // The window of the box reads what the user typed into the drawn box.
        d.TypeName(L"b.csv");
        wchar_t text[64] = {0};
        GetWindowTextW(d.Child(IDC_FILE_NAME_BOX), text, 64);
        EXPECT_EQ(std::wstring(text), L"b.csv");
        EXPECT_TRUE(d.PressOk());
        pump();
    });
    ASSERT_TRUE(GetOpenFileNameW(&ofn_));
    // One file entry shows that the press on the disabled button never got as far as CDN_FILEOK.
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"folder C:\\zivra\\docs", L"name box b.csv", L"view sub",
                                               L"view b", L"file C:\\zivra\\docs\\b.csv"}));
    EXPECT_EQ(std::wstring(file_), L"C:\\zivra\\docs\\b.csv");
}

// The OK button's procedure is the hook's to replace: presses reach the replacement first.
LRESULT countingOk(HWND button, UINT message, WPARAM wParam, LPARAM lParam);
// Global because a window procedure has no place for test data. previousOk must hold the button's
// old procedure before countingOk can pass messages on.
WNDPROC previousOk = nullptr;
int okPresses = 0;
LRESULT countingOk(HWND button, UINT message, WPARAM wParam, LPARAM lParam) {
    // Counts the press and still forwards it below; without forwarding, the button would stop
    // working.
    if (message == WM_LBUTTONDOWN) ++okPresses;
    return CallWindowProcW(previousOk, button, message, wParam, lParam);
}

TEST_F(ClassicFileDialogTest, ASubclassedOkAndARefusedFileOkKeepTheDialogOpenUntilCancel) {
    hook_.fileOkAnswer = 1;
    // The counter is global and would otherwise carry over presses from an earlier run.
    okPresses = 0;
    hook_.onNotify = [](HWND hook, UINT code) {
        if (code != CDN_INITDONE) return;
        HWND ok = GetDlgItem(GetParent(hook), IDOK);
        // SetWindowLongPtrW returns the procedure it replaces, which is the one countingOk calls.
        previousOk = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(ok, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&countingOk)));
    };
    onDialog([this](ClassicFileDialogWnd& d) {
        d.TypeName(L"a.txt");
        EXPECT_TRUE(d.PressOk());
        pump();
        EXPECT_TRUE(IsWindow(d.GetHWND()));  // the hook refused the name
        // A typed folder opens it rather than closing.
        d.TypeName(L"C:\\zivra\\docs\\sub");
        // Enter goes to the name box, not the button, so okPresses stays at 1.
        SendMessageW(d.Child(IDC_FILE_NAME_BOX), WM_KEYDOWN, VK_RETURN, 0);
        EXPECT_EQ(d.Folder(), L"C:\\zivra\\docs\\sub");
        EXPECT_EQ(d.NameText(), L"");
        d.PressCancel();
    });
    EXPECT_FALSE(GetOpenFileNameW(&ofn_));
    // Zero tells a cancel from a failure, as both make the call return FALSE.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(okPresses, 1);
    // The single fileok belongs to a.txt; the typed folder was opened without asking the hook.
    EXPECT_EQ(hook_.heard, (std::vector<std::wstring>{L"initdialog", L"folderchange", L"initdone", L"fileok",
                                                      L"folderchange"}));
}

TEST_F(ClassicFileDialogTest, TheShownFolderIsTheWorkingOneUnlessTheCallerSaysNo) {
    struct Case {
        DWORD extra;
        bool follows;
    } cases[] = {{0, true}, {OFN_NOCHANGEDIR, false}};
    for (const Case& c : cases) {
        // Reset for each case, because the first one moves the working folder.
        ASSERT_TRUE(SetCurrentDirectoryW(L"C:\\zivra"));
        ofn_.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | c.extra;
        std::wstring during;
        onDialog([&during](ClassicFileDialogWnd& d) {
            d.Navigate(L"sub");
            // Read while the dialog is still open, as the test is about the folder during
            // browsing.
            wchar_t folder[MAX_PATH] = {0};
            GetCurrentDirectoryW(MAX_PATH, folder);
            during = folder;
            d.PressCancel();
        });
        EXPECT_FALSE(GetOpenFileNameW(&ofn_));
        EXPECT_EQ(during, c.follows ? L"C:\\zivra\\docs\\sub" : L"C:\\zivra") << c.extra;
    }
}

}  // namespace
