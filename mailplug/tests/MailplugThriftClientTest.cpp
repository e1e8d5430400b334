// The mail add-in's client against a stand-in of the client's IPC server in this process: each
// operation's answer and what reached the server, the checks made before anything is connected,
// and the failure values while nothing serves.
#include <gtest/gtest.h>
#include <thrift/TOutput.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "filemenu/shared/tests/support/FakeService.h"
#include "filemenu/shared/tests/support/PluginTestSupport.h"
#include "mailplug/MailplugThriftClient.h"

namespace {

using VessaThriftService::File_Node;
using VessaThriftService::TransTask_RootNode;

// Drives a MailplugThriftClient over Thrift against a handler that writes down each call as one
// line of text, so a test can compare both the client's answer and the exact sequence of requests.
// The fixture shares the handler with the fake server: tests set its fields to steer the answers,
// and calls() copies the record out under the handler's lock. The client finds the server through
// the published port, so withdrawing that port is how a test makes the server unreachable.
class RecordingService : public VessaThriftService::ThriftServiceNull {
public:
    int64_t userId = 1001;
    std::vector<std::string> knownGroups;  // getTask answers these, an empty record for others
    // Empty by default, so until a test sets it only a request for an empty group would throw.
    std::string throwAtGroup;              // getTask throws for this group
    std::atomic<int> userCalls{0};
    // Held by note() and by the fixture's calls(), so the list is not read while a handler method
    // appends to it.
    std::mutex lock;
    std::vector<std::string> calls;

    void note(const std::string& call) {
        std::lock_guard<std::mutex> guard(lock);
        calls.push_back(call);
    }
    int32_t getServiceStatus() override {
        note("getServiceStatus");
        // Thrown after the call is noted, so the request is on record although the client gets a
        // failure.
        throw std::runtime_error("the session is gone");
    }
    int64_t getCurrentUserId() override {
        ++userCalls;
        note("getCurrentUserId");
        return userId;
    }
    void createFolderNoSync(File_Node& folder, const int64_t user, const int32_t userType, const int64_t parent,
                            const std::string& name, const int32_t extraType) override {
        // The fields are joined as user, user type, parent, name, extra type: "1001 1 0 Outlook
        // Attachements 0" is user 1001, type 1, parent 0 and extra type 0.
        note("createFolderNoSync " + std::to_string(user) + " " + std::to_string(userType) + " " +
             std::to_string(parent) + " " + name + " " + std::to_string(extraType));
        folder.id = 777;
        folder.name = name;
    }
    int32_t uploadOutlook(const std::string& path, const int64_t parent, const std::string& group) override {
        note("uploadOutlook " + path + " " + std::to_string(parent) + " " + group);
        return 0;
    }
    void getTask(TransTask_RootNode& task, const std::string& group) override {
        note("getTask " + group);
        // Tested before the known groups, so a group that is in both, as g3 is later, fails
        // instead of being answered.
        if (group == throwAtGroup) throw std::runtime_error("lost");
        // An unknown group leaves the task untouched; the method has no result code, so the empty
        // record is the only sign that the group isn't held.
        for (const std::string& known : knownGroups)
            if (known == group) {
                task.group = group;
                task.name = group + ".txt";
            }
    }
    int32_t pauseTask(const std::string& group) override { return noteGroup("pauseTask", group, 0); }
    // Answers 3 where its neighbours answer 0, so the test can tell a passed-on result from a
    // fixed success value.
    int32_t resumeTask(const std::string& group) override { return noteGroup("resumeTask", group, 3); }
    int32_t delTask(const std::string& group) override { return noteGroup("delTask", group, 0); }

private:
    int32_t noteGroup(const std::string& call, const std::string& group, int32_t result) {
        note(call + " " + group);
        return result;
    }
};

class MailplugThriftClientTest : public plugintest::PluginTest {
protected:
    void SetUp() override {
        // Keeps Thrift's own messages about failed calls out of the test output; the setting is
        // global to the process.
        apache::thrift::GlobalOutput.setOutputFunction([](const char*) {});
        handler_ = std::make_shared<RecordingService>();
        service_ = std::make_unique<plugintest::FakeService>(handler_);
        // A failed assertion leaves SetUp here, so port 0 is not published.
        ASSERT_NE(service_->port(), 0);
        service_->publish();
    }
    void TearDown() override {
        // The port is withdrawn before the server goes, so no client is pointed at a server being
        // destroyed. Some tests have withdrawn it already, so this must also work a second time.
        plugintest::removePublishedPort();
        service_.reset();
    }
    std::vector<std::string> calls() {
        std::lock_guard<std::mutex> guard(handler_->lock);
        return handler_->calls;
    }
    std::shared_ptr<RecordingService> handler_;
    std::unique_ptr<plugintest::FakeService> service_;
};

// The user id is asked for twice: once by the test and once inside createFolderNoSync, which takes
// no user argument and looks it up first. The non-ASCII path must arrive as the same UTF-8 text.
TEST_F(MailplugThriftClientTest, EachOperationReachesTheServerAsItsArgumentsSay) {
    auto client = MailplugThriftClient::create();
    EXPECT_EQ(client->getCurrentUserId(), 1001);
    EXPECT_EQ(client->getServiceStatus(), -1) << "an exception of the server's counts as a failure";
    EXPECT_EQ(client->createFolderNoSync(0, L"Outlook Attachements"), 777);
    EXPECT_EQ(client->uploadOutlook(L"C:\\Docs\\Ünïcode 报告.pdf", 777, L"group-1"), 0);
    EXPECT_EQ(client->pauseTask(L"group-1"), 0);
    EXPECT_EQ(client->resumeTask(L"group-1"), 3);
    EXPECT_EQ(client->delTask(L"group-1"), 0);
    EXPECT_EQ(calls(), (std::vector<std::string>{
                           "getCurrentUserId",
                           "getServiceStatus",
                           "getCurrentUserId",
                           "createFolderNoSync 1001 1 0 Outlook Attachements 0",
                           "uploadOutlook C:\\Docs\\Ünïcode 报告.pdf 777 group-1",
                           "pauseTask group-1",
                           "resumeTask group-1",
                           "delTask group-1",
                       }));
}

// The client asks group by group and appends only records that are filled in: with one entry
// already in the list, g1, g2 and g3 give three entries, as g2 is unknown. In the second part a
// client that went on after the failure at g3 would append g1 again and give two.
TEST_F(MailplugThriftClientTest, TasksOfGroupsTheServerHoldsInTheirOrder) {
    handler_->knownGroups = {"g1", "g3"};
    auto client = MailplugThriftClient::create();
    std::vector<TransTask_RootNode> tasks(1);
    tasks[0].group = "kept";
    EXPECT_EQ(client->getTask({L"g1", L"g2", L"g3"}, tasks), 0);
    ASSERT_EQ(tasks.size(), 3u);
    EXPECT_EQ(tasks[1].group, "g1");
    EXPECT_EQ(tasks[2].group, "g3");
    EXPECT_EQ(tasks[2].name, "g3.txt");

    // A call that fails half-way stops the loop; what came before stays.
    handler_->throwAtGroup = "g3";
    std::vector<TransTask_RootNode> partial;
    EXPECT_EQ(client->getTask({L"g1", L"g3", L"g1"}, partial), -1);
    ASSERT_EQ(partial.size(), 1u);
    EXPECT_EQ(partial[0].group, "g1");
}

// With no server a connection attempt would give -1, so -1000 in the second round shows that the
// argument was refused first. createFolderNoSync answers -1 in both cases, so for it the empty
// call record is what proves the check.
TEST_F(MailplugThriftClientTest, ChecksBeforeConnectingHoldWithOrWithoutAServer) {
    for (bool serving : {true, false}) {
        if (!serving) plugintest::removePublishedPort();
        auto client = MailplugThriftClient::create();
        std::vector<TransTask_RootNode> tasks;
        EXPECT_EQ(client->uploadOutlook(L"", 1, L"g"), -1000);
        EXPECT_EQ(client->uploadOutlook(L"C:\\a", -1, L"g"), -1000);
        EXPECT_EQ(client->uploadOutlook(L"C:\\a", 1, L""), -1000);
        EXPECT_EQ(client->getTask({}, tasks), -1000);
        EXPECT_EQ(client->pauseTask(L""), -1000);
        EXPECT_EQ(client->resumeTask(L""), -1000);
        EXPECT_EQ(client->delTask(L""), -1000);
        EXPECT_EQ(client->createFolderNoSync(-1, L"x"), -1);
        EXPECT_EQ(client->createFolderNoSync(0, L""), -1);
    }
    EXPECT_TRUE(calls().empty()) << "nothing is asked of the server for a refused argument";
}

// Only the published port is gone; the fake server object still exists. Valid arguments get past
// the checks, so the answer is -1 and not the -1000 of a refused argument.
TEST_F(MailplugThriftClientTest, NobodyServingGivesTheFailureValues) {
    plugintest::removePublishedPort();
    auto client = MailplugThriftClient::create();
    std::vector<TransTask_RootNode> tasks;
    EXPECT_EQ(client->getServiceStatus(), -1);
    EXPECT_EQ(client->getCurrentUserId(), -1);
    EXPECT_EQ(client->createFolderNoSync(0, L"Outlook Attachements"), -1);
    EXPECT_EQ(client->uploadOutlook(L"C:\\a", 1, L"g"), -1);
    EXPECT_EQ(client->getTask({L"g"}, tasks), -1);
    EXPECT_EQ(client->pauseTask(L"g"), -1);
    EXPECT_EQ(client->resumeTask(L"g"), -1);
    EXPECT_EQ(client->delTask(L"g"), -1);
}

// The lookup succeeds but yields a negative id, so the client stops there: it returns its own -1,
// not the -3, and sends no folder request.
TEST_F(MailplugThriftClientTest, AFolderWithoutAUserIsNeverAskedFor) {
    handler_->userId = -3;
    EXPECT_EQ(MailplugThriftClient::create()->createFolderNoSync(0, L"Outlook Attachements"), -1);
    EXPECT_EQ(calls(), std::vector<std::string>{"getCurrentUserId"});
}

}  // namespace
