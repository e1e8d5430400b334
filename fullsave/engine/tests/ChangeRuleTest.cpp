/*
 * Runs Fullsave::decideChange over a table of node pairs, the stored state against the present
 * one. Each row also scripts the answer to the in-use question and lists the four flags expected
 * back. The loop hands that answer over through a callback and counts the calls, so both the
 * verdict and the number of questions are checked.
 */
#include <gtest/gtest.h>

#include <string>

#include "fullsave/engine/ChangeRule.h"

namespace {

// Type 0 makes a folder, 1 a file. The id is fixed at 7 so that the callback can check which node
// it is asked about.
FullsaveBaseNode entry(int type, int64_t parent, const std::wstring& path, int64_t mtime) {
    FullsaveBaseNode node;
    node.local_id = 7;
    node.local_parent = parent;
    node.type = type;
    node.path = path;
    node.mtime = mtime;
    return node;
}

// Rows are filled by position: swapping two of the five bools still compiles but changes what a
// row expects.
struct Case {
    const char* name;
    FullsaveBaseNode stored;
    FullsaveBaseNode now;
    bool mailStoreInUse;
    bool moved, renamed, rewritten, left;
};

TEST(ChangeRuleTest, TellsAMoveARenameARewriteAndAMailStoreLeftForLater) {
    // Folder rows hold a whole path, file rows a bare name. C:\old\f to C:\new\f under parent 5
    // expects no flag, as the last part is still f; C:\d\f to C:\d\g expects renamed.
    const Case cases[] = {
        {"nothing changed", entry(1, 5, L"a.txt", 10), entry(1, 5, L"a.txt", 10), false, false, false, false,
         false},
        {"another parent", entry(1, 5, L"a.txt", 10), entry(1, 6, L"a.txt", 10), false, true, false, false,
         false},
        {"another name", entry(1, 5, L"a.txt", 10), entry(1, 5, L"b.txt", 10), false, false, true, false,
         false},
        {"another stamp", entry(1, 5, L"a.txt", 10), entry(1, 5, L"a.txt", 11), false, false, false, true,
         false},
        {"moved, renamed and rewritten", entry(1, 5, L"a.txt", 10), entry(1, 6, L"b.txt", 11), false, true,
         true, true, false},
        {"a folder whose parent was renamed", entry(0, 5, L"C:\\old\\f", 10), entry(0, 5, L"C:\\new\\f", 10),
         false, false, false, false, false},
        {"a renamed folder", entry(0, 5, L"C:\\d\\f", 10), entry(0, 5, L"C:\\d\\g", 10), false, false, true,
         false, false},
        {"a folder's stamp is no rewrite", entry(0, 5, L"C:\\d\\f", 10), entry(0, 5, L"C:\\d\\f", 11), false,
         false, false, false, false},
        {"a mail store in use", entry(1, 5, L"m.pst", 10), entry(1, 5, L"m.pst", 11), true, false, false,
         false, true},
        {"a mail store not in use", entry(1, 5, L"m.ost", 10), entry(1, 5, L"m.ost", 11), false, false, false,
         true, false},
        {"the extension's case as written", entry(1, 5, L"m.PST", 10), entry(1, 5, L"m.PST", 11), true, false,
         false, true, false},
    };
    for (const Case& c : cases) {
        int asked = 0;
        const Fullsave::Change change = Fullsave::decideChange(c.stored, c.now, [&](int64_t id) {
            ++asked;
            EXPECT_EQ(7, id) << c.name;
            return c.mailStoreInUse;
        });
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch; the row's name
        // tells which one failed.
        EXPECT_EQ(c.moved, change.moved) << c.name;
        EXPECT_EQ(c.renamed, change.renamed) << c.name;
        EXPECT_EQ(c.rewritten, change.rewritten) << c.name;
        EXPECT_EQ(c.left, change.mailStoreLeft) << c.name;
        // Only a rewritten mail store asks whether it is in use.
        const bool rewrittenStore =
            c.now.type != 0 && c.now.mtime != c.stored.mtime && Fullsave::isMailStore(c.now.path);
        // Stamp 10 to 11 expects one call for m.pst but none for m.PST, whose scripted true must
        // therefore go unused.
        EXPECT_EQ(rewrittenStore ? 1 : 0, asked) << c.name;
    }
}

}  // namespace
