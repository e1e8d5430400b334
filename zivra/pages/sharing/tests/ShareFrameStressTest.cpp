// The share dialog over a large directory (label stress; ZIVRA_STRESS_FULL=1 for the full size):
// 20 000 people in three levels, a department of 5 000 ticked at once and invited in one request,
// and the member list that follows it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "tools/testkit/StressSize.h"
#include "zivra/pages/sharing/tests/ShareFrameTestSupport.h"

namespace {

using sharetest::Department;
using sharetest::Person;

class ShareFrameStressTest : public sharetest::ShareFrameTest {};

TEST_F(ShareFrameStressTest, ADepartmentOfThousandsTickedAndInvitedInOneRequest) {
    const int people = testkit::stressSize(20000, 2000);
    const int inBig = testkit::stressSize(5000, 500);
    // Three levels: divisions, departments, teams. "Big" (a department) holds its own people and
    // those of its two teams; the other people spread over the other departments.
    std::vector<Department> departments{{1, "Division A", 0},
                                        {2, "Division B", 0},
                                        {11, "Big", 1},
                                        {111, "Big team 1", 11},
                                        {112, "Big team 2", 11}};
    for (int d = 0; d < 20; ++d) departments.push_back({200 + d, "Dept " + std::to_string(d), 2});
    std::vector<Person> directory;
    for (int i = 0; i < people; ++i) {
        int64_t department = 0;
        if (i < inBig)
            department = i % 3 == 0 ? 11 : (i % 3 == 1 ? 111 : 112);
        else
            department = 200 + i % 20;
        directory.push_back(Person{100000 + i, "Person " + std::to_string(i), department, "", "", ""});
    }
    directory.push_back(Person{sharetest::kAlice, "alice", 111, "", "", ""});
    plant(departments, directory);
    Vessa::UIFileNode n = node("stress");
    double tickSeconds = 0, inviteSeconds = 0;
    runDialog(n, [&](Vessa::ShareFrameV3& dialog) {
        Vessa::MemberTreeNode* division = treeNode("Division A");
        ASSERT_NE(division, nullptr);
        ASSERT_TRUE(clickIn(division, L"Member_treeItem_expand"));
        Vessa::MemberTreeNode* big = treeNode("Big");
        ASSERT_NE(big, nullptr);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(clickIn(big, L"Member_treeItem_check"));
        tickSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ASSERT_EQ(dialog.invited().size(), static_cast<size_t>(inBig)) << "everybody of Big but alice";
        EXPECT_EQ(std::wstring(ctl(L"shareFrame_counts")->GetText().GetData()), std::to_wstring(inBig));
        cloud().clearJournal();
        busyWindows(1);
        const auto sent = std::chrono::steady_clock::now();
        ASSERT_TRUE(click(L"shareFrame_invite"));
        inviteSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
        EXPECT_EQ(puts("addShares"), 1) << "one request carries the whole selection";
        EXPECT_EQ(memberList()->GetCount(), inBig);
        EXPECT_EQ(stripText(), message(L"msg_teamSpace_add_manager_success_setting"));
    });
    EXPECT_EQ(members(n).size(), static_cast<size_t>(inBig));
    std::printf("people %d, department %d: tick %.2f s, invitation and reload %.2f s\n", people, inBig,
                tickSeconds, inviteSeconds);
}

}  // namespace
