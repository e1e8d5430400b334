// The add-in's client, settings and availability test: the client's own failure values with
// nothing to reach and through a listener that answers wrongly, the checks made before any
// connection, the per-user settings without a signed-in user, and the three steps of availability.
#include <filesystem>
#include <functional>
#include <string>

#include "docplug/DocplugSettings.h"
#include "docplug/DocplugThriftClient.h"
#include "docplug/tests/support/DocplugTestSupport.h"

namespace docplugtest {
namespace {

using VessaThriftService::TransTask_RootNode;

class DocplugClientTest : public DocplugWindowTest {
protected:
    DocplugThriftClient* client() { return DocplugThriftClient::getInstance(); }
};

// Runs one table of calls twice, first with no port to connect to, then against a listener that
// answers each call with an exception. checkFileExist is the row whose two values differ: 1 (true)
// when nothing is reachable, 0 when the call itself fails.
TEST_F(DocplugClientTest, EachOperationHasItsOwnFailureValue) {
    struct Case {
        const char* what;
        std::function<int64_t(DocplugThriftClient&)> call;
        int64_t unreachable;  // nothing listens at the port
        int64_t wrongReply;   // the listener answers with an exception reply
    };
    TransTask_RootNode node;
    // The arguments are all valid on purpose. An empty path or group would be turned away before
    // connecting and yield -1000, or 0 for delTask, instead of the failure under test.
    const Case cases[] = {
        {"getServiceStatus", [](DocplugThriftClient& c) { return c.getServiceStatus(); }, -1, -1},
        {"getCurrentUserId", [](DocplugThriftClient& c) { return c.getCurrentUserId(); }, -1, -1},
        {"checkFileExist", [](DocplugThriftClient& c) { return c.checkFileExist(42) ? 1 : 0; }, 1, 0},
        {"createFolderNoSync", [](DocplugThriftClient& c) { return c.createFolderNoSync(kUser, 1, 0, L"A", 0).id; }, -1,
         -1},
        {"uploadOffice", [](DocplugThriftClient& c) { return c.uploadOffice(L"C:\\a.docx", 5, L"g"); }, -1, -1},
        {"getTask", [&](DocplugThriftClient& c) { return c.getTask(L"g", node); }, -1, -1},
        {"isTaskExist", [](DocplugThriftClient& c) { return c.isTaskExist(L"g"); }, -1, -1},
        {"delTask", [](DocplugThriftClient& c) { return c.delTask(L"g"); }, -1, -1},
    };
    plugintest::removePublishedPort();
    for (const Case& c : cases) EXPECT_EQ(c.call(*client()), c.unreachable) << c.what << " without a port";
    // The same client object notices the new listener because the published port is read again for
    // every call.
    plugintest::RawListener wrong(plugintest::RawListener::ExceptionReply);
    wrong.publish();
    for (const Case& c : cases) EXPECT_EQ(c.call(*client()), c.wrongReply) << c.what << " with a wrong reply";
}

// Separates refused arguments from unknown groups: the former never reach the engine, the latter
// do and get its answer.
TEST_F(DocplugClientTest, BadArgumentsAreRefusedWithoutAnyCall) {
    TransTask_RootNode node;
    EXPECT_EQ(client()->uploadOffice(L"", 5, L"g"), -1000);
    EXPECT_EQ(client()->uploadOffice(L"C:\\a.docx", -1, L"g"), -1000);
    EXPECT_EQ(client()->getTask(L"", node), -1000);
    EXPECT_EQ(client()->isTaskExist(L""), -1000);
    EXPECT_EQ(client()->delTask(L""), 0);
    // Must stand before the two lookups below, which do reach the engine.
    EXPECT_TRUE(engine->calls().empty());
    // A group the client does not hold comes back without a group id: not an answer.
    EXPECT_EQ(client()->getTask(L"unknown", node), -1);
    EXPECT_EQ(client()->isTaskExist(L"unknown"), -9301);
}

TEST_F(DocplugClientTest, SettingsNeedASignedInUser) {
    using namespace VessaDocplug;
    writeSettings("OfficeVessaPathId=abc\r\nOfficeVessaPath=\\Kept\r\n");
    // A value that is present but no number reads as 0, not as the default -1. The upload dialog
    // turns that 0 into -1.
    EXPECT_EQ(getUserConfigValue(L"SETTINGS", L"OfficeVessaPathId", static_cast<int64_t>(-1)), 0);
    // 2^53 + 1, the first whole number a double cannot hold; it would come back as ...992 if the
    // id passed through one.
    setUserConfigValue(L"SETTINGS", L"OfficeVessaPathId", static_cast<int64_t>(9007199254740993LL));
    EXPECT_EQ(getUserConfigValue(L"SETTINGS", L"OfficeVessaPathId", static_cast<int64_t>(-1)), 9007199254740993LL);
    // Writing one key leaves its neighbour as it was.
    EXPECT_EQ(getUserConfigValue(L"SETTINGS", L"OfficeVessaPath", std::wstring()), L"\\Kept");

    // Kept to show that the two writes made without a user id change nothing.
    const std::string before = readConfig();
    plugintest::deleteRegistryValue(HKEY_CURRENT_USER, L"SOFTWARE\\Halvern\\ZivraApp\\Zivra\\Setting", L"UserID");
    EXPECT_EQ(readUserId(), 0);
    EXPECT_EQ(getUserConfigValue(L"SETTINGS", L"OfficeVessaPath", std::wstring(L"default")), L"default");
    setUserConfigValue(L"SETTINGS", L"OfficeVessaPath", std::wstring(L"\\Elsewhere"));
    setUserConfigValue(L"SETTINGS", L"OfficeVessaPathId", static_cast<int64_t>(3));
    EXPECT_EQ(readConfig(), before);
    // A missing user id reads as 0, and that must not create a settings folder for a user 0.
    EXPECT_FALSE(std::filesystem::exists(folders->localAppData("Zivra/UserData/0")));
    plugintest::writeSetting(L"UserID", L"not a number");
    // An unreadable id ends up like a missing one.
    EXPECT_EQ(readUserId(), 0);
}

// Breaks one condition per row and also counts the questions put to the client. With the personal
// space off or the running event missing the answer is no without asking (0 calls); an offline
// session is found out by asking once.
TEST_F(DocplugClientTest, AvailabilityNeedsThePersonalSpaceTheRunningClientAndAnOnlineSession) {
    struct Case {
        const char* what;
        const wchar_t* personal;  // null: missing
        bool event;
        int status;
        bool available;
        int statusCalls;  // the step stops before asking the client
    };
    const Case cases[] = {
        {"all there", L"1", true, 0, true, 1},
        {"personal space off", L"0", true, 0, false, 0},
        {"personal space missing", nullptr, true, 0, false, 0},
        {"personal space not a number", L"on", true, 0, false, 0},
        {"client not running", L"1", false, 0, false, 0},
        {"session offline", L"1", true, 3, false, 1},
    };
    const std::wstring key = L"SOFTWARE\\Halvern\\ZivraApp\\Zivra\\Setting";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.personal != nullptr) {
            plugintest::writeSetting(L"PersonalOnOff", c.personal);
        } else {
            plugintest::deleteRegistryValue(HKEY_CURRENT_USER, key, L"PersonalOnOff");
        }
        engine->status = c.status;
        // The engine's count runs on over the rows, so each row compares the difference.
        const int before = engine->count("getServiceStatus");
        if (!c.event) releaseRunningEvent();
        EXPECT_EQ(VessaDocplug::isServiceAvailable(), c.available);
        // Taken again at once, since the next row expects the client to look as if it were
        // running.
        holdRunningEvent();
        EXPECT_EQ(engine->count("getServiceStatus") - before, c.statusCalls);
    }
}

}  // namespace
}  // namespace docplugtest
