#pragma once
// zivratest::ProgramWindowTest: the UI test fixture (dui::test::UiTest) with the program's own
// install folder: the shipped skins of zivra/skin and texts of zivra/Language copied into
// "C:\zivra\", the setting key's "AppPath" pointing there, and the UI language of the test
// (English unless the test asks for Chinese). Windows of the program are then built from the very
// skins and texts that ship, so a test sees the names, pictures and texts a user sees.
//
// The program reads its install folder and its language once per process (each source file keeps
// what it read first); CTest runs every test case in a process of its own, so each case chooses
// its language. A case that asks for another language than the process already uses fails at once.
//
// Tests change the installed copies only (extra message keys, a skin with another size), never
// the sources.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/dui/testing/UiTest.h"
#include "tools/testkit/TempDir.h"
#include "zivra/testkit/ShippedFiles.h"

namespace zivratest {

class ProgramWindowTest : public dui::test::UiTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The UI language of the test; tests of both languages override it (see LanguageParam).
    virtual int uiLanguage() const { return kEnglish; }
    bool isChinese() const { return uiLanguage() == kChinese; }
    // "skin/ch" or "skin/en": the language's skin folder below the install folder.
    std::string skinFolder() const;

    // ---- the installed texts ----
    // Sets a key of the language's message file (MSGTITLE, MSGDESC) or of its window texts
    // (COMMON, WINDOWNAME, FRAMELANGUAGEINFO); the other keys stay.
    void setMessageText(const std::wstring& section, const std::wstring& key, const std::wstring& text);
    void setWindowText(const std::wstring& section, const std::wstring& key, const std::wstring& text);
    // A key's text as installed ("" when missing).
    std::wstring messageText(const std::wstring& section, const std::wstring& key) const;
    std::wstring windowText(const std::wstring& section, const std::wstring& key) const;

    // ---- the installed skins ----
    // The text of a skin of the language's folder ("NoticeMsgDailog.xml").
    std::string skinText(const std::string& file) const;
    // Replaces the first occurrence of from in the installed skin; fails the test when absent.
    void editSkin(const std::string& file, const std::string& from, const std::string& to);

private:
    std::unique_ptr<ShippedFiles> shipped_;
};

// The fixture for tables run in both languages: TEST_P over INSTANTIATE_TEST_SUITE_P(Languages,
// <Fixture>, ::testing::Values(kChinese, kEnglish), languageName).
class LanguageParam : public ProgramWindowTest, public ::testing::WithParamInterface<int> {
protected:
    int uiLanguage() const override { return GetParam(); }
};
std::string languageName(const ::testing::TestParamInfo<int>& info);

// Where screenshots of a test go: ZIVRA_TEST_ARTEFACTS, else the folder the test program started in.
std::string artefactPath(const std::string& fileName);

}  // namespace zivratest
