// Long host sessions with the tests' plug-in: many whole right-clicks in one file-manager session
// and many composed mails (each sent after the plug-in's first cancelled Send) in one mail
// session, with the hosts' windows up. Neither leaves a reference, an advised sink, an open
// handle, a drawing object, a menu, a picture or a window behind: the counts after the run are
// those before it, and at release no object the host handed out is still held.
// Full size (10 000 right-clicks, 1 000 mails) with ZIVRA_STRESS_FULL=1, a tenth otherwise.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/plughosts/tests/PlugHostsTestSupport.h"

namespace plughoststest {
namespace {

bool full() {
    const char* value = std::getenv("ZIVRA_STRESS_FULL");
    return value != nullptr && std::string(value) == "1";
}

// The counts the host reports that a run must give back.
const char* const kCounted[] = {"objects", "sinks",    "handles", "gdi",    "icons",
                                "menus",   "pictures", "windows", "servers"};

struct StressCase {
    std::string role;
    std::vector<std::string> warmUp;  // commands before the counts are first taken
    std::string run;                  // the long command, with the count appended
    long fullCount;
    std::vector<std::pair<std::string, std::string>> expect;  // of the run's answer ("N": the count)
};

TEST(PlugHostsStressTest, LongSessionsLeaveNothingBehind) {
    const StressCase cases[] = {
        {"files",
         {"install TestPlug.dll user", "window", "browse C:\\docs", "menu C:\\docs\\report.docx", "choose 1"},
         "rightclicks C:\\docs\\report.docx 0",
         10000,
         {{"clicks", "N"}, {"invoked", "N"}, {"failures", "0"}, {"loaded", "0"}}},
        {"mail",
         {"install TestPlug.dll user", "window", "start", "compose a@example.com First", "close 1 discard"},
         "compose-many",
         1000,
         {{"composed", "N"}, {"sent", "N"}, {"cancelled", "N"}, {"regions", "N"}, {"open", "0"}}},
    };
    for (const StressCase& c : cases) {
        PlugWorld world;
        ASSERT_TRUE(world.ready());
        const long count = full() ? c.fullCount : c.fullCount / 10;
        testkit::ScopedEnv headless("ZIVRA_DUI", "headless");
        HostSession host({c.role, "--language", "1033", "--mail", "C:\\mail"});
        ASSERT_TRUE(host.started()) << c.role;
        for (const std::string& command : c.warmUp)
            ASSERT_TRUE(host.send(command).ok) << command << ": " << host.lastLine();
        const plughosts::AnswerLine before = host.send("counts");
        ASSERT_TRUE(before.ok);
        const std::string beforeLine = host.lastLine();

        const auto started = std::chrono::steady_clock::now();
        const std::string command = c.run + " " + std::to_string(count) + (c.role == "mail" ? " send" : "");
        const plughosts::AnswerLine run = host.send(command, 3600 * 1000);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        ASSERT_TRUE(run.ok) << command << ": " << host.lastLine();
        std::printf("%s: %ld in %.1f s (%.2f ms each)\n", c.role.c_str(), count, seconds,
                    1000.0 * seconds / count);
        for (const auto& expected : c.expect) {
            const std::string value = expected.second == "N" ? std::to_string(count) : expected.second;
            EXPECT_TRUE(matches(run, expected.first, value)) << host.lastLine();
        }

        const plughosts::AnswerLine after = host.send("counts");
        std::printf("%s before: %s\n%s after:  %s\n", c.role.c_str(), beforeLine.c_str(), c.role.c_str(),
                    host.lastLine().c_str());
        for (const char* key : kCounted) {
            EXPECT_EQ(after[key], before[key])
                << c.role << ": " << key << " before " << before[key] << ", after " << after[key];
        }
        const plughosts::AnswerLine released = host.send("release");
        EXPECT_TRUE(matches(released, "refs", "0")) << host.lastLine();
        EXPECT_TRUE(matches(released, "sinksLeft", "0")) << host.lastLine();
        EXPECT_TRUE(matches(released, "objects", "0")) << host.lastLine();
        EXPECT_TRUE(matches(released, "servers", "0")) << host.lastLine();
        if (c.role == "files") {
            EXPECT_TRUE(matches(released, "dataRefs", "0")) << host.lastLine();
        }
        if (c.role == "mail") {
            // Every mail reached the outbox, as its recipient will read it.
            size_t sent = 0;
            for (const auto& entry : std::filesystem::directory_iterator(world.sub("mail/Outbox"))) {
                sent += entry.path().extension() == ".eml" ? 1 : 0;
            }
            EXPECT_EQ(sent, static_cast<size_t>(count));
        }
    }
}

}  // namespace
}  // namespace plughoststest
