// Server-side copy and save tasks against the test cloud: the type sent and shown, one task at a
// time, the messages of a task's run and end, and tasks one after another.
#include <gtest/gtest.h>

#include <list>
#include <string>

#include "common/foundation/ResultCodes.h"
#include "common/resources/RestTaskMgr.h"
#include "common/resources/tests/support/ResourceCloudTest.h"
#include "common/session/NotifyNumbers.h"

using namespace resourcetest;

namespace {

// The id of a task is not known until the server has taken the request, so the status answers are
// scripted for a pattern and not for one full path.
const char kTaskStatus[] = "/ufm/api/v2/tasks/nodes/*";

class RestTaskMgrTest : public ResourceCloudTest {
protected:
    // The base class has to run first, since first() and cloud() are used right after it. The
    // journal is cleared last, so that making the two folders never counts among the requests a
    // test looks at.
    void SetUp() override {
        ResourceCloudTest::SetUp();
        tasks = first()->getRestTaskMgr();
        ASSERT_NE(nullptr, tasks);
        source = makeFolder("source");
        target = makeFolder("target");
        cloud().clearJournal();
    }
    // Lines up count status answers for the polls to come. Tests call it before addRestTask,
    // because polling starts without further help from the test and could otherwise meet the
    // cloud's own answer first.
    void scriptStatus(const std::string& status, int count) {
        Json::Value body(Json::objectValue);
        body["status"] = status;
        scriptJson("GET", kTaskStatus, 200, body, count);
    }
    // Picks the task messages out of all the window received, in order of arrival. The range test
    // relies on the gone message being numbered between running and ended.
    std::vector<int> taskMessages() {
        std::vector<int> numbers;
        for (const auto& got : window().received()) {
            if (got.number >= NOTIFY_MSG_REST_TASK_RUNNING && got.number <= NOTIFY_MSG_REST_TASK_ENDED)
                numbers.push_back(got.number);
        }
        return numbers;
    }
    // Counts each task message that is not the running one as an end, whether gone or ended. The
    // window is not emptied between tasks, so a test that runs several passes the running total:
    // 1, then 2, then 3.
    bool waitForEnd(size_t ends) {
        return waitFor(
            [&] {
                size_t n = 0;
                for (int number : taskMessages()) n += number != NOTIFY_MSG_REST_TASK_RUNNING;
                return n >= ends;
            },
            std::chrono::seconds(30));
    }
    // The six texts are the type, the source owner, the second argument of addRestTask, the target
    // owner, the target folder and the status. The running message fills in the type alone.
    std::vector<std::string> texts(const sessiontest::RecordingWindow::Received& got) {
        std::vector<std::string> out;
        for (size_t i = 0; i < 6; ++i) out.push_back(text(got, i));
        return out;
    }

    RestTaskMgr* tasks = nullptr;
    int64_t source = -1;
    int64_t target = -1;
};

TEST_F(RestTaskMgrTest, SaveIsSentAsCopyAndShownAsSave) {
    ASSERT_EQ(0, tasks->addRestTask(kAlice, 77, {source}, kAlice, target, "save", true));
    EXPECT_EQ("save", tasks->getLastType());
    const std::vector<Json::Value> sent = requests("PUT", "/tasks/nodes");
    ASSERT_EQ(1u, sent.size());
    Json::Value body;
    Json::Reader().parse(sent[0]["body"].asString(), body);
    EXPECT_EQ("copy", body["type"].asString());
    // The cloud answers "Doing" first, then the outcome.
    ASSERT_TRUE(waitForEnd(1));
    EXPECT_EQ((std::vector<int>{NOTIFY_MSG_REST_TASK_RUNNING, NOTIFY_MSG_REST_TASK_ENDED}), taskMessages());
    const auto running = received(NOTIFY_MSG_REST_TASK_RUNNING);
    EXPECT_EQ((std::vector<std::string>{"save", "", "", "", "", ""}), texts(running[0]));
    const auto ended = received(NOTIFY_MSG_REST_TASK_ENDED);
    EXPECT_EQ((std::vector<std::string>{"save", "1001", "77", "1001", std::to_string(target), "Success"}),
              texts(ended[0]));
}

TEST_F(RestTaskMgrTest, SecondRequestWhilePolledIsRefusedAndTheFirstTypeStays) {
    // Forty "Doing" answers keep the first task in its polling while the second request is made,
    // and the single "NotFound" after them ends it.
    scriptStatus("Doing", 40);
    scriptStatus("NotFound", 1);
    ASSERT_EQ(0, tasks->addRestTask(kAlice, 1, {source}, kAlice, target, "copytoperson", false));
    EXPECT_EQ(resultcode::kTaskRunning,
              tasks->addRestTask(kAlice, 2, {source}, kAlice, target, "copytoteam", false));
    // The refused call must neither overwrite the type nor reach the server, hence one PUT for two
    // calls.
    EXPECT_EQ("copytoperson", tasks->getLastType());
    EXPECT_EQ(1u, requests("PUT", "/tasks/nodes").size());
    ASSERT_TRUE(waitForEnd(1));
    // One 230 however many "Doing" answers came.
    EXPECT_EQ((std::vector<int>{NOTIFY_MSG_REST_TASK_RUNNING, NOTIFY_MSG_REST_TASK_GONE}), taskMessages());
    EXPECT_EQ((std::vector<std::string>{"copytoperson", "1001", "1", "1001", std::to_string(target), ""}),
              texts(received(NOTIFY_MSG_REST_TASK_GONE)[0]));
}

TEST_F(RestTaskMgrTest, TaskEndedAtTheFirstPollPostsNoRunningMessage) {
    // Both statuses end a task, but through different messages: "NotFound" gives the gone message,
    // "Forbidden" the ended one with the status as its sixth text.
    struct Case {
        const char* status;
        int number;
    } cases[] = {{"NotFound", NOTIFY_MSG_REST_TASK_GONE}, {"Forbidden", NOTIFY_MSG_REST_TASK_ENDED}};
    size_t ends = 0;
    for (const Case& item : cases) {
        scriptStatus(item.status, 1);
        ASSERT_EQ(0, tasks->addRestTask(kAlice, 0, {source}, kAlice, target, "copytoperson", true));
        ASSERT_TRUE(waitForEnd(++ends)) << item.status;
    }
    EXPECT_EQ((std::vector<int>{NOTIFY_MSG_REST_TASK_GONE, NOTIFY_MSG_REST_TASK_ENDED}), taskMessages());
    EXPECT_EQ("Forbidden", text(received(NOTIFY_MSG_REST_TASK_ENDED)[0], 5));
}

TEST_F(RestTaskMgrTest, EachTaskReportsItsOwnRequest) {
    const int64_t other = makeFolder("other");
    // The rounds send 100, 101 and 102 to target, other and target, so a message built from the
    // request before or after it would show a wrong number or folder.
    for (int round = 0; round < 3; ++round) {
        scriptStatus("NotFound", 1);
        const int64_t destination = round % 2 == 0 ? target : other;
        // A new task may start as soon as the last one's id is clear, while its poller still posts.
        ASSERT_TRUE(waitFor([&] {
            return tasks->addRestTask(kAlice, 100 + round, {source}, kAlice, destination, "copytoperson", true) == 0;
        }));
        ASSERT_TRUE(waitForEnd(static_cast<size_t>(round + 1)));
    }
    const auto gone = received(NOTIFY_MSG_REST_TASK_GONE);
    ASSERT_EQ(3u, gone.size());
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(std::to_string(100 + round), text(gone[round], 2));
        EXPECT_EQ(std::to_string(round % 2 == 0 ? target : other), text(gone[round], 4));
    }
}

TEST_F(RestTaskMgrTest, RefusedRequestLeavesTheManagerIdle) {
    // The 403 is good for one answer, so the second request below gets through to the cloud.
    scriptReply("PUT", "/ufm/api/v2/tasks/nodes", 403, "{\"code\":\"Forbidden\"}", 1);
    EXPECT_NE(0, tasks->addRestTask(kAlice, 0, {source}, kAlice, target, "copytoteam", false));
    // A refused request leaves no type behind, and the next one must not be answered with
    // kTaskRunning.
    EXPECT_EQ("", tasks->getLastType());
    scriptStatus("NotFound", 1);
    EXPECT_EQ(0, tasks->addRestTask(kAlice, 0, {source}, kAlice, target, "copytoteam", false));
    ASSERT_TRUE(waitForEnd(1));
}

}  // namespace
