// The menu extension's logging: a line written in a scope lands in Filemenu.log of the local
// application data folder; the logger stops when the last open scope of any thread ends, and not
// before, so a thread's line is never lost to another thread's end of scope.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string>

#include "common/foundation/CLogAssist.h"
#include "filemenu/shared/LogScope.h"
#include "filemenu/shared/tests/support/PluginTestSupport.h"

namespace {

using plugin::LogScope;

class LogScopeTest : public plugintest::PluginTest {
protected:
    void SetUp() override {
        std::filesystem::copy_file(LOG4CPP_CONF, folders_.localAppData("Zivra/log4cpp.conf"));
    }
    std::string log() const { return testkit::readFile(folders_.localAppData("Zivra/Filemenu.log")); }
    static void write(const char* text) {
        CLogAssist::WriteLog("LogScopeTest", __LINE__, "Filemenu", 500, 0, "%s", text);
    }
};

TEST_F(LogScopeTest, ALineOfAScopeLandsInTheExtensionsLog) {
    EXPECT_EQ(plugin::logFilePath(), L"C:\\Users\\me\\AppData\\Local\\Zivra\\Filemenu.log");
    {
        LogScope scope(true);
        EXPECT_EQ(LogScope::openScopes(), 1);
        write("first line");
    }
    EXPECT_EQ(LogScope::openScopes(), 0);
    write("written with no scope open");
    {
        LogScope nothing(false);
        EXPECT_EQ(LogScope::openScopes(), 0);
        write("written in a scope that does nothing");
    }
    const std::string text = log();
    EXPECT_NE(text.find("first line"), std::string::npos) << text;
    EXPECT_EQ(text.find("written with no scope open"), std::string::npos) << "the logger stayed on";
    EXPECT_EQ(text.find("written in a scope that does nothing"), std::string::npos);
}

TEST_F(LogScopeTest, AScopeThatEndsOnOneThreadLeavesTheOtherThreadsScopeLogging) {
    std::promise<void> opened, closed;
    auto other = std::async(std::launch::async, [&] {
        LogScope scope(true);
        write("other thread before");
        opened.set_value();
        closed.get_future().wait();
        write("other thread after the first scope ended");
    });
    {
        LogScope scope(true);
        opened.get_future().wait();
        write("own thread");
    }
    EXPECT_EQ(LogScope::openScopes(), 1);
    closed.set_value();
    other.get();
    EXPECT_EQ(LogScope::openScopes(), 0);
    const std::string text = log();
    for (const char* line : {"other thread before", "own thread", "other thread after the first scope ended"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST_F(LogScopeTest, WithoutThePropertiesFileNothingIsLoggedAndNothingBreaks) {
    std::filesystem::remove(folders_.localAppData("Zivra/log4cpp.conf"));
    for (int i = 0; i < 3; ++i) {
        LogScope scope(true);
        write("nowhere");
    }
    EXPECT_EQ(LogScope::openScopes(), 0);
    EXPECT_EQ(log().find("nowhere"), std::string::npos);
    // Once the file is there again, the next scope logs.
    std::filesystem::copy_file(LOG4CPP_CONF, folders_.localAppData("Zivra/log4cpp.conf"));
    {
        LogScope scope(true);
        write("back again");
    }
    EXPECT_NE(log().find("back again"), std::string::npos);
}

}  // namespace
