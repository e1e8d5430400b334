// Two modules of one process, each carrying its own copy of the logging facade: the core library
// (linked here) and the REST library, which sets its copy up when it is initialised.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cloudwire/client/RestClient.h"
#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "tools/testkit/TempDir.h"

namespace {

TEST(LogModules, CoreAndRestLibraryEachWriteTheirOwnFile) {
    testkit::TempDir dir;
    testkit::ScopedEnv drives("ZIVRA_DRIVES", "C=" + dir.path());
    std::filesystem::create_directories(dir.sub("Local/Zivra"));
    testkit::ScopedEnv localAppData("ZIVRA_LOCALAPPDATA", dir.sub("Local"));
    // One properties file for both, as installed.
    ASSERT_TRUE(testkit::writeFile(dir.sub("Local/Zivra/log4cpp.conf"),
                                   "log4cpp.rootCategory=NOTICE, file\n"
                                   "log4cpp.appender.file=RollingFileAppender\n"
                                   "log4cpp.appender.file.fileName=unused.log\n"
                                   "log4cpp.appender.file.maxFileSize=1048576\n"
                                   "log4cpp.appender.file.maxBackupIndex=2\n"
                                   "log4cpp.appender.file.layout=PatternLayout\n"
                                   "log4cpp.appender.file.layout.ConversionPattern=%m%n\n"));

    ASSERT_EQ(0, CLogAssist::InitFileLog("C:\\Local\\Zivra\\log4cpp.conf", CLogAssist::OUTPUT_FILE,
                                         "C:\\Local\\Zivra\\ZivraCommon.log"));
    ASSERT_EQ(0, RestClient::initialize());
    CLogAssist::WriteLog("LogModules", 1, "Core", loglevel::kEvent, resultcode::kOk, "%s",
                         "from the core library");
    RestClient::deinitialize();
    // The library's shut-down leaves the core library's logging as it was.
    CLogAssist::WriteLog("LogModules", 2, "Core", loglevel::kEvent, resultcode::kOk, "%s",
                         "core after the library shut down");
    CLogAssist::UnInitFileLog();

    const std::string core = testkit::readFile(dir.sub("Local/Zivra/ZivraCommon.log"));
    const std::string library = testkit::readFile(dir.sub("Local/Zivra/ZivraSDK.log"));
    EXPECT_NE(std::string::npos, core.find("from the core library[0]"));
    EXPECT_NE(std::string::npos, core.find("core after the library shut down[0]"));
    EXPECT_EQ(std::string::npos, core.find("num_locks"));
    EXPECT_NE(std::string::npos, library.find("[shutdown log service]"));
    EXPECT_EQ(std::string::npos, library.find("core library"));
    EXPECT_FALSE(std::filesystem::exists(dir.sub("Local/Zivra/unused.log")));
}

}  // namespace
