// Tokens and accounts: the process's user, a thread acting as another user, the identifier's
// account, and the buffer rules of the calls.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/knownfolders/KnownFolders.h"
#include "platform/process/Process.h"
#include "platform/shell/Token.h"
#include "platform/text/Text.h"
#include "platform/win/Handle.h"
#include "platform/win/LastError.h"

namespace {

// The passwd record belongs to the C library and a later lookup may overwrite it, so the name is
// copied into a string of its own here. A uid without an account gives an empty string.
std::wstring accountNameOf(uid_t uid) {
    const struct passwd* entry = getpwuid(uid);
    return entry != nullptr ? zplat::utf8ToWide(entry->pw_name) : std::wstring();
}

std::wstring computerName() {
    WCHAR name[MAX_PATH];
    // Goes in as the room in the buffer, in characters, and comes back as the length of the name.
    DWORD length = MAX_PATH;
    return GetComputerNameW(name, &length) ? name : L"";
}

// The account of a token: "domain\name", or empty with the last error.
std::wstring accountOf(HANDLE token) {
    // First of two calls: with no buffer the call must fail and report the size, and the second
    // call gets exactly that many bytes.
    DWORD needed = 0;
    EXPECT_FALSE(GetTokenInformation(token, TokenUser, nullptr, 0, &needed));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    std::vector<unsigned char> information(needed);
    if (!GetTokenInformation(token, TokenUser, information.data(), needed, &needed)) return std::wstring();
    // The SID is reached through a pointer taken from the buffer, so information has to outlive
    // each use of sid.
    PSID sid = reinterpret_cast<TOKEN_USER*>(information.data())->User.Sid;
    WCHAR name[64];
    WCHAR domain[64];
    // The arrays hold 64 characters, but the first lookup is told 1, to force the too-small
    // answer.
    DWORD nameLength = 1;
    DWORD domainLength = 1;
    SID_NAME_USE use = SidTypeInvalid;
    // Too small: the sizes needed, with the zero.
    EXPECT_FALSE(LookupAccountSidW(nullptr, sid, name, &nameLength, domain, &domainLength, &use));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    EXPECT_GT(nameLength, 1u);
    EXPECT_GT(domainLength, 0u);
    // The lengths now hold the sizes needed. Without this check the second lookup would be told of
    // more room than the arrays have.
    if (nameLength > 64 || domainLength > 64) return std::wstring();
    if (!LookupAccountSidW(nullptr, sid, name, &nameLength, domain, &domainLength, &use))
        return std::wstring();
    EXPECT_EQ(SidTypeUser, use);
    // On success the lengths leave out the zero, unlike the sizes of the failed call: "nobody"
    // needs 7 and then reports 6.
    EXPECT_EQ(std::wstring(name).size(), nameLength);
    EXPECT_EQ(std::wstring(domain).size(), domainLength);
    return std::wstring(domain) + L"\\" + name;
}

TEST(TokenTest, TheProcessTokenNamesTheAccountTheProcessRunsAs) {
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    EXPECT_EQ(computerName() + L"\\" + accountNameOf(geteuid()), accountOf(token));
    CloseHandle(token);
    // A started process's token is that of its user too.
    DWORD pid = 0;
    // The child sleeps long enough to be still running while its token is opened and read.
    HANDLE child = zplat::startProcess(std::string("/bin/sleep"), {"30"}, zplat::StartOptions(), &pid);
    ASSERT_NE(nullptr, child);
    ASSERT_TRUE(OpenProcessToken(child, TOKEN_QUERY, &token));
    EXPECT_EQ(computerName() + L"\\" + accountNameOf(geteuid()), accountOf(token));
    CloseHandle(token);
    TerminateProcess(child, 1);
    // The wait lets the killed child end before its handle is closed.
    WaitForSingleObject(child, 10000);
    CloseHandle(child);
}

TEST(TokenTest, AThreadHasATokenOnlyWhileItActsAsAnotherUser) {
    HANDLE token = nullptr;
    EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token));
    // Checked before the skips below, so this half of the test runs for ordinary users too.
    EXPECT_EQ(static_cast<DWORD>(ERROR_NO_TOKEN), GetLastError());
    if (geteuid() != 0) GTEST_SKIP() << "only root can let one thread act as another user";
    const struct passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "the machine has no account nobody";
    // Copied now, because accountNameOf calls getpwuid, which may reuse the record nobody points
    // to.
    const uid_t other = nobody->pw_uid;
    std::wstring seen;
    // Written by the thread and read after join. If the switch of user fails, the ASSERT leaves
    // just the lambda, seen stays empty and the last comparison fails.
    DWORD error = 0;
    std::thread([&] {
        // The system call changes this thread alone (the C library's setresuid changes them all).
        ASSERT_EQ(0, syscall(SYS_setresuid, static_cast<uid_t>(-1), other, static_cast<uid_t>(-1)));
        HANDLE own = nullptr;
        if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &own)) {
            seen = accountOf(own);
            CloseHandle(own);
        } else {
            error = GetLastError();
        }
        // The real and saved ids were left alone by the -1 arguments, which is what permits the
        // way back to 0.
        syscall(SYS_setresuid, static_cast<uid_t>(-1), static_cast<uid_t>(0), static_cast<uid_t>(-1));
    }).join();
    EXPECT_EQ(0u, error);
    EXPECT_EQ(computerName() + L"\\" + accountNameOf(other), seen);
}

TEST(TokenTest, IdentifiersOfNoAccountAndOtherHandlesAreRefused) {
    // S-1-5-32-544, a group of another kind of authority.
    unsigned char group[16] = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 0x02, 0, 0};
    WCHAR name[64];
    WCHAR domain[64];
    DWORD nameLength = 64, domainLength = 64;
    SID_NAME_USE use;
    EXPECT_FALSE(LookupAccountSidW(nullptr, group, name, &nameLength, domain, &domainLength, &use));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NONE_MAPPED), GetLastError());
    // S-1-22-1-4000000000: a uid no account has.
    unsigned char unknown[16] = {1, 2, 0, 0, 0, 0, 0, 22, 1, 0, 0, 0, 0x00, 0x28, 0x6b, 0xee};
    EXPECT_FALSE(LookupAccountSidW(nullptr, unknown, name, &nameLength, domain, &domainLength, &use));
    EXPECT_EQ(static_cast<DWORD>(ERROR_NONE_MAPPED), GetLastError());
    // A lookup on a named other computer must fail as well; the error code is left open.
    EXPECT_FALSE(LookupAccountSidW(L"ELSEWHERE", unknown, name, &nameLength, domain, &domainLength, &use));

    HANDLE token = nullptr;
    // A process handle is no thread, and further down no token either: both calls must name the
    // handle as the fault.
    EXPECT_FALSE(OpenThreadToken(GetCurrentProcess(), TOKEN_QUERY, TRUE, &token));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
    DWORD needed = 0;
    EXPECT_FALSE(GetTokenInformation(GetCurrentProcess(), TokenUser, nullptr, 0, &needed));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    unsigned char small[8];
    EXPECT_FALSE(GetTokenInformation(token, TokenUser, small, sizeof small, &needed));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    EXPECT_GT(needed, sizeof small);
    // The buffer is still too small, yet the expected error is about the class: an unsupported
    // class is refused before the size matters.
    EXPECT_FALSE(
        GetTokenInformation(token, static_cast<TOKEN_INFORMATION_CLASS>(2), small, sizeof small, &needed));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
    CloseHandle(token);
}

}  // namespace
