// The file choosers as the program meets them: the classic calls and the dialog objects, each a
// modal window scripted through the fixture; what OK checks and what comes back in which form.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/com/testing/InterfaceCases.h"
#include "platform/dui/testing/UiTest.h"
#include "platform/shelldlg/ShellDialogs.h"

namespace {

using dui::test::UiTest;

// Runs the file choosers on a small tree of real files and checks what comes back. Each test first
// queues answers through the fixture, because the call under test is modal and returns only once
// its window closes; the queued script then picks names, answers questions or cancels. Results are
// read in three forms: the buffer and offsets of the classic structure, the state of the dialog
// window itself, and the shell items of the COM objects. The requests recorded by the fixture show
// what each call asked the dialog for. The tests share the docs folder, with two files and a
// subfolder.
class ShellDialogsTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        writeFile("docs/a.csv", "a");
        writeFile("docs/b.txt", "b");
        writeFile("docs/sub/c.csv", "c");
        // S_OK, not merely success: S_FALSE would mean COM was already initialised on this thread,
        // so this also shows that the previous test's uninitialise balanced its initialise.
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp: COM goes first, then the fixture it was started
        // on.
        CoUninitialize();
        UiTest::TearDown();
    }
    const std::wstring docs = L"C:\\zivra\\docs";
};

// What the buffer of a classic call holds: the units up to the first double end.
std::wstring bufferText(const wchar_t* buffer, size_t size) {
    // A single zero between two names stays in the result, so a multiple choice can be compared
    // whole. The test on n + 1 comes before the reads and keeps the second one inside the buffer;
    // with no double end the result is the first size - 1 units, and an empty buffer gives an
    // empty string.
    size_t n = 0;
    while (n + 1 < size && !(buffer[n] == 0 && buffer[n + 1] == 0)) ++n;
    return std::wstring(buffer, n);
}

// The offsets count units from the start of the buffer. "C:\zivra\docs\" is 14 units long, so a
// name begins at 14; in "report.csv" the dot is at 20 and the extension at 21, in "a.csv" it is at
// 16. With several files the folder takes 13 units and its zero one, so the first name is again at
// 14, and the whole is 13 + 1 + 5 + 1 + 5 = 25 units. An extension of 0 means none is reported.
TEST_F(ShellDialogsTest, ClassicCallsWriteTheChoiceAsTheShellDoes) {
    // Filters are pairs of label and pattern, each ended by a zero, with an empty string closing
    // the list.
    const wchar_t csvFilter[] = L"csv files\0*.csv\0\0";
    const wchar_t twoFilters[] = L"csv files\0*.csv\0All files\0*.*\0\0";
    struct Case {
        const char* what;
        bool save;
        DWORD flags;
        const wchar_t* filter;
        const wchar_t* start;  // what the buffer holds first
        const wchar_t* defExt;
        std::function<void()> script;
        BOOL answer;
        std::wstring written;  // up to the double end
        WORD offset, extension;
        DWORD filterIndex;
        DWORD error;
    } cases[] = {
        {"save where the saved folder is shown", true, 0x81800, csvFilter, L"C:\\zivra\\docs\\BackupErrorList", nullptr,
         [this] { answerFileDialog({L"BackupErrorList"}); }, TRUE, L"C:\\zivra\\docs\\BackupErrorList", 14, 0,
         1, 0},
        {"save adds the default extension", true, OFN_EXPLORER | OFN_PATHMUSTEXIST, csvFilter, L"C:\\zivra\\docs\\x",
         L"csv", [this] { answerFileDialog({L"report"}); }, TRUE, L"C:\\zivra\\docs\\report.csv", 14, 21, 1, 0},
        {"save over a file asks; yes replaces", true, OFN_OVERWRITEPROMPT, csvFilter, L"C:\\zivra\\docs\\a.csv",
         nullptr,
         [this] {
             // The question about replacing comes up while the file dialog is still open, so both
             // answers have to be queued before the call.
             answerMessageBox(IDYES);
             answerFileDialog({L"a.csv"});
         },
         TRUE, L"C:\\zivra\\docs\\a.csv", 14, 16, 1, 0},
        {"open one", false, OFN_EXPLORER | OFN_FILEMUSTEXIST, twoFilters, L"", nullptr,
         [this] { answerFileDialog({L"C:\\zivra\\docs\\b.txt"}, 1); }, TRUE, L"C:\\zivra\\docs\\b.txt", 14, 16,
         2, 0},
        {"open several", false, OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST, csvFilter,
         L"C:\\zivra\\docs\\", nullptr, [this] { answerFileDialog({L"a.csv", L"b.txt"}); }, TRUE,
         std::wstring(L"C:\\zivra\\docs\0a.csv\0b.txt", 25), 14, 0, 1, 0},
        {"cancelled", false, OFN_EXPLORER, csvFilter, L"", nullptr, [this] { cancelFileDialog(); }, FALSE,
         L"", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        wchar_t file[MAX_PATH] = {0};
        // At most MAX_PATH - 1 units are copied, so the last zero of the initialiser always
        // remains as an end.
        std::wcsncpy(file, c.start, MAX_PATH - 1);
        wchar_t title[MAX_PATH] = {0};
        OPENFILENAMEW ofn{};
        ofn.lStructSize = sizeof(ofn);
        ofn.lpstrFilter = c.filter;
        ofn.lpstrFile = file;
        ofn.nMaxFile = MAX_PATH;
        ofn.lpstrFileTitle = title;
        ofn.nMaxFileTitle = MAX_PATH;
        ofn.Flags = c.flags;
        ofn.lpstrDefExt = c.defExt;
        // Only the rows that start with an empty buffer need this; in the others the folder comes
        // from the path in the buffer. Either way the request must name docs, which is checked for
        // all six after the loop.
        if (!c.start[0]) ofn.lpstrInitialDir = L"C:\\zivra\\docs";
        c.script();
        const BOOL r = c.save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
        EXPECT_EQ(r, c.answer) << c.what;
        // Checked for the cancelled row too: FALSE with error 0 is a cancel, FALSE with another
        // code is a failure.
        EXPECT_EQ(CommDlgExtendedError(), c.error) << c.what;
        if (!r) continue;
        EXPECT_EQ(bufferText(file, MAX_PATH), c.written) << c.what;
        EXPECT_EQ(ofn.nFileOffset, c.offset) << c.what;
        EXPECT_EQ(ofn.nFileExtension, c.extension) << c.what;
        // The structure counts filters from one and the script from zero: "open one" passes 1, the
        // second filter, and expects 2 here.
        EXPECT_EQ(ofn.nFilterIndex, c.filterIndex) << c.what;
        // The c_str() cuts the expected text at its first zero. For several files the text from 14
        // on is "a.csv", a zero and "b.txt", so the title must be just the first name, "a.csv".
        EXPECT_EQ(std::wstring(title), c.written.substr(c.offset).c_str()) << c.what;
    }
    // The dialogs showed the folder the buffer or the initial folder named.
    ASSERT_EQ(fileDialogRequests().size(), 6u);
    for (const auto& request : fileDialogRequests()) EXPECT_EQ(request.folder, docs);
    // Requests are recorded in the order of the rows, so 0 is the first save and 4 is "open
    // several"; moving a row means changing these indexes.
    EXPECT_EQ(fileDialogRequests()[0].fileName, L"BackupErrorList");
    EXPECT_EQ(fileDialogRequests()[0].kind, zplat::FileDialogRequest::SaveFile);
    EXPECT_FALSE(fileDialogRequests()[0].fileMustExist) << "a save dialog takes new files";
    EXPECT_EQ(fileDialogRequests()[4].kind, zplat::FileDialogRequest::OpenFiles);
}

// Each row presses OK once with the given names and notes whether the dialog closed and which
// folder it shows afterwards. A refused choice leaves the folder alone; only the name of an
// existing folder moves it, here from docs to docs\sub, and that without a question. Picking a
// folder with no name typed takes the one shown.
TEST_F(ShellDialogsTest, OkChecksWhatWasTypedAndTheDialogStays) {
    struct Case {
        const char* what;
        zplat::FileDialogRequest::Kind kind;
        bool fileMustExist, overwritePrompt;
        std::vector<std::wstring> names;
        int messageBox;  // the answer given to the question asked (0: none asked)
        bool closes;
        std::wstring folderAfter;
    } cases[] = {
        {"a missing file that must exist", zplat::FileDialogRequest::OpenFile, true, false, {L"gone.csv"}, IDOK, false,
         L"C:\\zivra\\docs"},
        {"a folder's name opens it", zplat::FileDialogRequest::OpenFile, true, false, {L"sub"}, 0, false,
         L"C:\\zivra\\docs\\sub"},
        {"two names where one is asked for", zplat::FileDialogRequest::OpenFile, true, false, {L"a.csv", L"b.txt"}, IDOK,
         false, L"C:\\zivra\\docs"},
        {"replacing answered no", zplat::FileDialogRequest::SaveFile, false, true, {L"a.csv"}, IDNO, false,
         L"C:\\zivra\\docs"},
        {"saving into a folder that is not there", zplat::FileDialogRequest::SaveFile, false, false,
         {L"nothere\\x.csv"}, IDOK, false, L"C:\\zivra\\docs"},
        {"a new file to save", zplat::FileDialogRequest::SaveFile, false, true, {L"new.csv"}, 0, true, L"C:\\zivra\\docs"},
        {"a folder that is not there", zplat::FileDialogRequest::PickFolder, false, false, {L"nothere"}, IDOK, false,
         L"C:\\zivra\\docs"},
        {"no name picks the shown folder", zplat::FileDialogRequest::PickFolder, false, false, {}, 0, true,
         L"C:\\zivra\\docs"},
    };
    for (const Case& c : cases) {
        zplat::FileDialogRequest request;
        request.kind = c.kind;
        request.folder = docs;
        request.fileMustExist = c.fileMustExist;
        request.overwritePrompt = c.overwritePrompt;
        bool closed = false;
        // Starts empty, so a callback that never ran fails the comparison below, as every row
        // expects a real folder.
        std::wstring folderAfter;
        if (c.messageBox) answerMessageBox(c.messageBox);
        // Runs while runFileDialog is still on the stack, which is why capturing the locals by
        // reference works. The cast to a reference throws if the window is of another class.
        onModal(zplat::fileDialogClassName(), [&](DuiLib::CWindowWnd& window) {
            auto& dialog = dynamic_cast<zplat::FileDialogWnd&>(window);
            closed = dialog.Choose(c.names);
            folderAfter = dialog.Folder();
            // A dialog that stayed open has to be closed here, or runFileDialog would not return.
            // Cancelling makes it return false, so its answer agrees with the row's closes value.
            if (!closed) dialog.Close(IDCANCEL);
        });
        zplat::FileDialogResult result;
        EXPECT_EQ(zplat::runFileDialog(nullptr, request, &result), c.closes) << c.what;
        EXPECT_EQ(closed, c.closes) << c.what;
        EXPECT_EQ(folderAfter, c.folderAfter) << c.what;
    }
}

// Folders are listed under every filter, before the files and with a backslash at the end. The
// pattern is "*.CSV" while the file is a.csv, so the match must ignore case.
TEST_F(ShellDialogsTest, TheListShowsFoldersThenFilesOfTheType) {
    zplat::FileDialogRequest request;
    request.folder = docs;
    request.filters = {{L"csv files", L"*.CSV"}, {L"All files", L"*.*"}};
    std::vector<std::wstring> first, all, inside;
    onModal(zplat::fileDialogClassName(), [&](DuiLib::CWindowWnd& window) {
        auto& dialog = dynamic_cast<zplat::FileDialogWnd&>(window);
        first = dialog.Listed();
        // Counted from zero: 1 is "All files", which adds b.txt to the list.
        dialog.SetFilterIndex(1);
        all = dialog.Listed();
        // A double click on a folder row opens it.
        pump();
        auto* list = static_cast<DuiLib::CListUI*>(dialog.Manager().FindControl(L"fd_list"));
        // Item 0 is "sub\", as folders come first. Its rectangle is read only after the pump
        // above, so that pending work on the refilled list is done.
        const RECT r = list->GetItemAt(0)->GetPos();
        PostMessageW(dialog.GetHWND(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        // The double click was only posted; nothing opens until the queue is pumped.
        pump();
        inside = dialog.Listed();
        dialog.Close(IDCANCEL);
    });
    // The result pointer may be null here, as the dialog is cancelled and has nothing to give
    // back.
    EXPECT_FALSE(zplat::runFileDialog(nullptr, request, nullptr));
    EXPECT_EQ(first, (std::vector<std::wstring>{L"sub\\", L"a.csv"}));
    EXPECT_EQ(all, (std::vector<std::wstring>{L"sub\\", L"a.csv", L"b.txt"}));
    EXPECT_EQ(inside, (std::vector<std::wstring>{L"c.csv"}));
}

// The first call gets a valid choice but has no room for it: "C:\zivra\docs\a.csv" is 19 units, 20
// with its end, and the buffer holds 10. The call fails and leaves the needed size, 20, in the
// first unit.
TEST_F(ShellDialogsTest, ClassicCallsRefuseWhatTheyCannotWrite) {
    wchar_t small[10] = {0};
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.lpstrFile = small;
    ofn.nMaxFile = 10;
    ofn.lpstrInitialDir = docs.c_str();
    answerFileDialog({L"a.csv"});
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
    EXPECT_EQ(small[0], static_cast<wchar_t>(std::wcslen(L"C:\\zivra\\docs\\a.csv") + 1));

    struct Case {
        DWORD size;
        LPWSTR file;
        DWORD error;
    } cases[] = {{12, small, CDERR_STRUCTSIZE}, {sizeof(ofn), nullptr, CDERR_INITIALIZATION}};
    // Each row spoils one field and keeps the other good, so the error can be traced to it. No
    // dialog is scripted, so the refusal has to come before any window opens.
    for (const Case& c : cases) {
        ofn.lStructSize = c.size;
        ofn.lpstrFile = c.file;
        EXPECT_FALSE(GetOpenFileNameW(&ofn));
        EXPECT_EQ(CommDlgExtendedError(), c.error);
    }
    EXPECT_FALSE(GetOpenFileNameW(nullptr));
    // A dialog nobody scripted fails the test and comes back cancelled.
    ofn.lStructSize = OPENFILENAME_SIZE_88;
    ofn.lpstrFile = small;
    // Passes only if the statement gives exactly one failure with this text. The inner
    // EXPECT_FALSE must therefore hold, since its own failure would be a second one.
    EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(GetSaveFileNameW(&ofn)), "unscripted modal window of class \"DuiFileDialog\"");
    // Zero shows the call ended as a cancel, so the shorter structure size set above was accepted
    // and not refused as CDERR_STRUCTSIZE.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
}

TEST_F(ShellDialogsTest, DialogObjectsInTheirThreeModes) {
    const COMDLG_FILTERSPEC types[] = {{L"csv files", L"*.csv"}, {L"All files", L"*.*"}};
    // One file: the normal display name of the result.
    {
        IFileDialog* dialog = nullptr;
        ASSERT_EQ(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileDialog,
                                   reinterpret_cast<void**>(&dialog)),
                  S_OK);
        EXPECT_EQ(dialog->SetTitle(L"Upload"), S_OK);
        EXPECT_EQ(dialog->SetFileTypes(2, types), S_OK);
        EXPECT_EQ(dialog->SetFileTypes(2, types), E_UNEXPECTED) << "types are set once";
        EXPECT_EQ(dialog->SetFileTypeIndex(0), S_OK);
        IShellItem* folder = nullptr;
        ASSERT_EQ(SHCreateItemFromParsingName(docs.c_str(), nullptr, IID_IShellItem, reinterpret_cast<void**>(&folder)),
                  S_OK);
        EXPECT_EQ(dialog->SetFolder(folder), S_OK);
        // Released before Show, yet the request below still names docs: the dialog must not depend
        // on the caller's reference.
        folder->Release();
        answerFileDialog({L"a.csv"});
        EXPECT_EQ(dialog->Show(nullptr), S_OK);
        IShellItem* item = nullptr;
        ASSERT_EQ(dialog->GetResult(&item), S_OK);
        LPWSTR name = nullptr;
        ASSERT_EQ(item->GetDisplayName(SIGDN_NORMALDISPLAY, &name), S_OK);
        EXPECT_STREQ(name, L"a.csv");
        CoTaskMemFree(name);
        SFGAOF attributes = 0;
        // S_FALSE because only part of what was asked holds: a.csv is in the file system but is no
        // folder, so just that one bit comes back.
        EXPECT_EQ(item->GetAttributes(SFGAO_FILESYSTEM | SFGAO_FOLDER, &attributes), S_FALSE);
        EXPECT_EQ(attributes, SFGAO_FILESYSTEM);
        IShellItem* parent = nullptr;
        ASSERT_EQ(item->GetParent(&parent), S_OK);
        ASSERT_EQ(parent->GetDisplayName(SIGDN_FILESYSPATH, &name), S_OK);
        EXPECT_EQ(std::wstring(name), docs);
        CoTaskMemFree(name);
        parent->Release();
        item->Release();
        ASSERT_EQ(fileDialogRequests().back().title, L"Upload");
        EXPECT_EQ(fileDialogRequests().back().folder, docs);
        EXPECT_TRUE(fileDialogRequests().back().fileMustExist) << "an open dialog's first options";
        // Cancelled: the cancel code, and no result.
        cancelFileDialog();
        // The same object is shown a second time. The cancel must also drop the result of the
        // first showing, or GetResult would still hand out a.csv.
        EXPECT_EQ(dialog->Show(nullptr), HRESULT_FROM_WIN32(ERROR_CANCELLED));
        EXPECT_EQ(dialog->GetResult(&item), E_UNEXPECTED);
        dialog->Release();
    }
    // Several files (0x4200 added) and one folder (0x4060 added): file-system paths.
    struct Case {
        DWORD add;
        std::vector<std::wstring> names;
        std::vector<std::wstring> paths;
        zplat::FileDialogRequest::Kind kind;
    } cases[] = {
        {FOS_ALLOWMULTISELECT | FOS_SHAREAWARE, {L"b.txt", L"a.csv"}, {docs + L"\\b.txt", docs + L"\\a.csv"},
         zplat::FileDialogRequest::OpenFiles},
        {FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_SHAREAWARE, {L"sub"}, {docs + L"\\sub"},
         zplat::FileDialogRequest::PickFolder},
    };
    for (const Case& c : cases) {
        IFileOpenDialog* dialog = nullptr;
        ASSERT_EQ(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                   reinterpret_cast<void**>(&dialog)),
                  S_OK);
        DWORD options = 0;
        ASSERT_EQ(dialog->GetOptions(&options), S_OK);
        // Added to the options read back, since setting the new flags alone would clear the
        // dialog's defaults.
        ASSERT_EQ(dialog->SetOptions(options | c.add), S_OK);
        IShellItem* folder = nullptr;
        ASSERT_EQ(SHCreateItemFromParsingName(docs.c_str(), nullptr, IID_IShellItem, reinterpret_cast<void**>(&folder)),
                  S_OK);
        dialog->SetFolder(folder);
        folder->Release();
        // The first row names b.txt before a.csv, and the paths are compared in order: results
        // follow the choice and are not sorted.
        answerFileDialog(c.names);
        ASSERT_EQ(dialog->Show(nullptr), S_OK);
        EXPECT_EQ(fileDialogRequests().back().kind, c.kind);
        IShellItemArray* items = nullptr;
        ASSERT_EQ(dialog->GetResults(&items), S_OK);
        DWORD count = 0;
        ASSERT_EQ(items->GetCount(&count), S_OK);
        std::vector<std::wstring> paths;
        for (DWORD i = 0; i < count; ++i) {
            IShellItem* item = nullptr;
            ASSERT_EQ(items->GetItemAt(i, &item), S_OK);
            LPWSTR path = nullptr;
            ASSERT_EQ(item->GetDisplayName(SIGDN_FILESYSPATH, &path), S_OK);
            // Copied into the vector before the string is freed on the next line.
            paths.emplace_back(path);
            CoTaskMemFree(path);
            item->Release();
        }
        IShellItem* past = nullptr;
        // With count items the last index is count - 1, so count itself is the first one out of
        // range.
        EXPECT_EQ(items->GetItemAt(count, &past), E_INVALIDARG);
        items->Release();
        EXPECT_EQ(paths, c.paths);
        dialog->Release();
    }
    void* none = nullptr;
    EXPECT_EQ(SHCreateItemFromParsingName(L"C:\\zivra\\nothing", nullptr, IID_IShellItem, &none),
              HRESULT_FROM_WIN32(2));
    EXPECT_EQ(none, nullptr);
}

TEST_F(ShellDialogsTest, ObjectsAnswerOnlyForTheirOwnInterfaces) {
    IUnknown* dialog = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&dialog)),
              S_OK);
    IUnknown* item = nullptr;
    ASSERT_EQ(SHCreateItemFromParsingName(docs.c_str(), nullptr, IID_IUnknown, reinterpret_cast<void**>(&item)),
              S_OK);
    // A refused interface must answer E_NOINTERFACE, and the two kinds of object must not answer
    // for each other.
    comtest::expectInterfaceAnswers({
        {"dialog as IUnknown", dialog, &IID_IUnknown, S_OK},
        {"dialog as IModalWindow", dialog, &IID_IModalWindow, S_OK},
        {"dialog as IFileDialog", dialog, &IID_IFileDialog, S_OK},
        {"dialog as IFileOpenDialog", dialog, &IID_IFileOpenDialog, S_OK},
        {"a dialog is no item", dialog, &IID_IShellItem, E_NOINTERFACE},
        {"item as IUnknown", item, &IID_IUnknown, S_OK},
        {"item as IShellItem", item, &IID_IShellItem, S_OK},
        {"an item is no dialog", item, &IID_IFileDialog, E_NOINTERFACE},
        {"an item is no array", item, &IID_IShellItemArray, E_NOINTERFACE},
    });
    // Zero means this was the last reference, so every interface handed out during the checks was
    // released again; a leaked one would show here as a higher count.
    EXPECT_EQ(item->Release(), 0u);
    EXPECT_EQ(dialog->Release(), 0u);
}

}  // namespace
