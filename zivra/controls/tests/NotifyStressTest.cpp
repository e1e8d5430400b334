// The folder-picker notifies at size, against the test cloud: a folder of 20 000 children expanded
// (its first page of 1 000, folders first, asked for once), and a tree of 2 000 folders created and
// then renamed through the notify, each call answering as it should and the server's tree ending
// as expected. ZIVRA_STRESS_FULL=1 runs the full size; the default run uses a tenth.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/text/Text.h"
#include "tools/testkit/StressSize.h"
#include "zivra/controls/MyFileCommonFileDialogNotify.h"
#include "zivra/controls/tests/NotifyTestSupport.h"
#include "zivra/testkit/SignedInWindowTest.h"

namespace {

using namespace Vessa;
using notifytest::kAlice;

class NotifyStressTest : public zivratest::SignedInWindowTest {
protected:
    void SetUp() override {
        SignedInWindowTest::SetUp();
        if (HasFatalFailure()) return;
        token_ = cloud().signIn("alice", "alice-pass");
        ASSERT_FALSE(token_.empty());
        notify_ = std::make_unique<MyFileCommonFileDialogNotify>(userContext(), 2057);
    }
    CommonFileDialogItemPtr root() {
        CommonFileDialogItemList roots;
        EXPECT_EQ(notify_->listRootItems(nullptr, roots), 0);
        return roots.front();
    }
    static double secondsSince(std::chrono::steady_clock::time_point start) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    std::string token_;
    std::unique_ptr<MyFileCommonFileDialogNotify> notify_;
};

TEST_F(NotifyStressTest, AFolderOfTwentyThousandChildrenShowsItsFirstPage) {
    const int count = testkit::stressSize(20000, 2000);
    const int64_t big = notifytest::makeFolder(cloud(), token_, kAlice, 0, "big");
    const std::vector<int64_t> folders = notifytest::addChildren(cloud(), kAlice, big, count / 2, "d", 0);
    const std::vector<int64_t> files =
        notifytest::addChildren(cloud(), kAlice, big, count - count / 2, "f", 1);
    ASSERT_EQ(static_cast<int>(folders.size() + files.size()), count);
    cloud().clearJournal();
    const auto start = std::chrono::steady_clock::now();
    CommonFileDialogItemList items;
    ASSERT_EQ(
        notify_->listRootItems(notifytest::folderItem(notify_.get(), userContext(), big, L"big"), items), 0);
    std::printf("expanded %d children in %.2f s\n", count, secondsSince(start));
    ASSERT_EQ(items.size(), 1000u);
    EXPECT_EQ(cloud().countRequests("/items"), 1);
    std::vector<std::string> expected;
    for (int i = 0; i < count / 2; ++i) expected.push_back("d" + std::to_string(i));
    std::sort(expected.begin(), expected.end());
    size_t index = 0;
    for (const CommonFileDialogItemPtr& item : items) {
        ASSERT_EQ(zplat::wideToUtf8(item->name), expected[index]) << index;
        ASSERT_EQ(item->isFile, 0);
        ++index;
    }
}

TEST_F(NotifyStressTest, ATreeOfTwoThousandFoldersIsCreatedAndRenamed) {
    const int total = testkit::stressSize(2000, 200);
    const int fanOut = 10;
    const std::wstring base = windowText(L"COMMON", L"common_file_dialog_default_new_folder_name");
    ASSERT_FALSE(base.empty());

    // Breadth first: each folder gets up to fanOut children, all made with the default name.
    struct Made {
        CommonFileDialogItemPtr item;
        int parent;  // index in made, -1 for the root's children
    };
    std::vector<Made> made;
    std::deque<std::pair<CommonFileDialogItemPtr, int>> parents{{root(), -1}};
    auto start = std::chrono::steady_clock::now();
    while (static_cast<int>(made.size()) < total) {
        auto [parent, parentIndex] = parents.front();
        parents.pop_front();
        for (int n = 0; n < fanOut && static_cast<int>(made.size()) < total; ++n) {
            CommonFileDialogItemPtr created;
            ASSERT_EQ(notify_->createFolder(parent, created), 0) << made.size();
            ASSERT_NE(created, nullptr);
            const std::wstring name = n == 0 ? base : base + L"(" + std::to_wstring(n + 1) + L")";
            ASSERT_EQ(created->name, name) << made.size();
            ASSERT_EQ(created->path, parent->path + L"\\" + name);
            made.push_back({created, parentIndex});
            parents.emplace_back(created, static_cast<int>(made.size()) - 1);
        }
    }
    std::printf("created %d folders in %.2f s\n", total, secondsSince(start));

    start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < made.size(); ++i)
        ASSERT_EQ(notify_->renameItem(made[i].item, L"folder" + std::to_wstring(i)), 0) << i;
    std::printf("renamed %d folders in %.2f s\n", total, secondsSince(start));
    // A rename onto a sibling's name is the server's to refuse; an empty one is refused at once.
    if (made.size() > 1 && made[1].parent == made[0].parent) {
        EXPECT_NE(notify_->renameItem(made[1].item, L"folder0"), 0);
    }
    EXPECT_EQ(notify_->renameItem(made[0].item, L""), -5);

    // The server's tree: each folder holds exactly the renamed children it was given.
    std::map<int64_t, std::vector<std::string>> expected;
    expected[0];
    for (size_t i = 0; i < made.size(); ++i) {
        const int64_t parentId = made[i].parent < 0 ? 0 : made[made[i].parent].item->data->id;
        expected[parentId].push_back("folder" + std::to_string(i));
        expected[made[i].item->data->id];
    }
    for (auto& [folder, names] : expected) {
        std::sort(names.begin(), names.end());
        std::vector<std::string> server = notifytest::serverChildren(cloud(), token_, kAlice, folder);
        std::sort(server.begin(), server.end());
        ASSERT_EQ(server, names) << "folder " << folder;
    }
    // And through the notify: a folder's listing shows its renamed children.
    CommonFileDialogItemList children;
    ASSERT_EQ(notify_->listRootItems(made[0].item, children), 0);
    EXPECT_EQ(children.size(), expected[made[0].item->data->id].size());
}

}  // namespace
