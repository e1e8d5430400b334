#pragma once
// The resource managers' tests: a signed-in user (alice) on the shared test cloud, reloaded with a
// seed of the test's own (users with mail addresses, one large group), a window registered with
// the session's notification manager, the wait clock sped up for the pollers, and helpers that
// make nodes through the user's own REST client and read the request journal.
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cloudwire/client/RestClient.h"
#include "cloudwire/model/UploadInfo.h"
#include "common/session/ConnectionGuarder.h"
#include "common/session/NetworkMgr.h"
#include "common/session/NotifyMgr.h"
#include "common/session/UserContext.h"
#include "platform/clock/Clock.h"
#include "platform/text/Text.h"
#include "tools/testkit/session/RecordingWindow.h"
#include "tools/testkit/session/SessionTestSupport.h"

namespace resourcetest {

constexpr int64_t kAlice = 1001;
constexpr int64_t kBob = 1002;
constexpr int64_t kCarol = 1003;
constexpr int64_t kDave = 1004;  // no mail address
constexpr int64_t kBigGroup = 7001;
constexpr int64_t kSmallGroup = 7002;  // bob and carol
constexpr int64_t kFirstMember = 2001;

// The login name of group member n (from 0): fixed width, so that no name holds another.
inline std::string memberName(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "m%05d", n);
    return text;
}
inline std::string memberMail(int n) { return memberName(n) + "@members.test"; }

// alice, bob, carol with addresses, dave without; `members` more users, all in group 7001 of
// alice; group 7002 of alice holds bob and carol; `extraGroups` more groups of alice alone.
inline std::string seedWith(int members, int extraGroups = 0) {
    Json::Value seed(Json::objectValue);
    seed["settings"]["tokenLifetimeSeconds"] = 3600;
    Json::Value users(Json::arrayValue);
    const auto addUser = [&users](int64_t id, const std::string& name, const std::string& mail) {
        Json::Value user(Json::objectValue);
        user["id"] = static_cast<Json::Int64>(id);
        user["loginName"] = name;
        user["password"] = name + "-pass";
        user["name"] = name;
        if (!mail.empty()) user["email"] = mail;
        users.append(user);
    };
    addUser(kAlice, "alice", "alice@example.test");
    addUser(kBob, "bob", "bob@example.test");
    addUser(kCarol, "carol", "carol@example.test");
    addUser(kDave, "dave", "");
    Json::Value big(Json::arrayValue);
    for (int n = 0; n < members; ++n) {
        addUser(kFirstMember + n, memberName(n), memberMail(n));
        Json::Value member(Json::objectValue);
        member["loginName"] = memberName(n);
        big.append(member);
    }
    seed["users"] = users;
    Json::Value groups(Json::arrayValue);
    Json::Value group(Json::objectValue);
    group["id"] = static_cast<Json::Int64>(kBigGroup);
    group["name"] = "Big";
    group["owner"] = "alice";
    group["members"] = big;
    groups.append(group);
    Json::Value small(Json::objectValue);
    small["id"] = static_cast<Json::Int64>(kSmallGroup);
    small["name"] = "Small";
    small["owner"] = "alice";
    for (const char* name : {"bob", "carol"}) {
        Json::Value member(Json::objectValue);
        member["loginName"] = name;
        small["members"].append(member);
    }
    groups.append(small);
    for (int n = 0; n < extraGroups; ++n) {
        Json::Value extra(Json::objectValue);
        extra["id"] = static_cast<Json::Int64>(8001 + n);
        extra["name"] = "Extra " + std::to_string(n);
        extra["owner"] = "alice";
        extra["members"] = Json::Value(Json::arrayValue);
        groups.append(extra);
    }
    seed["groups"] = groups;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, seed);
}

inline std::string compact(const Json::Value& value) {
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, value);
}

class ResourceCloudTest : public sessiontest::SessionTest {
protected:
    // The number of members of the big group; a test class may choose more.
    virtual int groupMembers() const { return 3; }
    // How many more groups of alice the seed holds.
    virtual int extraGroups() const { return 0; }

    void SetUp() override {
        SessionTest::SetUp();
        ASSERT_TRUE(cloud().reset(seedWith(groupMembers(), extraGroups())));
        ASSERT_TRUE(signIn("alice"));
        zplat::setClockSpeed(1000);
        window_ = std::make_unique<sessiontest::RecordingWindow>();
        ASSERT_NE(0, window_->handle());
        first()->getNotifyMgr()->addNotifyWnd(window_->handle());
        cloud().clearJournal();
    }
    void TearDown() override {
        UserContextMgr::releaseInstance();
        window_.reset();
        SessionTest::TearDown();
    }

    // A request of the signed-in user's own REST client.
    template <typename Call>
    int withClient(Call call) {
        NetworkMgr* network = first()->getNetworkMgr();
        RestClient* client = network->getRestClient(0);
        ConnectionGuarder guard(first(), client);
        return call(*client);
    }
    // A new folder of alice; its id, or -1.
    int64_t makeFolder(const std::string& name, int64_t parent = 0) {
        FileItem item;
        const int result = withClient([&](RestClient& c) {
            return c.createFolder(kAlice, parent, name, 0, 0, 0, false, 0, item);
        });
        EXPECT_EQ(0, result) << "folder " << name;
        return result == 0 ? item.id : -1;
    }
    // A new file of alice with the content; its id, or -1.
    int64_t makeFile(const std::string& name, const std::string& content, int64_t parent = 0) {
        FileItem request;
        request.ownedBy = kAlice;
        request.parent = parent;
        request.name = name;
        request.size = static_cast<int64_t>(content.size());
        request.fingerprint.algorithm = Fingerprint::NONE;
        FileItem existing;
        UploadInfo info;
        std::string copy = content;
        const int result = withClient([&](RestClient& c) {
            const int pre = c.preUpload(request, existing, info, "");
            if (pre != 0) return pre;
            return c.totalUpload(info.uploadUrl, reinterpret_cast<unsigned char*>(&copy[0]),
                                 static_cast<unsigned>(copy.size()));
        });
        EXPECT_EQ(0, result) << "file " << name;
        return result == 0 ? info.fileId : -1;
    }
    // Moves alice's node to the trash.
    void trash(int64_t id, FILE_TYPE type) {
        EXPECT_EQ(0, withClient([&](RestClient& c) { return c.removeFile(kAlice, id, type); })) << id;
    }

    // Journal entries whose method matches and whose path contains the text.
    std::vector<Json::Value> requests(const std::string& method, const std::string& pathPart) {
        std::vector<Json::Value> found;
        for (const Json::Value& entry : cloud().journal()) {
            if (!method.empty() && entry["method"].asString() != method) continue;
            if (entry["path"].asString().find(pathPart) == std::string::npos) continue;
            found.push_back(entry);
        }
        return found;
    }
    // The recipients of the mails sent, in order.
    std::vector<std::string> mailRecipients() {
        std::vector<std::string> to;
        for (const Json::Value& entry : requests("POST", "/uam/api/v2/mails")) {
            if (entry["path"].asString().find("virusApply") != std::string::npos) continue;
            Json::Value body;
            Json::Reader().parse(entry["body"].asString(), body);
            to.push_back(body["mailTo"][0]["email"].asString());
        }
        return to;
    }

    // Notifications the window received, by number.
    std::vector<sessiontest::RecordingWindow::Received> received(int number) {
        std::vector<sessiontest::RecordingWindow::Received> out;
        for (const auto& got : window_->received()) {
            if (got.number == number) out.push_back(got);
        }
        return out;
    }
    static std::string text(const sessiontest::RecordingWindow::Received& got, size_t slot) {
        return slot < got.strings.size() ? zplat::utf16ToUtf8(got.strings[slot]) : std::string();
    }
    sessiontest::RecordingWindow& window() { return *window_; }

    // Scripts the next count replies of a route.
    void scriptJson(const std::string& method, const std::string& path, int status, const Json::Value& body,
                    int count = 1) {
        scriptReply(method, path, status, compact(body), count);
    }

private:
    std::unique_ptr<sessiontest::RecordingWindow> window_;
};

}  // namespace resourcetest
