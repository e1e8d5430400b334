/*
 * Checks that starts and ends of the library are counted, and that trace objects write their entry
 * and exit lines while it runs. The tests share one log folder and one log file, so a check looks
 * at what the log gained since a LogGrowth object was made, not at the whole text. The lifecycle
 * test takes the configuration away first, then puts it back. The elapsed-time test is plain
 * arithmetic and needs neither log nor library.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <string>

#include "cloudwire/client/RestClient.h"
#include "cloudwire/client/TraceObject.h"
#include "platform/clock/Clock.h"
#include "tools/testkit/TempDir.h"

namespace {

// The pattern writes the bare message and a newline, so the tests can search for exact text. The
// file named here is not the one they read, which is ZivraSDK.log.
const char kLogConfig[] =
    "log4cpp.rootCategory=DEBUG, file\n"
    "log4cpp.appender.file=org.apache.log4cpp.FileAppender\n"
    "log4cpp.appender.file.fileName=placeholder.log\n"
    "log4cpp.appender.file.layout=org.apache.log4cpp.PatternLayout\n"
    "log4cpp.appender.file.layout.ConversionPattern=%m%n\n";

// The library's log folder lives under a local application data folder of this test program.
class LibraryLog {
public:
    static LibraryLog& instance() {
        static LibraryLog log;
        return log;
    }
    std::string configPath() const { return dir_.sub("Zivra/log4cpp.conf"); }
    std::string logPath() const { return dir_.sub("Zivra/ZivraSDK.log"); }
    void writeConfig() const { ASSERT_TRUE(testkit::writeFile(configPath(), kLogConfig)); }
    void removeConfig() const { std::remove(configPath().c_str()); }
    std::string text() const { return testkit::readFile(logPath()); }

private:
    LibraryLog() : env_("ZIVRA_LOCALAPPDATA", dir_.path()) {
        std::filesystem::create_directories(dir_.sub("Zivra"));
    }
    // Declared before env_, whose initialiser takes this folder's path: members are built in the
    // order of their declaration.
    testkit::TempDir dir_;
    testkit::ScopedEnv env_;
};

// What the log gained while the object lived.
class LogGrowth {
public:
    LogGrowth() : before_(LibraryLog::instance().text().size()) {}
    std::string added() const {
        const std::string now = LibraryLog::instance().text();
        // With 120 bytes at the start and 150 now, the last 30 are returned. A log that has become
        // shorter is returned whole, as the old offset means nothing in it.
        return now.size() >= before_ ? now.substr(before_) : now;
    }

private:
    size_t before_;
};

TEST(RestClientLifecycle, InitializeIsCountedAndAFailedLogSetUpIsTriedAgain) {
    LibraryLog& log = LibraryLog::instance();
    log.removeConfig();
    // Without a logging configuration the set-up fails, and does not count as done.
    EXPECT_EQ(RestClient::initialize(), -1);
    log.writeConfig();
    // The failed start must not have been counted: after this start and the next, two ends have to
    // stop the library.
    ASSERT_EQ(RestClient::initialize(), 0);
    EXPECT_EQ(RestClient::initialize(), 0);
    {
        LogGrowth growth;
        { TraceObject trace("RestClient", "after two starts"); }
        EXPECT_NE(growth.added().find("after two starts Entered"), std::string::npos);
    }
    RestClient::deinitialize();
    {
        LogGrowth growth;
        { TraceObject trace("RestClient", "after one end"); }
        EXPECT_NE(growth.added().find("after one end Exited"), std::string::npos)
            << "the first of two ends must leave the library running";
    }
    RestClient::deinitialize();
    {
        LogGrowth growth;
        { TraceObject trace("RestClient", "after both ends"); }
        EXPECT_EQ(growth.added().find("after both ends"), std::string::npos);
    }
    RestClient::deinitialize();  // one end too many changes nothing
    // Had the surplus end taken the count below zero, this start would only bring it back to zero
    // and the trace below would leave no line.
    ASSERT_EQ(RestClient::initialize(), 0);
    {
        LogGrowth growth;
        { TraceObject trace("RestClient", "started again"); }
        EXPECT_NE(growth.added().find("started again Entered"), std::string::npos);
    }
    RestClient::deinitialize();
}

class TraceLines : public testing::Test {
protected:
    void SetUp() override {
        LibraryLog::instance().writeConfig();
        ASSERT_EQ(RestClient::initialize(), 0);
    }
    void TearDown() override { RestClient::deinitialize(); }
};

TEST_F(TraceLines, ScopeLeftByAnExceptionStillWritesItsExitLine) {
    LogGrowth growth;
    // The trace is destroyed while the stack unwinds, before the handler is entered, so its exit
    // line is in the log when the growth is read.
    try {
        TraceObject trace("RestClient", "RestClient::listPage folder_id:42");
        throw std::runtime_error("leave");
    } catch (const std::runtime_error&) {
    }
    const std::string added = growth.added();
    EXPECT_NE(added.find("RestClient::listPage folder_id:42 Entered"), std::string::npos) << added;
    EXPECT_TRUE(
        std::regex_search(added, std::regex("RestClient::listPage folder_id:42 Exited \\| [0-9]+ ms")))
        << added;
    EXPECT_LT(added.find("Entered"), added.find("Exited"));
}

TEST_F(TraceLines, ExitLineCountsTheMillisecondsOfTheTickCount) {
    LogGrowth growth;
    {
        TraceObject trace("RestClient", "advanced scope");
        zplat::clockAdvance(std::chrono::milliseconds(2500));
    }
    std::smatch found;
    const std::string added = growth.added();
    ASSERT_TRUE(std::regex_search(added, found, std::regex("advanced scope Exited \\| ([0-9]+) ms")))
        << added;
    const int spent = std::stoi(found[1]);
    EXPECT_GE(spent, 2500);
    // The upper bound leaves a minute for time that really passes on top of the advance.
    EXPECT_LT(spent, 2500 + 60000);
}

TEST(TraceElapsed, SurvivesTheWrapOfTheTickCounter) {
    struct Case {
        // The difference is taken modulo 2^32: from 0xFFFFFFF0 to 0x10 there are 16 ticks to the
        // wrap and 16 after it, 0x20 in all.
        uint32_t start, now, spent;
    } cases[] = {{100, 100, 0}, {100, 350, 250}, {0xFFFFFFF0u, 0x10u, 0x20u}, {0xFFFFFFFFu, 0u, 1u}};
    for (const Case& c : cases) EXPECT_EQ(TraceObject::elapsedMs(c.start, c.now), c.spent) << c.start;
}

}  // namespace
