// Eight threads log 10 000 lines each (1 000 at the reduced size), each line in a scope of its
// own, while another thread opens and closes scopes as fast as it can: every line lands in
// Filemenu.log. Run it under the thread sanitizer too (ZIVRA_SANITIZE=thread).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/foundation/CLogAssist.h"
#include "filemenu/shared/LogScope.h"
#include "filemenu/shared/tests/support/PluginTestSupport.h"
#include "tools/testkit/StressSize.h"

namespace {

class LogScopeStressTest : public plugintest::PluginTest {};

TEST_F(LogScopeStressTest, EveryLineOfEightThreadsLandsWhileScopesComeAndGo) {
    // Every start and end of the logger writes a banner, and the churning thread starts and ends
    // it thousands of times on a loaded machine: with the shipped 10 MiB limit the log rolls into
    // a zipped backup and the lines before the roll leave Filemenu.log. The lines are what this
    // test counts, so the log never rolls here.
    std::string config = testkit::readFile(LOG4CPP_CONF);
    const std::string limit = "maxFileSize=10485760";
    ASSERT_NE(config.find(limit), std::string::npos);
    config.replace(config.find(limit), limit.size(), "maxFileSize=1073741824");
    testkit::writeFile(folders_.localAppData("Zivra/log4cpp.conf"), config);
    const int threads = 8;
    const int lines = testkit::stressSize(10000, 1000);
    std::atomic<bool> writing{true};
    std::thread churn([&] {
        while (writing) plugin::LogScope scope(true);
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([t, lines] {
            for (int line = 0; line < lines; ++line) {
                plugin::LogScope scope(true);
                CLogAssist::WriteLog("stress", 1, "Filemenu", 500, 0, "t%d l%d.", t, line);
            }
        });
    }
    for (std::thread& writer : writers) writer.join();
    writing = false;
    churn.join();
    EXPECT_EQ(plugin::LogScope::openScopes(), 0);

    std::vector<std::vector<bool>> seen(threads, std::vector<bool>(lines, false));
    std::istringstream log(testkit::readFile(folders_.localAppData("Zivra/Filemenu.log")));
    std::string text;
    int found = 0;
    while (std::getline(log, text)) {
        int t = -1, line = -1;
        const size_t at = text.find(": (");
        const size_t mark = text.find(") t", at == std::string::npos ? 0 : at);
        if (mark == std::string::npos || std::sscanf(text.c_str() + mark + 2, "t%d l%d.", &t, &line) != 2)
            continue;
        if (t < 0 || t >= threads || line < 0 || line >= lines || seen[t][line]) continue;
        seen[t][line] = true;
        ++found;
    }
    EXPECT_EQ(found, threads * lines) << "lines were lost";
}

}  // namespace
