/*
 * Runs the logging facade CLogAssist against real files in fresh folders and reads back what it
 * wrote. A set-up takes a properties file and a log file name, rewrites the properties into a
 * short-lived copy and leaves logging on for the whole process until UnInitFileLog; that shared
 * state is why tests shut down before reading the log or setting up again. Helpers build the
 * properties and the expected line prefix. The last two tests belong together: one starts several
 * processes of this same program, which run the other at the same moment on one properties file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <filesystem>
#include <log4cpp/Category.hh>
#include <log4cpp/FileAppender.hh>
#include <log4cpp/PatternLayout.hh>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/ZipRollingFileAppender.h"
#include "platform/clock/Clock.h"
#include "platform/kobj/KernelObjects.h"
#include "platform/process/Process.h"
#include "platform/text/Text.h"
#include "tools/testkit/TempDir.h"

namespace {

// Cuts at line feeds only, so a carriage return stays in its line. Empty lines inside the text are
// kept, but a final line feed adds none: "a\n\nb\n" gives "a", "" and "b", as does the same text
// without its last line feed.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The pattern %m%n adds nothing to the message, so tests can compare lines as a whole. The size
// limit of 10 MiB is far above what these tests write, which keeps rolling over out of them. The
// file name key is written without spaces because set-up replaces it as literal text.
std::string properties(const std::string& priority, const std::string& fileName = "placeholder.log") {
    return "# logging of the tests\n"
           "log4cpp.rootCategory=" +
           priority +
           ", file\n"
           "log4cpp.appender.file=RollingFileAppender\n"
           "log4cpp.appender.file.fileName=" +
           fileName +
           "\n"
           "log4cpp.appender.file.maxFileSize=10485760\n"
           "log4cpp.appender.file.maxBackupIndex=3\n"
           "log4cpp.appender.file.layout=PatternLayout\n"
           "log4cpp.appender.file.layout.ConversionPattern=%m%n\n";
}

// Sets logging up in a fresh folder and shuts it down at the end.
class LogFixture : public ::testing::Test {
protected:
    // Runs even when an assertion has ended the test early, so logging does not stay on for the
    // next test. Many tests have shut down by themselves already, so a repeated shut-down has to
    // be harmless.
    void TearDown() override { CLogAssist::UnInitFileLog(); }

    // Not the framework's SetUp: tests call it themselves, so that they can choose the priority or
    // prepare something first. Returns the result of the set-up, 0 for success.
    int setUp(const std::string& priority = "NOTICE") {
        testkit::writeFile(config(), properties(priority));
        return CLogAssist::InitFileLog(config(), CLogAssist::OUTPUT_FILE, log());
    }
    std::string config() const { return dir.sub("log4cpp.conf"); }
    std::string log() const { return dir.sub("test.log"); }
    // The lines written by the test, without the two banners.
    std::vector<std::string> written() {
        std::vector<std::string> result;
        for (const auto& line : linesOf(testkit::readFile(log()))) {
            // The banners carry the module LogInfo, right-aligned to twelve characters, hence the
            // five spaces.
            if (line.find("[     LogInfo]") == std::string::npos) result.push_back(line);
        }
        return result;
    }
    // Builds the expected start of a line. The widths are minimums: "Mod" gets nine spaces in
    // front, while a module of fourteen characters stays whole. The thread id is the caller's, so
    // this has to run on the thread that wrote the line. A prefix of 256 characters or more would
    // be cut.
    std::string prefix(const std::string& module, const std::string& level, const std::string& function,
                       int line) {
        char text[256];
        std::snprintf(text, sizeof(text), "[%12s] [%7s] [%s,%d]: (%5lu) ", module.c_str(), level.c_str(),
                      function.c_str(), line, static_cast<unsigned long>(GetCurrentThreadId()));
        return text;
    }

    testkit::TempDir dir;
};

struct MessageCase {
    const char* name;
    std::string module;
    int level;
    // Expected in brackets after the first line of a message, and nowhere else.
    int code;
    std::string message;
    // Expected lines after the prefix.
    std::vector<std::string> lines;
};

class LogMessage : public LogFixture, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(LogMessage, WritesPrefixedLinesWithCodeOnFirst) {
    const MessageCase& c = GetParam();
    ASSERT_EQ(0, setUp("NOTICE"));
    // The message is an argument of "%s" and not the format itself, so percent signs in it must
    // reach the file as they are.
    CLogAssist::WriteLog("Owner::operation", 42, c.module, c.level, c.code, "%s", c.message.c_str());
    CLogAssist::UnInitFileLog();
    std::vector<std::string> expected;
    for (const auto& l : c.lines) {
        expected.push_back(prefix(c.module, CLogAssist::GetLevelName(c.level), "Owner::operation", 42) + l);
    }
    EXPECT_EQ(expected, written());
}

// A message is cut at its line feeds, empty pieces are dropped and the code follows the first
// piece that is left. So "\na\n\nb\n" with code -2 gives "a[-2]" and "b", while a message of line
// feeds alone writes nothing, not even its code. A carriage return belongs to its piece and so
// stands before the code. A level without a name is still written when the priority lets it
// through.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogMessage,
    ::testing::Values(
        MessageCase{"Empty", "Mod", 500, 0, "", {}}, MessageCase{"OnlyLineEnds", "Mod", 500, 3, "\n\n\n", {}},
        MessageCase{"OneLineCodeZero", "Mod", 500, 0, "hello", {"hello[0]"}},
        MessageCase{"TwoLinesCodeFive", "Mod", 300, 5, "first\nsecond", {"first[5]", "second"}},
        MessageCase{"EmptyPiecesDropped", "Mod", 400, -2, "\na\n\nb\n", {"a[-2]", "b"}},
        MessageCase{"CarriageReturnStays", "Mod", 500, 1, "a\r\nb", {"a\r[1]", "b"}},
        MessageCase{"LongModuleTagWhole", "FourteenChars!", 0, 0, "x", {"x[0]"}},
        MessageCase{"LevelOutsideTableIsUnknown", "Mod", 100, 0, "odd", {"odd[0]"}},
        MessageCase{
            "LongMessageWhole", "Mod", 500, 7, std::string(5000, 'm'), {std::string(5000, 'm') + "[7]"}},
        MessageCase{"FormatCharactersAreText", "Mod", 500, 0, "%s %n %d", {"%s %n %d[0]"}}),
    [](const ::testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

// Levels grow as they get less severe, as log4cpp's priorities do, so a level is written when its
// number is not above that of the priority.
struct ThresholdCase {
    const char* priority;
    std::vector<int> written;
    std::vector<int> dropped;
};

class LogThreshold : public LogFixture, public ::testing::WithParamInterface<ThresholdCase> {};

TEST_P(LogThreshold, DropsLevelsAboveTheConfiguredPriority) {
    ASSERT_EQ(0, setUp(GetParam().priority));
    std::vector<int> all = GetParam().written;
    all.insert(all.end(), GetParam().dropped.begin(), GetParam().dropped.end());
    // The number is put into the message so that the log shows which levels came through.
    for (int level : all) CLogAssist::WriteLog("f", 1, "M", level, resultcode::kOk, "level %d", level);
    CLogAssist::UnInitFileLog();
    const std::string text = testkit::readFile(log());
    for (int level : GetParam().written) {
        // The word in front and the code behind pin the number down, so level 0 is not found
        // inside "level 300[0]".
        EXPECT_NE(std::string::npos, text.find("level " + std::to_string(level) + "[0]")) << level;
    }
    for (int level : GetParam().dropped) {
        EXPECT_EQ(std::string::npos, text.find("level " + std::to_string(level) + "[0]")) << level;
    }
}

// NOTICE stands for 500, DEBUG for 700 and ERROR for 300. The limit itself is still written: 500
// passes under NOTICE and 600 does not.
INSTANTIATE_TEST_SUITE_P(Priorities, LogThreshold,
                         ::testing::Values(ThresholdCase{"NOTICE", {0, 300, 400, 500}, {600, 700}},
                                           ThresholdCase{"DEBUG", {0, 300, 400, 500, 600, 700}, {800}},
                                           ThresholdCase{"ERROR", {0, 300}, {400, 500, 700}}),
                         [](const ::testing::TestParamInfo<ThresholdCase>& info) {
                             return std::string(info.param.priority);
                         });

// Names belong to exact numbers and not to ranges: 600 lies between two named levels and is still
// unknown.
TEST(LogLevelName, NamesTheFiveLevelsAndNothingElse) {
    const std::vector<std::pair<int, std::string>> cases = {
        {0, "EMERG"},     {300, "ERROR"},  {400, "WARNING"}, {500, "EVENT"},  {700, "TRACE"},
        {600, "UNKNOWN"}, {-1, "UNKNOWN"}, {100, "UNKNOWN"}, {800, "UNKNOWN"}};
    for (const auto& c : cases) EXPECT_EQ(c.second, CLogAssist::GetLevelName(c.first)) << c.first;
}

TEST(LogLocalTime, HasTheBracketedShape) {
    // The space after the closing bracket is part of the text, so that it can be put straight in
    // front of a line.
    EXPECT_TRUE(std::regex_match(CLogAssist::GetLocalTimeText(),
                                 std::regex(R"(\[\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\] )")));
}

// Formats the same argument list twice, as a caller that logs and then keeps the list would.
std::string formatTwice(std::string& second, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Using a va_list consumes it on many platforms, so the second call is valid only if
    // FormatArgs works on a copy of the list.
    std::string first = CLogAssist::FormatArgs(format, args);
    second = CLogAssist::FormatArgs(format, args);
    va_end(args);
    return first;
}

TEST(LogFormat, GrowsAndLeavesTheArgumentListUntouched) {
    // With the eight characters of "-17-tail" the result is 3008 long and must come out uncut.
    const std::string big(3000, 'q');
    std::string second;
    const std::string first = formatTwice(second, "%s-%d-%s", big.c_str(), 17, "tail");
    EXPECT_EQ(big + "-17-tail", first);
    EXPECT_EQ(first, second);
}

TEST_F(LogFixture, BannersFrameTheLogWithLevelName) {
    ASSERT_EQ(0, setUp("NOTICE"));
    CLogAssist::UnInitFileLog();
    const auto lines = linesOf(testkit::readFile(log()));
    // Seven lines for each of the two banners; nothing else was logged in between.
    ASSERT_EQ(14u, lines.size());
    // 355 and 408 are expected literally as part of the logged text, so changing the numbers that
    // the banners log means changing them here.
    const std::string p1 = prefix("LogInfo", "EVENT", "CLogAssist::InitFileLog", 355);
    const std::string p2 = prefix("LogInfo", "EVENT", "CLogAssist::UnInitFileLog", 408);
    // Edges and blank lines are 62 characters wide. The titles fill the same width: 1 + 20 + 21 +
    // 20 for the start and 1 + 20 + 22 + 19 for the shut-down, whose title is one letter longer.
    const std::string edge(62, '#');
    const std::string blank = "#" + std::string(61, ' ');
    EXPECT_EQ(p1 + edge + "[0]", lines[0]);
    EXPECT_EQ(p1 + blank, lines[1]);
    EXPECT_EQ(p1 + "#" + std::string(20, ' ') + "[startup log service]" + std::string(20, ' '), lines[2]);
    // The prefix becomes part of a regular expression, so its brackets, parentheses and dots are
    // escaped first; "$&" stands for the matched character, which turns "[" into "\[".
    EXPECT_TRUE(std::regex_match(lines[3],
                                 std::regex(std::regex_replace(p1, std::regex(R"([\[\]\(\)\.])"), R"(\$&)") +
                                            R"(# {20}\[\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\]  {18})")))
        << lines[3];
    EXPECT_EQ(p1 + "#                    [level: EVENT       ]       ", lines[4]);
    EXPECT_EQ(p1 + blank, lines[5]);
    EXPECT_EQ(p1 + edge, lines[6]);
    EXPECT_EQ(p2 + edge + "[0]", lines[7]);
    EXPECT_EQ(p2 + "#" + std::string(20, ' ') + "[shutdown log service]" + std::string(19, ' '), lines[9]);
    EXPECT_EQ(p2 + edge, lines[13]);
}

// The log file is private from its first byte, and a log folder that did not exist is created
// private, whatever the umask.
TEST_F(LogFixture, LogFileAndItsNewFolderAreTheOwnersAlone) {
    namespace fs = std::filesystem;
    // With an empty mask the system takes no permission bits away, so the modes seen below are
    // those the logging asked for. The mask belongs to the whole process, so it is put back
    // afterwards.
    const mode_t saved = umask(0);
    testkit::writeFile(config(), properties("NOTICE"));
    const std::string folder = dir.sub("fresh");
    ASSERT_EQ(0, CLogAssist::InitFileLog(config(), CLogAssist::OUTPUT_FILE, folder + "/test.log"));
    CLogAssist::WriteLog("f", 1, "m", loglevel::kError, resultcode::kOk, "%s", "line");
    CLogAssist::UnInitFileLog();
    umask(saved);
    // Compared for equality: a single bit for group or others fails the test. The folder is
    // expected as 0700 and the file as 0600.
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(folder + "/test.log").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_NE(testkit::readFile(folder + "/test.log").find("line"), std::string::npos);
}

TEST_F(LogFixture, SecondSetUpKeepsTheFirstLogFile) {
    ASSERT_EQ(0, setUp());
    // Returns 0 although nothing changes, so the result does not tell a caller that its file name
    // was passed over.
    EXPECT_EQ(0, CLogAssist::InitFileLog(config(), CLogAssist::OUTPUT_FILE, dir.sub("other.log")));
    CLogAssist::WriteLog("f", 1, "M", loglevel::kEvent, resultcode::kOk, "%s", "after second");
    CLogAssist::UnInitFileLog();
    EXPECT_NE(std::string::npos, testkit::readFile(log()).find("after second[0]"));
    EXPECT_FALSE(std::filesystem::exists(dir.sub("other.log")));
}

TEST_F(LogFixture, NothingIsWrittenOutsideASetUp) {
    // The most severe level passes each priority, so only the lack of a set-up can explain that
    // the line is dropped.
    CLogAssist::WriteLog("f", 1, "M", loglevel::kEmergency, resultcode::kOk, "%s", "before");
    ASSERT_EQ(0, setUp());
    CLogAssist::UnInitFileLog();
    CLogAssist::WriteLog("f", 1, "M", loglevel::kEmergency, resultcode::kOk, "%s", "after");
    const std::string text = testkit::readFile(log());
    EXPECT_EQ(std::string::npos, text.find("before"));
    EXPECT_EQ(std::string::npos, text.find("after"));
}

TEST_F(LogFixture, SetUpAgainAfterShutDownAppends) {
    ASSERT_EQ(0, setUp());
    CLogAssist::WriteLog("f", 1, "M", loglevel::kEvent, resultcode::kOk, "%s", "one");
    CLogAssist::UnInitFileLog();
    ASSERT_EQ(0, setUp());
    CLogAssist::WriteLog("f", 1, "M", loglevel::kEvent, resultcode::kOk, "%s", "two");
    CLogAssist::UnInitFileLog();
    const std::string text = testkit::readFile(log());
    // Both lines are in one file and in order: setting up again must not empty the existing log.
    EXPECT_LT(text.find("one[0]"), text.find("two[0]"));
}

TEST_F(LogFixture, MissingPropertiesFileFailsWithBothMessages) {
    const std::string missing = dir.sub("missing.conf");
    ::testing::internal::CaptureStdout();
    const int result = CLogAssist::InitFileLog(missing, CLogAssist::OUTPUT_FILE, log());
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(-1, result);
    // Both messages go to standard output, one for opening the properties file and one for
    // rewriting it.
    EXPECT_EQ("can not open configure file of " + missing + ".\ncan not modify configure file of " + missing +
                  ".\n",
              out);
    // A failed set-up leaves logging off, so even an emergency line must not create the file.
    CLogAssist::WriteLog("f", 1, "M", loglevel::kEmergency, resultcode::kOk, "%s", "dropped");
    EXPECT_FALSE(std::filesystem::exists(log()));
}

TEST_F(LogFixture, UnreadablePropertiesFailAndLeaveNoCopy) {
    testkit::writeFile(config(),
                       "log4cpp.rootCategory=NOSUCHLEVEL, file\nlog4cpp.appender.file=NoSuchAppender\n");
    ::testing::internal::CaptureStdout();
    const int result = CLogAssist::InitFileLog(config(), CLogAssist::OUTPUT_FILE, log());
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(-1, result);
    EXPECT_EQ("unkown error occur on init log file of " + config() + ".\n", out);
    // The rewritten copy of the properties lies in this folder while set-up reads it; after a
    // failure only the original may remain.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_EQ("log4cpp.conf", entry.path().filename().string());
    }
    // A failed set-up leaves the facade ready for a good one.
    EXPECT_EQ(0, setUp());
}

TEST_F(LogFixture, PropertiesWithoutTheFileNameKeyKeepTheirOwnFile) {
    struct Case {
        const char* name;
        std::string line;
        std::string logFile;
    };
    const std::string own = dir.sub("own.log");
    // In the first case a log file is given, but the literal key is not found, so nothing is
    // replaced. In the second the key is there, but an empty log file name means that the file
    // named in the properties stands.
    const std::vector<Case> cases = {
        // The key with spaces around "=" is not the text that is replaced.
        {"SpacedKey", "log4cpp.appender.file.fileName = " + own, log()},
        {"NoLogFileGiven", "log4cpp.appender.file.fileName=" + own, ""},
    };
    for (const auto& c : cases) {
        std::string text = properties("NOTICE");
        const auto at = text.find("log4cpp.appender.file.fileName=");
        // Replaces the whole line, from the key up to but not including the line feed.
        text.replace(at, text.find('\n', at) - at, c.line);
        testkit::writeFile(config(), text);
        ASSERT_EQ(0, CLogAssist::InitFileLog(config(), CLogAssist::OUTPUT_FILE, c.logFile)) << c.name;
        CLogAssist::WriteLog("f", 1, "M", loglevel::kEvent, resultcode::kOk, "case %s", c.name);
        // Without the shut-down the next pass would keep this pass's set-up and ignore its own
        // properties.
        CLogAssist::UnInitFileLog();
        EXPECT_NE(std::string::npos, testkit::readFile(own).find(std::string("case ") + c.name + "[0]"))
            << c.name;
        EXPECT_FALSE(std::filesystem::exists(log())) << c.name;
    }
}

TEST_F(LogFixture, SharedTemporaryNameIsNeitherUsedNorRemoved) {
    // A copy that another process is still reading must survive this set-up.
    testkit::writeFile(config() + ".tmp", "someone else's copy");
    // Succeeds only if the copy gets a name of its own, as the plain ".tmp" name is taken.
    ASSERT_EQ(0, setUp());
    EXPECT_EQ("someone else's copy", testkit::readFile(config() + ".tmp"));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    // Logging is still on here, so the copy must already be gone when set-up returns and not just
    // at shut-down.
    EXPECT_EQ((std::vector<std::string>{"log4cpp.conf", "log4cpp.conf.tmp", "test.log"}), names);
}

TEST_F(LogFixture, WindowsFormPathsGoThroughTheDriveMap) {
    testkit::ScopedEnv drives("ZIVRA_DRIVES", "C=" + dir.path());
    testkit::writeFile(config(), properties("NOTICE"));
    // Both paths have to be mapped: the drive C: stands for the test's folder.
    ASSERT_EQ(0, CLogAssist::InitFileLog("C:\\log4cpp.conf", CLogAssist::OUTPUT_FILE, "C:\\mapped.log"));
    CLogAssist::WriteLog("f", 1, "M", loglevel::kEvent, resultcode::kOk, "%s", "mapped");
    CLogAssist::UnInitFileLog();
    EXPECT_NE(std::string::npos, testkit::readFile(dir.sub("mapped.log")).find("mapped[0]"));
}

TEST_F(LogFixture, LogFileOnAMissingDriveFailsTheSetUp) {
    testkit::ScopedEnv drives("ZIVRA_DRIVES", "C=" + dir.path());
    testkit::writeFile(config(), properties("NOTICE"));
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(-1, CLogAssist::InitFileLog("C:\\log4cpp.conf", CLogAssist::OUTPUT_FILE, "Q:\\nowhere.log"));
    // The properties file itself can be opened, so only the second of the two messages appears.
    // The failure comes from the log file's drive, which the map does not contain.
    EXPECT_EQ("can not modify configure file of C:\\log4cpp.conf.\n",
              ::testing::internal::GetCapturedStdout());
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_EQ("log4cpp.conf", entry.path().filename().string());
    }
}

TEST_F(LogFixture, ConsoleEchoCarriesTimeStampAndLineEnd) {
    testkit::writeFile(config(), properties("NOTICE"));
    // The output targets are bits and can be combined.
    ASSERT_EQ(0,
              CLogAssist::InitFileLog(config(), CLogAssist::OUTPUT_FILE | CLogAssist::OUTPUT_CONSOLE, log()));
    ::testing::internal::CaptureStdout();
    CLogAssist::WriteLog("f", 1, "M", loglevel::kError, 9, "%s", "echoed");
    const std::string out = ::testing::internal::GetCapturedStdout();
    // The layout used here adds no time, so the stamp in front comes from the echo itself. The
    // capture starts after set-up and therefore holds no banner.
    EXPECT_TRUE(std::regex_search(
        out,
        std::regex(
            R"(\[\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\] \[ +M\] \[  ERROR\] \[f,1\]: \( *\d+\) echoed\[9\]\n)")))
        << out;
}

// The appender that writes a file, whatever category holds it.
log4cpp::Appender* appenderOf(const std::string& fileName) {
    // log4cpp returns a new vector that the caller must free; the categories it points to stay
    // with the library.
    std::unique_ptr<std::vector<log4cpp::Category*>> all(log4cpp::Category::getCurrentCategories());
    for (auto* category : *all) {
        for (auto* appender : category->getAllAppenders()) {
            // Appenders that do not write a file give null here and are passed over.
            auto* file = dynamic_cast<log4cpp::FileAppender*>(appender);
            if (file && ZipRollingFileAppender::fileNameOf(*file) == fileName) return appender;
        }
    }
    // Null also serves as proof that a shut-down has taken the appender away.
    return nullptr;
}

// The shipped properties beside the sources. A compiler cache may name this file relative to the
// build folder, which is then one of the folders above the one the test runs in.
std::string shippedProperties() {
    // Two steps up from this source file lead from the tests folder to the one that holds the
    // properties.
    const std::filesystem::path relative =
        std::filesystem::path(__FILE__).parent_path().parent_path() / "log4cpp.conf";
    if (relative.is_absolute()) return relative.string();
    for (std::filesystem::path base = std::filesystem::current_path(); !base.empty();
         base = base.parent_path()) {
        if (std::filesystem::exists(base / relative)) return (base / relative).string();
        // The root folder is its own parent, so the loop would not end without this.
        if (base == base.parent_path()) break;
    }
    return relative.string();
}

TEST_F(LogFixture, ShippedPropertiesGiveAZippingAppenderWithTimeStamps) {
    const std::string shipped = shippedProperties();
    ASSERT_TRUE(testkit::writeFile(config(), testkit::readFile(shipped)));
    ASSERT_EQ(0, CLogAssist::InitFileLog(config(), CLogAssist::OUTPUT_FILE, log()));
    // Null both when no appender writes the log and when it is of another type, so the assertion
    // below has to come before its use.
    auto* zipping = dynamic_cast<ZipRollingFileAppender*>(appenderOf(log()));
    ASSERT_NE(nullptr, zipping);
    EXPECT_EQ(10u, zipping->getMaxBackupIndex());
    EXPECT_EQ(10485760u, zipping->getMaxFileSize());
    CLogAssist::WriteLog("f", 1, "M", loglevel::kEvent, resultcode::kOk, "%s", "stamped");
    CLogAssist::UnInitFileLog();
    // The shut-down removed the appender, so the pointer zipping must not be used from here on.
    EXPECT_EQ(nullptr, appenderOf(log()));
    // The shipped layout writes its own stamp, with dashes in the date and milliseconds after a
    // comma.
    EXPECT_TRUE(std::regex_search(
        testkit::readFile(log()),
        std::regex(
            R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2},\d{3} \[ +M\] \[  EVENT\] \[f,1\]: \( *\d+\) stamped\[0\]\n)")));
}

TEST(LogReplaceFileName, RewritesOnlyTheFileNameLine) {
    testkit::TempDir dir;
    const std::string in = dir.sub("in.conf");
    const std::string out = dir.sub("out.conf");
    // The last line has no line feed, while the copy must end with one.
    testkit::writeFile(in, "a=1\nxx log4cpp.appender.file.fileName=old.log\nlast");
    ASSERT_TRUE(CLogAssist::ReplaceLogFileName(in, "/var/new.log", out));
    const auto lines = linesOf(testkit::readFile(out));
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ("a=1", lines[0]);
    // The text in front of the key goes with the line; the appender is this module's own.
    EXPECT_EQ(0u, lines[1].find("appender."));
    // The new line starts at "appender.", so the "log4cpp." of the key is gone as well. What
    // stands between that start and "file.fileName=" is left open by the checks.
    EXPECT_NE(std::string::npos, lines[1].find("file.fileName=/var/new.log"));
    EXPECT_EQ(std::string::npos, lines[1].find("xx"));
    EXPECT_EQ("last", lines[2]);
    // Looks at the raw end of the file, because linesOf gives the same lines with and without a
    // final line feed.
    EXPECT_EQ("last\n", testkit::readFile(out).substr(testkit::readFile(out).size() - 5));
}

TEST(LogReplaceFileName, FailsOnUnwritableOutput) {
    testkit::TempDir dir;
    testkit::writeFile(dir.sub("in.conf"), "a=1\n");
    // The missing folders above the copy are not made, unlike the folder of a log file at set-up.
    EXPECT_FALSE(CLogAssist::ReplaceLogFileName(dir.sub("in.conf"), "x.log", dir.sub("no/such/folder/out")));
}

// Another user of log4cpp in the process: its category, its appender and the root.
TEST_F(LogFixture, OtherCategoriesAndTheRootAreLeftAlone) {
    const std::string otherFile = dir.sub("other.log");
    log4cpp::Category& other = log4cpp::Category::getInstance("neighbour");
    // Ownership passes on: the appender takes the layout, and the category takes the appender when
    // it is added by pointer.
    auto* appender = new log4cpp::FileAppender("neighbour-file", otherFile);
    appender->setLayout(new log4cpp::PatternLayout());
    // Keeps the neighbour's records from travelling up to the root, and DEBUG below lets its info
    // line through.
    other.setAdditivity(false);
    other.setPriority(log4cpp::Priority::DEBUG);
    other.addAppender(appender);

    ASSERT_EQ(0, setUp());
    CLogAssist::WriteLog("f", 1, "M", loglevel::kEvent, resultcode::kOk, "%s", "ours");
    CLogAssist::UnInitFileLog();
    // Works only if our shut-down closes our own appenders and not those of the whole library.
    other.info("theirs after our shutdown");

    EXPECT_EQ(std::string::npos, testkit::readFile(otherFile).find("ours"));
    EXPECT_NE(std::string::npos, testkit::readFile(otherFile).find("theirs after our shutdown"));
    EXPECT_EQ(std::string::npos, testkit::readFile(log()).find("theirs"));
    // The properties configure rootCategory, yet the root must have no appender; otherwise records
    // of other categories would reach our file.
    EXPECT_TRUE(log4cpp::Category::getRoot().getAllAppenders().empty());
    // Categories live as long as the process, so the appender is removed, and thereby deleted,
    // before the folder goes.
    other.removeAllAppenders();
}

// ---- two processes that share one properties file ----

const char kChildConfig[] = "ZIVRA_LOGTEST_CONFIG";
// The names of the variables through which the parent hands the properties path and the event name
// to its children.
const char kChildEvent[] = "ZIVRA_LOGTEST_EVENT";
// Four children of 200 rounds make 800 set-ups on one properties file, enough for many of them to
// overlap.
const int kChildRounds = 200;
const int kChildren = 4;

// Runs only inside the child processes that the test below starts.
TEST(LogSharedProperties, ChildSetsUpAndWrites) {
    const char* configPath = std::getenv(kChildConfig);
    const char* eventName = std::getenv(kChildEvent);
    // In an ordinary run of the tests the variables are not set, and the test skips itself.
    if (!configPath || !eventName) GTEST_SKIP() << "runs as a child of SetUpAtOnceEachToItsOwnFile";
    HANDLE go = OpenEventW(SYNCHRONIZE, FALSE, zplat::utf8ToWide(eventName).c_str());
    ASSERT_NE(nullptr, go);
    // Holds the child until the parent gives the signal; the limit of 60 seconds keeps it from
    // hanging if none comes.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(go, 60000));
    CloseHandle(go);
    const std::string folder = std::filesystem::path(configPath).parent_path().string();
    // The process id in the name is how the parent finds each child's log again.
    const std::string own = folder + "/child-" + std::to_string(GetCurrentProcessId()) + ".log";
    // Each round is a complete set-up and shut-down, so the copy of the properties is made anew
    // each time while the log keeps growing.
    for (int round = 0; round < kChildRounds; ++round) {
        ASSERT_EQ(0, CLogAssist::InitFileLog(configPath, CLogAssist::OUTPUT_FILE, own)) << round;
        CLogAssist::WriteLog("f", 1, "Child", loglevel::kEvent, resultcode::kOk, "process %lu round %d",
                             static_cast<unsigned long>(GetCurrentProcessId()), round);
        CLogAssist::UnInitFileLog();
    }
}

TEST(LogSharedProperties, SetUpAtOnceEachToItsOwnFile) {
    testkit::TempDir dir;
    const std::string config = dir.sub("log4cpp.conf");
    testkit::writeFile(config, properties("NOTICE"));
    const std::string eventName = "zivra-logtest-" + std::to_string(GetCurrentProcessId());
    // Manual reset and not yet signalled: one SetEvent then frees the four children together, and
    // a child that reaches its wait late passes as well. It has to exist before the first child
    // tries to open it.
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, zplat::utf8ToWide(eventName).c_str());
    ASSERT_NE(nullptr, go);
    // Set before the children start, since they inherit the environment as it is at that moment.
    testkit::ScopedEnv configEnv(kChildConfig, config);
    testkit::ScopedEnv eventEnv(kChildEvent, eventName);

    std::vector<HANDLE> children;
    std::vector<DWORD> pids;
    for (int i = 0; i < kChildren; ++i) {
        DWORD pid = 0;
        // The children are this same test program, restricted by the filter to the child's test.
        HANDLE child = zplat::startProcess(zplat::ownExecutablePath(),
                                           {"--gtest_filter=LogSharedProperties.ChildSetsUpAndWrites"},
                                           zplat::StartOptions(), &pid);
        ASSERT_NE(nullptr, child);
        children.push_back(child);
        pids.push_back(pid);
    }
    SetEvent(go);
    for (size_t i = 0; i < children.size(); ++i) {
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(children[i], 120000));
        DWORD exitCode = 1;
        ASSERT_TRUE(GetExitCodeProcess(children[i], &exitCode));
        // A skipped test also ends with 0, so the exit code alone does not show that a child did
        // its work; the logs checked below do.
        EXPECT_EQ(0u, exitCode) << "child " << pids[i];
        CloseHandle(children[i]);
    }
    CloseHandle(go);

    for (size_t i = 0; i < pids.size(); ++i) {
        const std::string text = testkit::readFile(dir.sub("child-" + std::to_string(pids[i]) + ".log"));
        for (int round = 0; round < kChildRounds; ++round) {
            // The code behind the number separates round 1 from rounds 10 to 19.
            EXPECT_NE(std::string::npos, text.find("process " + std::to_string(pids[i]) + " round " +
                                                   std::to_string(round) + "[0]"))
                << pids[i] << " " << round;
        }
        for (size_t other = 0; other < pids.size(); ++other) {
            if (other == i) continue;
            // A line of another child here would mean that a set-up had read a copy naming the
            // wrong log file. The space after the id keeps 12 from matching 123.
            EXPECT_EQ(std::string::npos, text.find("process " + std::to_string(pids[other]) + " "))
                << pids[i];
        }
    }
    // No copy of the properties file is left behind.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_EQ(std::string::npos, entry.path().filename().string().find(".tmp")) << entry.path();
    }
}

}  // namespace
