// The local chooser as the upload buttons and the download windows meet it: each mode through
// the dialog it shows, scripted as a user would work it, against the paths it answers, the
// remembered upload folder and the working folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/Com.h"
#include "platform/fs/FileSystem.h"
#include "platform/ini/Ini.h"
#include "platform/registry/Registry.h"
#include "platform/shelldlg/ClassicFileDialog.h"
#include "tools/testkit/TempDir.h"
#include "zivra/testkit/ProgramWindowTest.h"
#include "zivra/ui_kit/RegistryAccess.h"
#include "zivra/ui_kit/ShellCommonFileDialog.h"
#include "zivra/ui_kit/UserConfig.h"

namespace {

using zplat::ClassicFileDialogWnd;

const std::wstring kDocs = L"C:\\zivra\\docs";

// Lets the tests prove that showing a dialog leaves the process's working folder alone, since
// choosing files in other folders could move it.
std::wstring workingFolder() {
    wchar_t folder[MAX_PATH] = {0};
    GetCurrentDirectoryW(MAX_PATH, folder);
    return folder;
}

// User 7 signed in with its settings file on C:, a desktop of its own, and a folder of files and
// folders to pick from.
template <class Base>
class ChooserFixture : public Base {
protected:
    // The base goes first because drivePath and writeFile come from it. The environment overrides
    // are held by pointer so that they can start after the base is up and end before it is torn
    // down.
    void SetUp() override {
        Base::SetUp();
        localAppData_ = std::make_unique<testkit::ScopedEnv>("ZIVRA_LOCALAPPDATA", this->drivePath("Local"));
        desktop_ = std::make_unique<testkit::ScopedEnv>("ZIVRA_DESKTOP", this->drivePath("Desktop"));
        // writeFile counts from C:\zivra, so "../Local" is C:\Local, the folder the override above
        // names. The file has to belong to user 7, who is recorded as signed in further down.
        this->writeFile("../Local/Zivra/UserData/7/7/Config.ini", "[SETTINGS]\r\n");
        this->writeFile("../Desktop/on-desktop.txt", "d");
        for (const char* f : {"docs/a.txt", "docs/b.txt", "docs/c.txt", "docs/f1/inner.txt", "docs/f2/x.txt",
                              "up/last.txt", "docs/f1/deep/y.txt"})
            this->writeFile(f, "x");
        ASSERT_EQ(0, Vessa::writeRegistryValue(Vessa::kSettingKey, L"UserID", L"7"));
        ASSERT_TRUE(SetCurrentDirectoryW(L"C:\\zivra"));
        // Paired with CoUninitialize in TearDown.
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
    }
    void TearDown() override {
        CoUninitialize();
        desktop_.reset();
        localAppData_.reset();
        Base::TearDown();
    }
    // Registers a script for the next classic dialog; it runs later, while show() is blocked in
    // that dialog, so the actions are copied into the handler. Messages are pumped first to let
    // the dialog finish opening.
    void onChooser(std::function<void(ClassicFileDialogWnd&)> actions) {
        this->onModal(zplat::classicFileDialogClassName(), [this, actions](DuiLib::CWindowWnd& window) {
            this->pump();
            // The cast to a reference throws if the modal window is of another type, so a wrong
            // dialog cannot go unnoticed.
            actions(dynamic_cast<ClassicFileDialogWnd&>(window));
            // A script that left the dialog open fails its test rather than hanging it.
            PostMessageW(window.GetHWND(), WM_CLOSE, 0, 0);
        });
    }
    std::wstring uploadPath() const {
        return Vessa::getUserConfigValue<std::wstring>(L"SETTINGS", L"UploadPath", L"<none>");
    }

private:
    std::unique_ptr<testkit::ScopedEnv> localAppData_;
    std::unique_ptr<testkit::ScopedEnv> desktop_;
};

using ShellCommonFileDialogTest = ChooserFixture<zivratest::ProgramWindowTest>;

// Works through mode 3, the default of the parameter object. Each row stores an upload path,
// checks the folder the dialog opens in, plays the user's part and compares the answer and the
// path remembered afterwards. After an accepted dialog that is the first path handed back; after a
// cancel it is the old text.
TEST_F(ShellCommonFileDialogTest, FilesAndFoldersAsATableOfWhatTheUserDoes) {
    struct Case {
        const char* what;
        const wchar_t* stored;  // "UploadPath" before (null: none)
        const wchar_t* startFolder;
        std::function<void(ClassicFileDialogWnd&)> work;
        bool answer;
        std::vector<std::wstring> paths;  // sorted
        const wchar_t* storedAfter;
    } cases[] = {
        {"three files and two folders in one view",
         L"C:\\zivra\\docs\\old.txt",
         L"C:\\zivra\\docs",
         [](ClassicFileDialogWnd& d) {
             // The stored old.txt does not exist; only its folder matters for where the dialog
             // opens. OK stays disabled until something is selected.
             EXPECT_FALSE(d.IsOkEnabled());
             // Folders are named first here, yet the answer must start with a.txt, which is also
             // what gets remembered.
             EXPECT_TRUE(d.SelectItems({L"f1", L"f2", L"a.txt", L"b.txt", L"c.txt"}));
             EXPECT_TRUE(d.PressOk());
         },
         true,
         {kDocs + L"\\a.txt", kDocs + L"\\b.txt", kDocs + L"\\c.txt", kDocs + L"\\f1", kDocs + L"\\f2"},
         L"C:\\zivra\\docs\\a.txt"},
        {"nothing stored opens on the desktop",
         nullptr,
         L"C:\\Desktop",
         [](ClassicFileDialogWnd& d) {
             EXPECT_TRUE(d.SelectItems({L"on-desktop.txt"}));
             EXPECT_TRUE(d.PressOk());
         },
         true,
         {L"C:\\Desktop\\on-desktop.txt"},
         L"C:\\Desktop\\on-desktop.txt"},
        {"a stored text without a folder leaves the system's default",
         L"last.txt",
         L"C:\\zivra",
         [](ClassicFileDialogWnd& d) { d.PressCancel(); },
         false,
         {},
         L"last.txt"},
        {"cancel writes nothing",
         L"C:\\zivra\\up\\last.txt",
         L"C:\\zivra\\up",
         [](ClassicFileDialogWnd& d) {
             // Something is selected before cancelling, so the row shows that a selection alone
             // does not change the remembered path.
             EXPECT_TRUE(d.SelectItems({L"last.txt"}));
             d.PressCancel();
         },
         false,
         {},
         L"C:\\zivra\\up\\last.txt"},
        {"a folder change empties the selection and disables OK",
         L"C:\\zivra\\docs\\a.txt",
         L"C:\\zivra\\docs",
         [](ClassicFileDialogWnd& d) {
             EXPECT_TRUE(d.SelectItems({L"a.txt", L"f2"}));
             EXPECT_TRUE(d.IsOkEnabled());
             EXPECT_TRUE(d.Navigate(L"f1"));
             EXPECT_FALSE(d.IsOkEnabled());
             EXPECT_EQ(d.NameText(), L"");
             // Only a folder is picked, so the remembered path is that folder itself,
             // C:\zivra\docs\f1\deep.
             EXPECT_TRUE(d.SelectItems({L"deep"}));
             EXPECT_TRUE(d.PressOk());
         },
         true,
         {kDocs + L"\\f1\\deep"},
         L"C:\\zivra\\docs\\f1\\deep"},
        {"a typed absolute folder path opens it instead of closing",
         L"C:\\zivra\\docs\\a.txt",
         L"C:\\zivra\\docs",
         [](ClassicFileDialogWnd& d) {
             // Blanks and quotes around the typed path must be stripped before it is looked up.
             d.TypeName(L"  \"C:\\zivra\\docs\\f1\"  ");
             EXPECT_TRUE(d.PressOk());
             // PressOk answers true although the dialog stays open, so the window and its folder
             // are checked separately. The second press, with a file selected, is the one that
             // closes it.
             EXPECT_TRUE(IsWindow(d.GetHWND()));
             EXPECT_EQ(d.Folder(), L"C:\\zivra\\docs\\f1");
             EXPECT_FALSE(d.IsOkEnabled());
             EXPECT_TRUE(d.SelectItems({L"inner.txt"}));
             EXPECT_TRUE(d.PressOk());
         },
         true,
         {kDocs + L"\\f1\\inner.txt"},
         L"C:\\zivra\\docs\\f1\\inner.txt"},
        {"a typed name of the shown folder is handed back whole",
         L"C:\\zivra\\docs\\a.txt",
         L"C:\\zivra\\docs",
         [](ClassicFileDialogWnd& d) {
             d.TypeName(L"b.txt");
             EXPECT_TRUE(d.PressOk());
         },
         true,
         {kDocs + L"\\b.txt"},
         L"C:\\zivra\\docs\\b.txt"},
        {"a typed folder name of the shown folder too",
         L"C:\\zivra\\docs\\a.txt",
         L"C:\\zivra\\docs",
         [](ClassicFileDialogWnd& d) {
             // Unlike the absolute path in the earlier row, a bare folder name is an answer and
             // does not open the folder.
             d.TypeName(L"f2");
             EXPECT_TRUE(d.PressOk());
         },
         true,
         {kDocs + L"\\f2"},
         L"C:\\zivra\\docs\\f2"},
        {"a typed name that is not there is taken as the dialog's path",
         L"C:\\zivra\\docs\\a.txt",
         L"C:\\zivra\\docs",
         [](ClassicFileDialogWnd& d) {
             // No such file exists in docs. The name is simply joined to the shown folder, so
             // callers can receive a path to nothing.
             d.TypeName(L"new.txt");
             EXPECT_TRUE(d.PressOk());
         },
         true,
         {kDocs + L"\\new.txt"},
         L"C:\\zivra\\docs\\new.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A null text removes the entry, which gives the "nothing stored" row its clean start
        // whatever the row before it remembered.
        WritePrivateProfileStringW(L"SETTINGS", L"UploadPath", c.stored, Vessa::getUserConfigPath().c_str());
        // The row that stores a bare "last.txt" expects the dialog to open in the working folder,
        // so that folder must be known at the start of every round.
        ASSERT_TRUE(SetCurrentDirectoryW(L"C:\\zivra"));
        std::wstring shownFirst;
        std::vector<std::wstring> types;
        onChooser([&](ClassicFileDialogWnd& d) {
            // Must be read before the script runs, because navigating changes the folder.
            // Capturing by reference works since show() runs the dialog within this round.
            shownFirst = d.Folder();
            c.work(d);
        });
        ShellFileDialogParam param;
        param.okText = L"Upload";
        ShellCommonFileDialog chooser(&param);
        // On success the old entry must be gone: the comparison below would fail if paths were
        // only added to the list.
        std::vector<std::wstring> paths{L"held before"};
        EXPECT_EQ(chooser.show(paths), c.answer);
        EXPECT_EQ(shownFirst, c.startFolder);
        if (c.answer) {
            // The files come first, in the box's order; the folders after them.
            EXPECT_EQ(paths.front(), std::wstring(c.storedAfter));
            // Sorting makes the comparison independent of the box's order, so the check of the
            // first entry has to come before it.
            std::sort(paths.begin(), paths.end());
            EXPECT_EQ(paths, c.paths);
        }
        EXPECT_EQ(uploadPath(), std::wstring(c.storedAfter ? c.storedAfter : L"<none>"));
        EXPECT_EQ(workingFolder(), L"C:\\zivra");
    }
    // Catches any modal window that came up without a script, such as an unexpected message box.
    EXPECT_TRUE(unscriptedModals().empty());
}

TEST_F(ShellCommonFileDialogTest, AFileShownWithoutItsExtensionIsMatchedByItsStem) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER,
                              L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced", 0, nullptr,
                              0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // Setting HideFileExt to 1 is how Explorer is told to hide known file extensions.
    const DWORD hide = 1;
    RegSetValueExW(key, L"HideFileExt", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&hide), sizeof(hide));
    RegCloseKey(key);
    WritePrivateProfileStringW(L"SETTINGS", L"UploadPath", L"C:\\zivra\\docs\\a.txt",
                               Vessa::getUserConfigPath().c_str());
    onChooser([](ClassicFileDialogWnd& d) {
        // The list shows the bare stems with the folders first, so "c" is all a user sees of
        // c.txt.
        EXPECT_EQ(d.Listed(), (std::vector<std::wstring>{L"f1", L"f2", L"a", L"b", L"c"}));
        EXPECT_TRUE(d.SelectItems({L"c", L"f1"}));
        // The name box still holds the full name in quotes, and the paths handed back carry the
        // extension too.
        EXPECT_EQ(d.NameText(), L"\"c.txt\" \"f1\" ");
        EXPECT_TRUE(d.PressOk());
    });
    ShellFileDialogParam param;
    ShellCommonFileDialog chooser(&param);
    std::vector<std::wstring> paths;
    ASSERT_TRUE(chooser.show(paths));
    EXPECT_EQ(paths, (std::vector<std::wstring>{kDocs + L"\\c.txt", kDocs + L"\\f1"}));
}

TEST_F(ShellCommonFileDialogTest, ModesAboveThreeAnswerFalseAndShowNothing) {
    ShellFileDialogParam param;
    // Modes 0 to 3 are the ones with a dialog. For any higher one the caller's list must come back
    // untouched, unlike an accepted dialog, which replaces it.
    param.mode = 4;
    ShellCommonFileDialog chooser(&param);
    std::vector<std::wstring> paths{L"kept"};
    EXPECT_FALSE(chooser.show(paths));
    EXPECT_EQ(paths, std::vector<std::wstring>{L"kept"});
}

// Titles and the classic dialog's type name follow the language.
using ShellCommonFileDialogLanguageTest = ChooserFixture<zivratest::LanguageParam>;

// Modes 0 to 2 go through the system file dialog, whose answers are queued beforehand; mode 3 uses
// the classic dialog and is checked after the loop. Mode 0 hands back the bare name a.txt, while
// modes 1 and 2 give full paths. An empty title is replaced by one in the current language, but a
// given title such as "Download to" is shown as it is in both.
TEST_P(ShellCommonFileDialogLanguageTest, EachModeWithItsTitleAndWhatItHandsBack) {
    const bool chinese = isChinese();
    struct Case {
        unsigned mode;
        const wchar_t* title;
        std::wstring shownTitle;
        std::function<void()> answer;
        std::vector<std::wstring> paths;
    } cases[] = {
        {0,
         L"",
         chinese ? L"选择文件" : L"Select a File",
         [this] { answerFileDialog({L"docs\\a.txt"}); },
         {L"a.txt"}},
        {1,
         L"",
         chinese ? L"选择多个文件" : L"Select Files",
         [this] {
             answerFileDialog({L"docs\\a.txt", L"docs\\b.txt"});
         },
         {kDocs + L"\\a.txt", kDocs + L"\\b.txt"}},
        {2,
         L"",
         chinese ? L"选择文件夹" : L"Select a Folder",
         [this] { answerFileDialog({L"docs\\f1"}); },
         {kDocs + L"\\f1"}},
        {2, L"Download to", L"Download to", [this] { cancelFileDialog(); }, {}},
    };
    // The request list grows over the whole loop, so the count must rise by exactly one per round;
    // this also makes the last entry the request of the current row.
    size_t asked = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_TRUE(SetCurrentDirectoryW(L"C:\\zivra"));
        // The answer has to be queued before show(), which does not return until the dialog is
        // finished.
        c.answer();
        ShellFileDialogParam param;
        param.mode = c.mode;
        param.title = c.title;
        ShellCommonFileDialog chooser(&param);
        std::vector<std::wstring> paths;
        // A row without paths stands for a cancelled dialog, for which show() must answer false.
        EXPECT_EQ(chooser.show(paths), !c.paths.empty());
        EXPECT_EQ(paths, c.paths);
        ASSERT_EQ(fileDialogRequests().size(), ++asked);
        EXPECT_EQ(fileDialogRequests().back().title, c.shownTitle);
        EXPECT_EQ(workingFolder(), L"C:\\zivra");
    }
    // Mode 3: the one type of the language, the caller's OK text, the working folder kept.
    WritePrivateProfileStringW(L"SETTINGS", L"UploadPath", L"C:\\zivra\\docs\\a.txt",
                               Vessa::getUserConfigPath().c_str());
    // The program's resource path is its language's skin folder, whose template the dialog wears.
    const DuiLib::CDuiString resources = DuiLib::CPaintManagerUI::GetResourcePath();
    // The resource path is static and shared by the whole process, so the old one is saved above
    // and put back at the end; otherwise later tests would load this language's skin.
    DuiLib::CPaintManagerUI::SetResourcePath(
        (installFolder() + (chinese ? L"skin\\ch\\" : L"skin\\en\\")).c_str());
    std::wstring type, ok, nameLabel;
    onChooser([&](ClassicFileDialogWnd& d) {
        // The texts are copied out while the dialog is still open, because its controls cannot be
        // relied on once show() has returned.
        nameLabel = d.Manager().FindControl(L"cd_name_label")->GetText().str();
        auto* types = static_cast<DuiLib::CComboUI*>(d.Manager().FindControl(L"cd_types"));
        // Exactly one file type is expected. A missing box or another count turns into "<not
        // one>", so the comparison below fails with a readable text.
        type = types && types->GetCount() == 1 ? types->GetItemAt(0)->GetText().str() : L"<not one>";
        ok = d.Manager().FindControl(L"cd_ok")->GetText().str();
        d.PressCancel();
    });
    ShellFileDialogParam param;
    param.okText = chinese ? L"上传" : L"Upload";
    ShellCommonFileDialog chooser(&param);
    std::vector<std::wstring> paths;
    EXPECT_FALSE(chooser.show(paths));
    EXPECT_EQ(type, chinese ? L"所有文件 (*.*)" : L"All Files (*.*)");
    EXPECT_EQ(ok, param.okText);
    EXPECT_EQ(nameLabel, chinese ? L"文件名：" : L"File name:");
    DuiLib::CPaintManagerUI::SetResourcePath(resources);
    EXPECT_EQ(workingFolder(), L"C:\\zivra");
}

// Runs the test above once for Chinese and once for English.
INSTANTIATE_TEST_SUITE_P(Languages, ShellCommonFileDialogLanguageTest,
                         ::testing::Values(zivratest::kChinese, zivratest::kEnglish),
                         zivratest::languageName);

}  // namespace
