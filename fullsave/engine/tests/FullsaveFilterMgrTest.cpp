// The backup path filter: which paths a task takes, and how the stored paths follow folders that
// were renamed or moved on the disk (asked of the real change-journal service), leave the task in
// hidden places, and reach the volumes' rows.
#include <gtest/gtest.h>

#include "fullsave/engine/FullsaveFilterMgrImpl.h"
#include "fullsave/engine/tests/FullsaveScanTestSupport.h"

using namespace scantest;

namespace {

TEST(FilterTable, WhatTheTaskTakes) {
    // The three stored folders are nested on purpose: C:\A is taken, C:\A\B inside it is not, and
    // C:\A\B\C inside that is taken again. The nearest stored folder at or above a path decides,
    // so C:\A\B\Y is filtered through C:\A\B, while C:\A\B\C\z is taken through C:\A\B\C.
    FullsaveFilterMgrImpl filter(nullptr, {L"C:\\A", L"C:\\A\\B\\C", L"D:\\"}, {L"C:\\A\\B"});
    struct Case {
        const wchar_t* path;
        bool filtered;
    };
    const Case cases[] = {
        {L"C:\\A", false},
        {L"C:\\A\\X", false},
        {L"C:\\A\\X\\Y\\Z\\deeper\\than\\any\\stored\\path", false},
        {L"C:\\A\\B", true},
        {L"C:\\A\\B\\Y", true},
        {L"C:\\A\\B\\C", false},  // its own entry decides over the filtered ancestor
        {L"C:\\A\\B\\C\\z", false},
        {L"C:\\Other", true},     // under no selected folder
        {L"C:\\AB", true},        // a name beginning, not a folder
        {L"C:", true},
        {L"D:", false},           // a drive root in the walk's form
        {L"D:\\x\\y", false},
        {L"E:\\x", true},
        {L"c:\\a\\x", true},      // compared exactly
    };
    for (const Case& c : cases) {
        // The message narrows each wide character to a char, which holds only while the paths in
        // the table stay plain ASCII.
        EXPECT_EQ(c.filtered, filter.isPathFiltered(c.path)) << std::string(c.path, c.path + wcslen(c.path));
    }
    // Unlike isPathFiltered, isFiltered looks at the path's own entry and not at its ancestors.
    // C:\A\X lies under the selected C:\A, yet it gets back whatever the second argument says,
    // whereas a stored path overrides that argument.
    EXPECT_TRUE(filter.isFiltered(L"C:\\A\\B", false));
    EXPECT_FALSE(filter.isFiltered(L"C:\\A", true));
    EXPECT_TRUE(filter.isFiltered(L"C:\\A\\X", true)) << "no entry: the fallback";
    EXPECT_FALSE(filter.isFiltered(L"C:\\A\\X", false));
}

// Follows stored folders and answers the manager's recheck with a count.
class TestFilter : public FullsaveFilterMgrImpl {
public:
    // The rules are borrowed, not copied: they must outlive the filter, and a mask changed later
    // is seen through the same pointer.
    TestFilter(FullsaveDbMgr* dbs, Rules* rules) : FullsaveFilterMgrImpl(nullptr, dbs), rules_(rules) {}
    int rechecks = 0;
    int buildResult = 0;
    std::list<std::wstring> built;

protected:
    SysConfigureMgr* rules() override { return rules_; }
    // The path is recorded before the result is returned, so built also lists the folders whose
    // building was made to fail.
    int buildRemotePath(const std::wstring& path) override {
        built.push_back(path);
        return buildResult;
    }
    void recheckTask() override { ++rechecks; }

private:
    Rules* rules_;
};

class FilterTest : public ScanMachine {
protected:
    // Maps each selected path to its stored file id, which is -1 as long as the id is unknown.
    // getPathInfo fills both maps at once, so the filtered half is dropped here.
    std::map<std::wstring, int64_t> selected() {
        std::map<std::wstring, int64_t> s, f;
        task()->getPathInfo(s, f);
        return s;
    }
    std::map<std::wstring, int64_t> filtered() {
        std::map<std::wstring, int64_t> s, f;
        task()->getPathInfo(s, f);
        return f;
    }
    Rules rules_;
};

TEST_F(FilterTest, ReloadRebuildsTheTableFromTheStoredPaths) {
    folder("A");
    folder("A/B");
    storePaths({L"C:\\A"}, {L"C:\\A\\B"});
    TestFilter filter(dbs_.get(), &rules_);
    // Asked before any reloadPaths: a filter made on the databases already answers from the stored
    // paths.
    EXPECT_TRUE(filter.isPathFiltered(L"C:\\A\\B\\x"));
    // The filtered folder leaves the task, another gets selected.
    ASSERT_EQ(0, task()->updatePathInfo({L"C:\\Z"}, {}, {}, {L"C:\\A\\B"}));
    filter.reloadPaths();
    EXPECT_FALSE(filter.isPathFiltered(L"C:\\A\\B\\x")) << "a removed path stops counting";
    EXPECT_EQ(0u, selected().count(L"C:\\Z")) << "a selected path that does not exist has no id and leaves";
}

TEST_F(FilterTest, AddSelectedIdsTakesDeepSelectedFoldersOfTheDrive) {
    folder("top");
    folder("top/deep");
    folder("top/deep/er");
    storePaths({L"C:\\top", L"C:\\top\\deep\\er"}, {L"C:\\top\\deep"});
    task()->updatePathInfo({L"D:\\x\\y"}, {}, {}, {});
    // With an id of its own and the same depth as a folder that would count, D:\x\y can be kept
    // out only by its drive.
    task()->updateIdByPath(L"D:\\x\\y", 4242);
    TestFilter filter(dbs_.get(), &rules_);
    std::set<int64_t> ids;
    filter.addSelectedIds(L"C:", ids);
    // Of the C: paths, C:\top sits directly under the root and C:\top\deep is filtered, which
    // leaves the id of C:\top\deep\er alone.
    EXPECT_EQ(std::set<int64_t>{id("top/deep/er")}, ids) << "top-level folders come from the root's listing";
}

TEST_F(FilterTest, StoredFoldersFollowTheDisk) {
    ASSERT_TRUE(startService());
    folder("sel");
    folder("sel/skip");
    folder("hidden");
    folder("gone");
    storePaths({L"C:\\sel", L"C:\\gone"}, {L"C:\\sel\\skip"});
    // Ids are taken while the old paths still exist. A rename keeps the id, and that is what ties
    // a stored path to its new place.
    const int64_t sel = id("sel");
    const int64_t skip = id("sel/skip");
    // A path whose id is not known yet.
    folder("late");
    task()->updatePathInfo({L"C:\\late"}, {}, {}, {});
    ASSERT_EQ(-1, selected()[L"C:\\late"]);

    ASSERT_EQ(0, rename(disk("sel").c_str(), disk("renamed").c_str()));
    // The folder itself never gets the hidden attribute, only its new parent does, so it can leave
    // the task only if the folders above it are checked too.
    ASSERT_EQ(0, rename(disk("gone").c_str(), disk("hidden/gone").c_str()));
    ASSERT_TRUE(SetFileAttributesW(L"C:\\hidden", FILE_ATTRIBUTE_HIDDEN));
    rules_.mask = FILE_ATTRIBUTE_HIDDEN;
    // The service learns of the changes through its journal.
    ASSERT_TRUE(usnwatchtest::waitUntil(
        [&] { return Fullsave::getFullPathByFileId(L"C:", sel) == L"C:\\renamed"; }));
    // Both moves must be known to the service before the reload, which would otherwise still be
    // told the old paths.
    ASSERT_TRUE(usnwatchtest::waitUntil(
        [&] { return Fullsave::getFullPathByFileId(L"C:", id("hidden/gone")) == L"C:\\hidden\\gone"; }));

    TestFilter filter(dbs_.get(), &rules_);
    filter.reloadPaths();
    const auto now = selected();
    EXPECT_EQ(sel, now.at(L"C:\\renamed")) << "a renamed folder keeps its place under its new name";
    EXPECT_EQ(0u, now.count(L"C:\\sel"));
    EXPECT_EQ(0u, now.count(L"C:\\gone")) << "moved into a hidden folder: it leaves the task";
    EXPECT_EQ(0u, now.count(L"C:\\hidden\\gone"));
    // One reload handles a rename, a departure and a late id, yet asks for a single recheck.
    EXPECT_EQ(1, filter.rechecks);
    EXPECT_EQ(id("late"), now.at(L"C:\\late")) << "the id is read once the remote chain exists";
    EXPECT_EQ(skip, filtered().at(L"C:\\renamed\\skip")) << "a filtered folder moves with its parent";
    EXPECT_NE(filter.built.end(), std::find(filter.built.begin(), filter.built.end(), L"C:\\renamed"));
    EXPECT_FALSE(filter.isPathFiltered(L"C:\\renamed\\x"));
    EXPECT_TRUE(filter.isPathFiltered(L"C:\\renamed\\skip\\x"));
}

TEST_F(FilterTest, ANewPlaceIsStoredOnlyWhenItsRemoteFoldersExist) {
    ASSERT_TRUE(startService());
    folder("sel");
    storePaths({L"C:\\sel"}, {});
    const int64_t sel = id("sel");
    ASSERT_EQ(0, rename(disk("sel").c_str(), disk("moved").c_str()));
    ASSERT_TRUE(usnwatchtest::waitUntil([&] { return Fullsave::getFullPathByFileId(L"C:", sel) == L"C:\\moved"; }));
    TestFilter filter(dbs_.get(), &rules_);
    // Makes the building of the remote folders fail, so the move is noticed but can't be stored.
    filter.buildResult = -1;
    filter.reloadPaths();
    EXPECT_EQ(sel, selected().at(L"C:\\sel")) << "kept until the server side can follow";
    filter.buildResult = 0;
    // No further rename happens in between: because the old path stayed stored with its id, a
    // second reload finds the same move again and completes it.
    filter.reloadPaths();
    EXPECT_EQ(sel, selected().at(L"C:\\moved"));
}

TEST_F(FilterTest, PathChangesReachTheVolumesRows) {
    folder("A");
    folder("A/B");
    storePaths({L"C:\\A"}, {L"C:\\A\\B"});
    // The rows form a chain through local_parent: the root, then A, then B. The paths stored for
    // the task and these rows are separate records, and applyPathChanges has to bring the first to
    // the second.
    FullsaveLocalNode root;
    root.local_id = Fullsave::kRootFileId;
    root.local_parent = 0;
    root.path = L"C:";
    root.op_type = 1;
    ASSERT_EQ(0, local()->addRootNode(root));
    FullsaveLocalNode a;
    a.local_id = id("A");
    a.local_parent = Fullsave::kRootFileId;
    a.path = L"C:\\A";
    ASSERT_EQ(0, local()->addNode(a));
    FullsaveLocalNode b = a;
    b.local_id = id("A/B");
    b.local_parent = a.local_id;
    b.path = L"C:\\A\\B";
    ASSERT_EQ(0, local()->addNode(b));
    // D: left the task.
    ASSERT_EQ(0, task()->updateVolumeInfo({L"C:"}, {{L"D:", 9}}));
    FullsaveLocalNode d = a;
    d.local_id = 31;
    d.path = L"D:\\kept";
    ASSERT_EQ(0, dbs_->getLocalDb(L"D:")->addNode(d));

    TestFilter filter(dbs_.get(), &rules_);
    filter.clearRemovedVolumes();
    std::map<std::wstring, int64_t> removed;
    // Kind 2 lists the volumes that left the task; D: was put there above and must be gone once
    // its rows are dealt with.
    task()->getVolumeInfo(removed, 2);
    EXPECT_TRUE(removed.empty());
    // No stored path names D:\kept, so its row can be marked only through its volume.
    EXPECT_TRUE(dbs_->getLocalDb(L"D:")->isFilter(31)) << "the whole volume counts as filtered";

    filter.applyPathChanges();
    EXPECT_TRUE(local()->isFilter(b.local_id));
    EXPECT_FALSE(local()->isFilter(a.local_id));
}

}  // namespace
