// The clipboard shared by the user's processes and the global blocks it trades in: text in and
// out, the open rule between threads and processes, what needs it open, and the blocks' locks.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "platform/clipboard/Clipboard.h"
#include "platform/win/LastError.h"
#include "tools/testkit/TempDir.h"

namespace {

// Points the runtime folder at a new temporary directory, so each test starts with an empty store
// and leaves the user's real clipboard alone. runtime_ must be declared before env_, which uses
// its path; on destruction the variable is then restored before the directory goes.
class ClipboardTest : public ::testing::Test {
protected:
    testkit::TempDir runtime_;
    testkit::ScopedEnv env_{"ZIVRA_RUNTIME_DIR", runtime_.path()};
};

// A CF_UNICODETEXT block as a caller lays it out: UTF-16 units with their zero.
HGLOBAL textBlock(const std::u16string& text) {
    // The extra unit is the terminating zero, which c_str() supplies to the copy below.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(char16_t));
    std::memcpy(GlobalLock(block), text.c_str(), (text.size() + 1) * sizeof(char16_t));
    GlobalUnlock(block);
    // The block is the caller's until SetClipboardData accepts it.
    return block;
}

TEST_F(ClipboardTest, TextGoesInAndComesOut) {
    // Asked without opening: a store that does not exist yet counts as empty.
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    ASSERT_TRUE(OpenClipboard(nullptr));
    ASSERT_TRUE(EmptyClipboard());
    HGLOBAL block = textBlock(u"Report 2024.docx");
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, block), block);
    // A second format with a size that is no multiple of two shows that the store keeps plain
    // bytes beside the text.
    HGLOBAL other = GlobalAlloc(GHND, 3);
    EXPECT_NE(SetClipboardData(7, other), nullptr);
    HANDLE got = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(got, nullptr);
    EXPECT_NE(got, block) << "the clipboard hands out a block of its own";
    EXPECT_EQ(GlobalSize(got), 17 * sizeof(char16_t)) << "two bytes per unit, the zero included";
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GlobalLock(got))), u"Report 2024.docx");
    GlobalUnlock(got);
    // No other text format is made up from the Unicode text; a format is there only if it was set.
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
    EXPECT_TRUE(CloseClipboard());

    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    // The two are CF_UNICODETEXT and format 7, counted from the file after closing.
    EXPECT_EQ(CountClipboardFormats(), 2);
    // This opens the clipboard again, which frees the block behind got; got must not be used from
    // here on.
    EXPECT_EQ(zplat::clipboardText(), L"Report 2024.docx");
    ASSERT_TRUE(zplat::setClipboardText(L"second"));
    EXPECT_EQ(zplat::clipboardText(), L"second");
    EXPECT_EQ(CountClipboardFormats(), 1) << "setting the text emptied the clipboard first";
}

TEST_F(ClipboardTest, CallsThatNeedItOpen) {
    HGLOBAL block = textBlock(u"x");
    // Clears the last error so that the 1418 below can only come from the refused call.
    SetLastError(0);
    EXPECT_FALSE(EmptyClipboard());
    EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, block), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
    EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), nullptr);
    EXPECT_FALSE(CloseClipboard());
    EXPECT_EQ(GetLastError(), ERROR_CLIPBOARD_NOT_OPEN);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, nullptr), nullptr) << "no rendering on request";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // The address of a local variable was never handed out by GlobalAlloc, so it is refused
    // without being read.
    int notABlock = 0;
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, &notABlock), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_TRUE(CloseClipboard());
    // Both attempts to set it were refused or made with other handles, so the block still belongs
    // to the test.
    GlobalFree(block);
}

TEST_F(ClipboardTest, OneHolderAtATimeAcrossThreadsAndProcesses) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_TRUE(OpenClipboard(nullptr)) << "the holder may open it again";
    bool otherOpened = true;
    DWORD otherError = 0;
    // A second thread of this process is turned away by the thread mark, before the lock file is
    // even tried.
    std::thread([&] {
        otherOpened = OpenClipboard(nullptr) != FALSE;
        otherError = GetLastError();
        // After a refused opening, CloseClipboard must be refused too; the flag stays false only
        // when both are.
        otherOpened = otherOpened || CloseClipboard();
    }).join();
    EXPECT_FALSE(otherOpened);
    EXPECT_EQ(otherError, static_cast<DWORD>(ERROR_ACCESS_DENIED));

    // Another process of the user can neither open it while we hold it nor miss what we put there.
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_NE(SetClipboardData(CF_UNICODETEXT, textBlock(u"from the parent")), nullptr);
    // One pipe for each direction, so that parent and child take their steps in a fixed order
    // without sleeping.
    int toChild[2], toParent[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(toParent), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char c = 0;
        // The child inherits the parent's open state and lock descriptor but must not pass for the
        // holder. It drops its copy and tries the lock through a descriptor of its own, which the
        // parent's flock blocks.
        const bool refused = !OpenClipboard(nullptr) && GetLastError() == ERROR_ACCESS_DENIED;
        c = refused ? 'r' : 'o';
        if (write(toParent[1], &c, 1) != 1) _exit(3);
        // Waits for the parent's byte, which is sent only after it has closed the clipboard.
        if (read(toChild[0], &c, 1) != 1) _exit(3);  // the parent closed it
        const bool seen = zplat::clipboardText() == L"from the parent";
        const bool set = zplat::setClipboardText(L"from the child");
        // Ends the child here so that it never returns into the test runner. Exit code 2 means
        // wrong content or a failed set, 3 a broken pipe.
        _exit(seen && set ? 0 : 2);
    }
    char c = 0;
    // Waits until the child has made its attempt; closing any earlier could let the child in.
    ASSERT_EQ(read(toParent[0], &c, 1), 1);
    EXPECT_EQ(c, 'r') << "the child opened the clipboard the parent holds";
    EXPECT_TRUE(CloseClipboard());
    ASSERT_EQ(write(toChild[1], &c, 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The parent keeps no content in memory, so it sees what the child wrote.
    EXPECT_EQ(zplat::clipboardText(), L"from the child");
    for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) close(fd);
}

// The text helpers meet callers that lay UTF-16 out themselves: characters beyond the basic plane
// become surrogate pairs, and the store is readable by the user alone.
TEST_F(ClipboardTest, TextIsUtf16BetweenHelpersAndCallersAndTheStoreIsPrivate) {
    // The last character lies beyond the basic plane: one wchar_t here, two UTF-16 units in the
    // block. The text comes to 22 units, so 46 bytes with the zero.
    const std::wstring text = L"\u94FE\u63A5: https://h/p/Ab9 \U0001F4C4";
    ASSERT_TRUE(zplat::setClipboardText(text));
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE got = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(got, nullptr);
    const std::u16string expected = u"\u94FE\u63A5: https://h/p/Ab9 \U0001F4C4";
    EXPECT_EQ(GlobalSize(got), (expected.size() + 1) * sizeof(char16_t));
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GlobalLock(got))), expected);
    GlobalUnlock(got);
    ASSERT_TRUE(EmptyClipboard());
    // Now the other way round: a caller lays out the surrogate pair and the helper must join it
    // into one wide character.
    ASSERT_NE(SetClipboardData(CF_UNICODETEXT, textBlock(u"caller \U0001F600")), nullptr);
    ASSERT_TRUE(CloseClipboard());
    EXPECT_EQ(zplat::clipboardText(), L"caller \U0001F600");

    struct stat data {};
    ASSERT_EQ(stat((runtime_.path() + "/clipboard/data").c_str(), &data), 0);
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ(data.st_mode & 0777, 0600u);
    struct stat folder {};
    ASSERT_EQ(stat((runtime_.path() + "/clipboard").c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

TEST_F(ClipboardTest, GlobalBlocksCountTheirLocks) {
    HGLOBAL block = GlobalAlloc(GHND, 8);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalSize(block), 8u);
    const auto* bytes = static_cast<const unsigned char*>(GlobalLock(block));
    EXPECT_EQ(bytes[0] | bytes[7], 0) << "GMEM_ZEROINIT";
    // The second lock gives the same address and raises the count to 2, which the three unlocks
    // below run down and past zero.
    EXPECT_EQ(GlobalLock(block), bytes);
    EXPECT_TRUE(GlobalUnlock(block)) << "one lock is left";
    EXPECT_FALSE(GlobalUnlock(block));
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_FALSE(GlobalUnlock(block));
    EXPECT_EQ(GetLastError(), 158u) << "not locked";
    EXPECT_EQ(GlobalFree(block), nullptr);
    // The dead handle is only looked up, never followed, so passing it again is defined here: it
    // comes back with an error.
    EXPECT_EQ(GlobalFree(block), block) << "a freed block is no handle any more";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GlobalLock(block), nullptr);
    EXPECT_EQ(GlobalSize(block), 0u);
}

}  // namespace
