// Sealing a secret for the current user: it opens again only with the user's key and the same
// entropy, a change of any byte is refused, the key is made once and is the user's alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/crypt/ProtectedData.h"
#include "platform/win/LastError.h"
#include "tools/testkit/TempDir.h"

namespace {

// Fixture that gives each test a key folder of its own under a temporary directory and wraps the
// two calls, so that a test handles strings instead of blobs. Both wrappers free what the calls
// hand out before they return.
class ProtectedDataTest : public ::testing::Test {
protected:
    testkit::TempDir dir_;
    // Declared after dir_ because its initialiser calls dir_.sub; members are built in order of
    // declaration and go away in reverse, so the folder outlasts the setting that points to it.
    testkit::ScopedEnv keys_{"ZIVRA_PROTECT_DIR", dir_.sub("protect")};

    // The blob borrows the string's own bytes, so the string must outlive the call. An empty
    // string still gives a non-null pointer with length 0, which keeps "no data" apart from "no
    // argument".
    static DATA_BLOB blobOf(std::string& bytes) {
        return DATA_BLOB{static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(&bytes[0])};
    }
    // Sealed bytes of the text; empty on failure.
    std::string seal(std::string text, const wchar_t* description = nullptr, std::string* entropy = nullptr) {
        DATA_BLOB in = blobOf(text), out{0, nullptr};
        DATA_BLOB extra = entropy ? blobOf(*entropy) : DATA_BLOB{0, nullptr};
        if (!CryptProtectData(&in, description, entropy ? &extra : nullptr, nullptr, nullptr, 0, &out))
            return "";
        // Copied by length, not as a C string, because sealed bytes can hold zeros.
        std::string sealed(reinterpret_cast<char*>(out.pbData), out.cbData);
        LocalFree(out.pbData);
        return sealed;
    }
    // Opens them: the error (0 when it opened), the text and the description.
    DWORD open(std::string sealed, std::string& text, std::wstring* description = nullptr,
               std::string* entropy = nullptr) {
        DATA_BLOB in = blobOf(sealed), out{0, nullptr};
        DATA_BLOB extra = entropy ? blobOf(*entropy) : DATA_BLOB{0, nullptr};
        LPWSTR said = nullptr;
        // The description is asked for only when the caller wants it; otherwise said stays null
        // and the LocalFree below has nothing to do. On failure the last error is read at once,
        // before another call could replace it.
        if (!CryptUnprotectData(&in, description ? &said : nullptr, entropy ? &extra : nullptr, nullptr,
                                nullptr, 0, &out))
            return GetLastError();
        text.assign(reinterpret_cast<char*>(out.pbData), out.cbData);
        LocalFree(out.pbData);
        if (description) *description = said;
        LocalFree(said);
        return 0;
    }
    // Uses lstat, so a link reports on itself and not on its target. 01000 lies outside the 0777
    // mask, so a path that cannot be examined never equals a real mode.
    static unsigned modeOf(const std::string& path) {
        struct stat st;
        return lstat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 01000;
    }
};

TEST_F(ProtectedDataTest, WhatIsSealedOpensWithItsDescription) {
    // Covers the lengths that tend to break: no bytes, a zero byte in the middle (the explicit 3
    // keeps it) and a text of 100000 bytes.
    for (const std::string& secret :
         {std::string("alice-pass"), std::string(), std::string("a\0b", 3), std::string(100000, 'x')}) {
        const std::string sealed = seal(secret, L"Zivra sign-in");
        ASSERT_FALSE(sealed.empty());
        EXPECT_EQ(sealed.find(secret.empty() ? "\x01\x02" : secret), std::string::npos)
            << "no clear text inside";
        std::string text;
        std::wstring description;
        ASSERT_EQ(0u, open(sealed, text, &description));
        EXPECT_EQ(text, secret);
        EXPECT_EQ(description, L"Zivra sign-in");
    }
    // Two seals of one text differ (a fresh nonce each time).
    EXPECT_NE(seal("same"), seal("same"));
}

TEST_F(ProtectedDataTest, AChangedBlobOtherEntropyOrAnotherKeyIsRefused) {
    std::string entropy = "per-user salt";
    const std::string sealed = seal("alice-pass", nullptr, &entropy);
    ASSERT_FALSE(sealed.empty());
    std::string text;
    EXPECT_EQ(0u, open(sealed, text, nullptr, &entropy));
    EXPECT_EQ(ERROR_INVALID_DATA, open(sealed, text)) << "without the entropy";
    std::string other = "other salt";
    EXPECT_EQ(ERROR_INVALID_DATA, open(sealed, text, nullptr, &other));
    // Flips one bit in each byte in turn, so marker, nonce, encrypted part and tag are all
    // covered. The entropy given is the right one, which leaves the change as the reason for the
    // refusal.
    for (size_t at = 0; at < sealed.size(); ++at) {
        std::string changed = sealed;
        changed[at] = static_cast<char>(changed[at] ^ 0x20);
        EXPECT_NE(0u, open(changed, text, nullptr, &entropy)) << "byte " << at;
    }
    EXPECT_EQ(ERROR_INVALID_DATA, open(sealed.substr(0, sealed.size() - 1), text, nullptr, &entropy));
    EXPECT_EQ(ERROR_INVALID_DATA, open("", text));
    // Starts with the right marker but has 22 bytes, fewer than the 32 that marker, nonce and tag
    // take together (4 + 12 + 16).
    EXPECT_EQ(ERROR_INVALID_DATA, open("ZPD1 and not much more", text));
    // Another user's key (another key folder) opens nothing.
    testkit::ScopedEnv elsewhere("ZIVRA_PROTECT_DIR", dir_.sub("another-user"));
    EXPECT_EQ(ERROR_INVALID_DATA, open(sealed, text, nullptr, &entropy));
}

TEST_F(ProtectedDataTest, TheKeyIsMadeOnceAndIsTheUsersAlone) {
    std::vector<std::thread> threads;
    std::vector<std::string> sealed(8);
    // No key exists yet, so the eight threads compete to make the first one. Each writes its own
    // element of a vector sized beforehand, so the results need no lock.
    for (size_t i = 0; i < sealed.size(); ++i) threads.emplace_back([&, i] { sealed[i] = seal("secret"); });
    for (auto& t : threads) t.join();
    for (const std::string& s : sealed) {
        std::string text;
        EXPECT_EQ(0u, open(s, text)) << "every seal made at once is under the one key";
    }
    EXPECT_EQ(modeOf(dir_.sub("protect")), 0700u);
    EXPECT_EQ(modeOf(dir_.sub("protect/masterkey")), 0600u);
    EXPECT_EQ(testkit::readFile(dir_.sub("protect/masterkey")).size(), 32u);

    // A key others could read is no longer a secret: not used.
    ASSERT_EQ(0, chmod(dir_.sub("protect/masterkey").c_str(), 0644));
    std::string text;
    EXPECT_EQ(ERROR_ACCESS_DENIED, open(sealed[0], text));
    EXPECT_TRUE(seal("x").empty());
    ASSERT_EQ(0, chmod(dir_.sub("protect/masterkey").c_str(), 0600));
    // With the mode put back the same blob opens again, so the refusal neither replaced the key
    // nor was remembered.
    EXPECT_EQ(0u, open(sealed[0], text));
    // A link in the key's place is not read through.
    testkit::ScopedEnv planted("ZIVRA_PROTECT_DIR", dir_.sub("planted"));
    ASSERT_EQ(0, mkdir(dir_.sub("planted").c_str(), 0700));
    // The link leads to the very key that sealed the blob, in a folder with the right mode.
    // Following it would open the blob, so the refusal can come only from the link.
    ASSERT_EQ(0, symlink(dir_.sub("protect/masterkey").c_str(), dir_.sub("planted/masterkey").c_str()));
    EXPECT_EQ(ERROR_ACCESS_DENIED, open(sealed[0], text));
}

TEST_F(ProtectedDataTest, MissingArgumentsAndTheMachineFormAreRefused) {
    std::string bytes = "x";
    DATA_BLOB in{1, reinterpret_cast<BYTE*>(&bytes[0])}, out{0, nullptr};
    EXPECT_FALSE(CryptProtectData(nullptr, nullptr, nullptr, nullptr, nullptr, 0, &out));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
    EXPECT_FALSE(CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
    // A length without a pointer counts as a missing argument, not as a malformed blob.
    DATA_BLOB broken{4, nullptr};
    EXPECT_FALSE(CryptUnprotectData(&broken, nullptr, nullptr, nullptr, nullptr, 0, &out));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
    EXPECT_FALSE(CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_LOCAL_MACHINE, &out));
    EXPECT_EQ(ERROR_NOT_SUPPORTED, GetLastError());
    EXPECT_TRUE(CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out));
    LocalFree(out.pbData);
    EXPECT_EQ(nullptr, LocalFree(nullptr));
}

}  // namespace
