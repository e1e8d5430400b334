// Name rules and name checks of the session's filter.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/session/FilterMgr.h"
#include "common/session/UserContext.h"
#include "common/session/UserContextMgr.h"
#include "tools/testkit/session/SessionTestSupport.h"
#include "tools/testkit/session/TestUserInfoMgr.h"
#include "tools/testkit/session/VeltSupport.h"

using namespace sessiontest;

namespace {

// Puts a session's file filter through its name rules, its check of a full path, and a check
// library that can hold back classified files. The first fixture works on the filter of the
// session its base class sets up, and a rule added there stays for the rest of that test. The
// second fixture first installs the library and the other product, then asks for a filter from a
// new registry, and only then calls isVelt. That order matters, because what is installed when the
// session loads the library decides the answers.
class FilterMgrTest : public SessionTest {
protected:
    // A fatal failure in SetUp keeps googletest from running the test body, so the tests use
    // filter_ without testing it for null.
    void SetUp() override {
        SessionTest::SetUp();
        filter_ = first()->getFilterMgr();
        ASSERT_NE(nullptr, filter_);
    }
    FilterMgr* filter_ = nullptr;
};

TEST_F(FilterMgrTest, ReservedCharactersAndDeviceNamesAreForbidden) {
    struct Case {
        const wchar_t* path;
        bool forbidden;
    };
    // Only the last part of a path counts, up to its first dot: "aux.tar.gz" is the device aux,
    // while "notes.con" is plain notes. The device name must match as a whole, so "console",
    // "com10" and a bare "lpt" pass. A colon is refused inside the name, as in "a:b", but not
    // after the drive letter.
    const Case cases[] = {
        {L"con", true},
        {L"Con.txt", true},
        {L"lpt9", true},
        {L"a|b", true},
        {L"C:\\docs\\NUL", true},
        {L"C:\\docs\\aux.tar.gz", true},
        {L"why?.txt", true},
        {L"say \"hi\"", true},
        {L"a*b", true},
        {L"<tag>", true},
        {L"C:\\data\\a:b", true},
        {L"console", false},
        {L"com10.txt", false},
        {L"notes.con", false},
        {L"lpt", false},
        {L"report.txt", false},
        // A trailing separator tests the whole text, whose colon sits beside separators.
        {L"C:\\data\\", false},
        {L"C:\\data\\con\\", true},
        {L"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.forbidden, filter_->isFiltered(c.path)) << std::wstring(c.path).c_str();
    }
}

TEST_F(FilterMgrTest, AddedRulesMatchByTheirKindInAnyLetterCase) {
    struct Case {
        const wchar_t* rule;
        int kind;
        const wchar_t* path;
        bool forbidden;
    };
    // Most kinds come with a near miss. The extension is what follows the last dot, so TXT does
    // not match "notes.txt.bak". The 27-character rule against a name of one character makes the
    // comparison from the end cope with a rule longer than the text.
    const Case cases[] = {
        {L"TXT", FILTER_EXTENSION, L"C:\\a\\Notes.TxT", true},
        {L"TXT", FILTER_EXTENSION, L"C:\\a\\notes.txt.bak", false},
        {L"~$", FILTER_START_WITH, L"C:\\a\\~$draft.docx", true},
        {L"~$", FILTER_START_WITH, L"C:\\a\\draft~$.docx", false},
        {L".PART", FILTER_END_WITH, L"C:\\a\\movie.part", true},
        {L"a-rule-longer-than-the-name", FILTER_END_WITH, L"C:\\a\\x", false},
        {L"thumbs.db", FILTER_NAME, L"C:\\a\\Thumbs.DB", true},
        {L"thumbs.db", FILTER_NAME, L"C:\\a\\thumbs.db.old", false},
        {L"backup", FILTER_NAME_START, L"C:\\a\\Backup2024", true},
        {L"backup", FILTER_NAME_START, L"C:\\a\\mybackup", false},
        {L"_old", FILTER_NAME_END, L"C:\\a\\report_OLD", true},
        {L"_old", FILTER_NAME_END, L"C:\\a\\report_old.txt", false},
        {L"tmp", FILTER_NAME_CONTAIN, L"C:\\a\\xTMPx", true},
        {L"secret", 3, L"C:\\a\\secret", false},  // an unknown kind never matches
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << std::wstring(c.path).size());
        // Rules must not carry over between cases: the TXT rule of the first case would also
        // forbid "report_old.txt", which a later case expects to pass.
        UserContext* context = registry()->createUserContext(kMainWindow + 5);  // a filter of its own
        FilterMgr* filter = context->getFilterMgr();
        // The path has to pass before the rule is added, otherwise a forbidden result would not
        // prove that the rule caused it.
        EXPECT_FALSE(filter->isFiltered(c.path));
        EXPECT_EQ(0, filter->addFilter(c.rule, c.kind));
        EXPECT_EQ(c.forbidden, filter->isFiltered(c.path));
    }
    // Every name contains the empty text, so a stored empty rule of this kind would forbid every
    // file. The call still reports 0.
    EXPECT_EQ(0, filter_->addFilter(L"", FILTER_NAME_CONTAIN));
    EXPECT_FALSE(filter_->isFiltered(L"anything")) << "an empty rule is ignored";
}

TEST_F(FilterMgrTest, NamesAreCheckedForEmptinessTheDotAndTheLength) {
    const std::wstring folder = L"C:\\folder\\";
    struct Case {
        std::wstring path;
        int result;
    };
    // The limit is 246 UTF-16 units for the name alone, without the folder. 245 letters and a dot
    // are 246 units, so that case fails for its last character and not for its length. 123 emoji
    // make 246 units and pass, 124 make 248 and fail, although each is a single wchar_t in these
    // strings.
    const Case cases[] = {
        {L"", -9408},
        {L"no-folder.txt", -9408},
        {folder, -9408},
        {folder + L"ends-with.", -9408},
        {folder + L"fine.txt", 0},
        {folder + std::wstring(246, L'n'), 0},
        {folder + std::wstring(245, L'n') + L".", -9408},
        {folder + std::wstring(247, L'n'), -9024},
        // Characters outside the basic plane count two units each, as on the disk.
        {folder + std::wstring(123, L'\U0001F600'), 0},
        {folder + std::wstring(124, L'\U0001F600'), -9024},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, filter_->checkFileName(c.path)) << c.path.size();
    }
}

TEST_F(FilterMgrTest, RulesAreAddedWhileOthersTestNames) {
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::thread adder([&] {
        // None of these rules names "con" or "fine.txt", so both answers must stay the same
        // however far the adding has come.
        for (int i = 0; i < 2000; ++i) filter_->addFilter(L"rule" + std::to_wstring(i), FILTER_NAME);
        done = true;
    });
    std::vector<std::thread> testers;
    for (int t = 0; t < 4; ++t) {
        testers.emplace_back([&] {
            while (!done.load()) {
                if (!filter_->isFiltered(L"C:\\a\\con")) ++wrong;
                if (filter_->isFiltered(L"C:\\a\\fine.txt")) ++wrong;
            }
        });
    }
    adder.join();
    for (auto& tester : testers) tester.join();
    EXPECT_EQ(0, wrong.load());
    // The last rule added, asked in upper case, shows that the additions took effect despite the
    // concurrent readers.
    EXPECT_TRUE(filter_->isFiltered(L"C:\\a\\RULE1999"));
}

class VeltTest : public SessionTest {
protected:
    // The registry goes while setup_ still exists, since the fixture's members are destroyed only
    // after TearDown.
    void TearDown() override {
        UserContextMgr::releaseInstance();
        SessionTest::TearDown();
    }
    // A fresh registry whose session loads the library as it is now installed.
    FilterMgr* freshFilter(int networkType) {
        // This ends the contexts of the registry before it, so a filter from an earlier call must
        // not be used afterwards.
        UserContextMgr::releaseInstance();
        UserContext* context = UserContextMgr::getInstance()->createUserContext(kMainWindow);
        testAccountOf(context)->setNetworkType(networkType);
        return context->getFilterMgr();
    }
    // Built together with the fixture, before SetUp runs, so root() has to be usable from the base
    // class's constructor on.
    VeltSetup setup_{root()};
};

TEST_F(VeltTest, ClassifiedFilesAreHeldBackWhereTheCheckApplies) {
    ASSERT_TRUE(setup_.installLibrary("good"));
    ASSERT_TRUE(setup_.installProduct(true));
    struct Case {
        int networkType;
        const wchar_t* path;
        bool held;
        bool checked;
    };
    // The check applies on network types 2 and 9, not on 0 and 1. A name without an extension is
    // checked too.
    const Case cases[] = {
        {2, L"C:\\work\\classified.docx", true, true},   {2, L"C:\\work\\plain.docx", false, true},
        {9, L"C:\\work\\classified.xlsx", true, true},   {9, L"C:\\work\\notes", false, true},
        {2, L"C:\\work\\classified.jpg", false, false},  // never checked
        {2, L"C:\\work\\classified.JPG", true, true},    // the list is exact
        {2, L"C:\\work\\unanswered.docx", true, true},   // no result: held back
        {1, L"C:\\work\\classified.docx", false, false}, {0, L"C:\\work\\classified.docx", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.networkType << " " << std::wstring(c.path).size());
        FilterMgr* filter = freshFilter(c.networkType);
        // Checks are compared as a difference around the one call. The environment count is
        // compared as a total and must be 1 even in the cases where nothing is checked.
        const ScrutinStats before = setup_.stats();
        EXPECT_EQ(c.held, filter->isVelt(c.path));
        const ScrutinStats after = setup_.stats();
        EXPECT_EQ(c.checked ? 1 : 0, after.checks - before.checks);
        EXPECT_EQ(1, after.environments) << "set up once when loaded";
        EXPECT_EQ(0, after.outstanding) << "every result given back";
    }
}

TEST_F(VeltTest, WithoutTheOtherProductNothingIsChecked) {
    ASSERT_TRUE(setup_.installLibrary("good"));
    // The first pass has nothing of the product installed, the second only its registry value.
    // Neither has the program, and both must count as absent.
    for (bool executable : {false, true}) {
        SCOPED_TRACE(executable);
        setup_.removeProduct();
        if (executable) {
            ASSERT_TRUE(setup_.installProduct(false));  // the registry value, no program
        }
        FilterMgr* filter = freshFilter(2);
        EXPECT_FALSE(filter->isVelt(L"C:\\work\\classified.docx"));
        EXPECT_FALSE(FilterMgr::isCorvaneDevice());
    }
    // The same process has just been told false, so the answer cannot be one remembered from an
    // earlier call.
    ASSERT_TRUE(setup_.installProduct(true));
    EXPECT_TRUE(FilterMgr::isCorvaneDevice());
}

TEST_F(VeltTest, ALibraryThatCannotAnswerHoldsBackEveryCheckedFile) {
    ASSERT_TRUE(setup_.installProduct(true));
    struct Case {
        const char* what;
        std::function<bool()> install;
    };
    // Each entry breaks one thing the library needs. Mode 0664 gives the group write permission,
    // which alone is enough to have an otherwise working library refused.
    const Case cases[] = {
        {"no library", [&] { return setup_.removeLibrary(); }},
        {"a library others may change", [&] { return setup_.installLibrary("good", 0664); }},
        {"no SetCheckEnv", [&] { return setup_.installLibrary("noenv"); }},
        {"no CheckFile", [&] { return setup_.installLibrary("nocheck"); }},
        {"no ReleaseMemory", [&] { return setup_.installLibrary("norelease"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The old session ends before the library file is removed or replaced; freshFilter then
        // releases again, with no registry left to end.
        UserContextMgr::releaseInstance();
        ASSERT_TRUE(c.install());
        FilterMgr* filter = freshFilter(2);
        // Without an answer even a plain file is held back. The exempt .png below still passes,
        // because its extension is decided without the library.
        EXPECT_TRUE(filter->isVelt(L"C:\\work\\plain.docx"));
        EXPECT_TRUE(filter->isVelt(L"C:\\work\\classified.docx"));
        EXPECT_FALSE(filter->isVelt(L"C:\\work\\photo.png")) << "never checked";
    }
}

}  // namespace
