// The transfer operations from the plug-ins' side: the refusals, the groups the three uploads
// queue as the transfer engine records them, the notification of a menu-extension upload, the
// controls acting on the named group only, and the uploads' end on the test cloud.
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "relayhub/tests/RelayhubCloudSupport.h"
#include "relayhub/tests/RelayhubTestSupport.h"

namespace relayhubtest {
namespace {

using VessaThriftService::File_Node;
using VessaThriftService::ThriftServiceClient;
using VessaThriftService::TransTask_RootNode;

// Gives the tests five small files, two of them in a folder, and wraps the plug-in calls so that a
// failed connection is reported where it happens. The host is left to the test to start.
class ThriftServiceTransfersTest : public RelayhubTest {
protected:
    void SetUp() override {
        RelayhubTest::SetUp();
        std::filesystem::create_directories(sub("data/dir"));
        for (const char* name : {"a.txt", "b.txt", "c.txt", "dir/one.bin", "dir/two.bin"}) {
            // The name selects the pattern and 3000 is the length. The hash may differ between
            // standard libraries, so the content is remembered rather than expected as a constant.
            const std::string content = patternContent(std::hash<std::string>()(name) % 1000, 3000);
            ASSERT_TRUE(testkit::writeFile(sub(std::string("data/") + name), content));
            contents_[name] = content;
        }
    }
    // Uses EXPECT because the ASSERT macros return without a value and do not compile in a
    // function that returns one. After a failed call the caller gets a record with its initial
    // values.
    TransTask_RootNode task(const std::string& group) {
        TransTask_RootNode node;
        EXPECT_TRUE(callPlugin([&](ThriftServiceClient& c) { c.getTask(node, group); }));
        return node;
    }
    int32_t call(const std::function<int32_t(ThriftServiceClient&)>& f) {
        // The start value is none of the codes the tests expect (0, -1000, -9301), so a call that
        // never ran cannot look like a right answer.
        int32_t result = 12345;
        EXPECT_TRUE(callPlugin([&](ThriftServiceClient& c) { result = f(c); }));
        return result;
    }
    // Keyed by the path below data, for example "dir/one.bin", and compared with the cloud after
    // the uploads.
    std::map<std::string, std::string> contents_;
};

TEST_F(ThriftServiceTransfersTest, RefusalsAnswerTheirCodesAndPostNothing) {
    ASSERT_TRUE(startHost());
    // The window is registered before the first refusal; a notification posted earlier would be
    // missed and the count at the end would prove nothing.
    NotificationWindow window;
    ASSERT_EQ(0, call([&](auto& c) { return c.addNotify(window.handle()); }));
    struct Case {
        const char* what;
        std::function<int32_t(ThriftServiceClient&)> call;
        int32_t expected;
    };
    // This file exists, so the cases that use it are refused for their parent, user or owner and
    // not for a missing source.
    const std::string a = "C:\\data\\a.txt";
    const std::vector<Case> cases = {
        {"upload of an empty path", [&](auto& c) { return c.upload("", 0, kAlice, 1, "g"); }, -1000},
        {"upload under a negative parent", [&](auto& c) { return c.upload(a, -1, kAlice, 1, "g"); }, -1000},
        {"upload for user 0", [&](auto& c) { return c.upload(a, 0, 0, 1, "g"); }, -1000},
        {"upload for an owner without a context", [&](auto& c) { return c.upload(a, 0, kBob, 1, "g"); },
         -1000},
        {"upload of a path that is not UTF-8",
         [&](auto& c) { return c.upload("C:\\\xff\xfe", 0, kAlice, 1, "g"); }, -1000},
        {"uploadOutlook of an empty path", [&](auto& c) { return c.uploadOutlook("", 0, "g"); }, -1000},
        {"uploadOffice under a negative parent", [&](auto& c) { return c.uploadOffice(a, -5, "g"); }, -1000},
        {"pauseTask of no group", [](auto& c) { return c.pauseTask(""); }, -1000},
        {"resumeTask of no group", [](auto& c) { return c.resumeTask(""); }, -1000},
        {"delTask of no group", [](auto& c) { return c.delTask(""); }, -1000},
        {"isTaskExist of no group", [](auto& c) { return c.isTaskExist(""); }, -1000},
        {"isTaskExist of a group never made", [](auto& c) { return c.isTaskExist("never-made"); }, -9301},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, call(c.call)) << c.what;
    // For an unknown or empty group getTask still answers with a record, so callers tell "not
    // found" by the empty group name and not by an error.
    EXPECT_EQ(TransTask_RootNode(), task("")) << "no group: every field at its initial value";
    EXPECT_EQ("", task("never-made").group);
    // The notify thread sends in order: once the last message is here, any 2071 would be too.
    ASSERT_EQ(0, call([](auto& c) { return c.sendMessage(9999, "end", "", "", "", ""); }));
    ASSERT_TRUE(waitFor([&] { return window.has("9999|end|||||||"); }));
    // Counted after the end message has arrived. Counting straight after the refusals could give 0
    // just because a message was still on its way.
    EXPECT_EQ(0, window.count("2071|1|||||||")) << "a failing upload posts nothing";
}

TEST_F(ThriftServiceTransfersTest, GroupsAreQueuedAndControlledOneByOneThenUploaded) {
    ASSERT_TRUE(startHost());
    File_Node target;
    ASSERT_TRUE(callPlugin([&](ThriftServiceClient& c) { c.createFolder(target, kAlice, 1, 0, "Up"); }));
    // The later checks compare the groups' parent with this id, and 0 would mean the user's root
    // instead of the new folder.
    ASSERT_GT(target.id, 0);
    NotificationWindow window;
    ASSERT_EQ(0, call([&](auto& c) { return c.addNotify(window.handle()); }));

    // The host is not online yet: nothing runs, every group waits where it was put.
    ASSERT_EQ(0, call([&](auto& c) { return c.upload("C:\\data\\a.txt", target.id, kAlice, 1, "ga"); }));
    ASSERT_EQ(0, call([&](auto& c) { return c.upload("C:\\data\\dir", target.id, kAlice, 1, "gd"); }));
    ASSERT_EQ(0, call([&](auto& c) { return c.uploadOutlook("C:\\data\\b.txt", target.id, "gb"); }));
    ASSERT_EQ(0, call([&](auto& c) { return c.uploadOffice("C:\\data\\c.txt", target.id, "gc"); }));

    // The type tells which call queued the group: 1 for upload, 16 for uploadOutlook, 32 for
    // uploadOffice. The fileType is 1 for a file and 0 for a folder, and the name is the last part
    // of the source path.
    struct Expected {
        const char* group;
        int32_t type;
        int32_t fileType;
        const char* source;
        const char* name;
    } expected[] = {
        {"ga", 1, 1, "C:\\data\\a.txt", "a.txt"},
        {"gd", 1, 0, "C:\\data\\dir", "dir"},
        {"gb", 16, 1, "C:\\data\\b.txt", "b.txt"},
        {"gc", 32, 1, "C:\\data\\c.txt", "c.txt"},
    };
    for (const Expected& e : expected) {
        const TransTask_RootNode node = task(e.group);
        EXPECT_EQ(e.group, node.group);
        EXPECT_EQ(e.type, node.type) << e.group;
        EXPECT_EQ(e.fileType, node.fileType) << e.group;
        EXPECT_EQ(e.source, node.source) << e.group;
        EXPECT_EQ(e.name, node.name) << e.group;
        EXPECT_EQ(std::to_string(target.id), node.parent) << e.group;
        // uploadOutlook and uploadOffice take no user, yet their groups must carry the signed-in
        // user and user type 1, just like those of upload.
        EXPECT_EQ(kAlice, node.userId) << e.group;
        EXPECT_EQ(1, node.userType) << e.group;
        EXPECT_EQ(1, node.status) << e.group << " waits";
        // isTaskExist answers with a code, not a truth value: 0 means the group is queued and
        // -9301 that it is not.
        EXPECT_EQ(0, call([&](auto& c) { return c.isTaskExist(e.group); })) << e.group;
    }
    // One 2071 per menu-extension upload, none for the add-ins' uploads.
    ASSERT_EQ(0, call([](auto& c) { return c.sendMessage(9999, "end", "", "", "", ""); }));
    ASSERT_TRUE(waitFor([&] { return window.has("9999|end|||||||"); }));
    // The two are for "ga" and "gd". The folder counts once although it holds two files.
    EXPECT_EQ(2, window.count("2071|1|||||||"));

    // Each control acts on the group it names.
    EXPECT_EQ(0, call([](auto& c) { return c.pauseTask("ga"); }));
    // Status 8 is paused and 1 is waiting. The controls are tried while the host is offline, so no
    // group can finish between a control and its check.
    EXPECT_EQ(8, task("ga").status);
    EXPECT_EQ(1, task("gb").status) << "the other groups go on waiting";
    EXPECT_EQ(0, call([](auto& c) { return c.delTask("gb"); }));
    EXPECT_EQ(-9301, call([](auto& c) { return c.isTaskExist("gb"); }));
    EXPECT_EQ(0, call([](auto& c) { return c.isTaskExist("ga"); })) << "a paused group stays queued";
    EXPECT_EQ(0, call([](auto& c) { return c.isTaskExist("gc"); }));
    EXPECT_EQ(0, call([](auto& c) { return c.resumeTask("ga"); }));
    // Resuming puts the group back to waiting, not running, because the host is still not online.
    EXPECT_EQ(1, task("ga").status);

    // The host answers with the mode asked for and the mode in force, so "mode 0 0" means the
    // switch took effect. From here on the queued groups can run.
    ASSERT_EQ("mode 0 0", hostCommand("mode 0"));
    // "gb" is left out because it was deleted above.
    std::vector<GroupFollow> groups = {{"ga"}, {"gd"}, {"gc"}};
    ASSERT_TRUE(followUntilDone(groups, 120000)) << "the groups leave the queue once uploaded";

    // The local variable hides the member function of the same name, hence the this-> in the call.
    const std::string token = this->token();
    std::string reason;
    EXPECT_TRUE(sameFilesOnCloud(cloud(), token, kAlice, target.id,
                                 {{"a.txt", contents_["a.txt"]}, {"c.txt", contents_["c.txt"]}}, reason))
        << reason;
    const auto children = cloudChildren(cloud(), token, kAlice, target.id);
    EXPECT_EQ(0u, children.count("b.txt")) << "a deleted group uploads nothing";
    // This must stop the test when the folder is missing, because children.at("dir") below would
    // throw.
    ASSERT_EQ(1u, children.count("dir"));
    // The cloud folder lists its files by bare name, while contents_ has them under "dir/", so the
    // keys are paired by hand.
    EXPECT_TRUE(sameFilesOnCloud(
        cloud(), token, kAlice, children.at("dir")["id"].asInt64(),
        {{"one.bin", contents_["dir/one.bin"]}, {"two.bin", contents_["dir/two.bin"]}}, reason))
        << reason;
}

}  // namespace
}  // namespace relayhubtest
