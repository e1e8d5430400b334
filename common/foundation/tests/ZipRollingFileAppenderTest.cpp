/*
 * Checks that a rolled log turns into numbered zip archives without losing, cutting or reordering
 * lines. An appender writes a line, rollOver leaves the old text as a plain backup, and a zip job
 * turns backups into archives, which minizip then reads back. The job runs apart from the log
 * call, so a test waits for it, or runs a held job itself, before it looks at the archives. Two
 * appender subclasses replace the thread start, one to hold the job and one to refuse it. The last
 * test drives the same path through the logging facade with two threads.
 */
#include <gtest/gtest.h>
#include <minizip/unzip.h>
#include <sys/stat.h>

#include <filesystem>
#include <log4cpp/Category.hh>
#include <log4cpp/PatternLayout.hh>
#include <map>
#include <regex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"
#include "common/foundation/ZipRollingFileAppender.h"
#include "tools/testkit/TempDir.h"

namespace {

// Splits at newlines and drops them. A final newline adds no empty line, so "a\nb\n" and "a\nb"
// both give two lines, and back() is the last line written.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        // When no newline was found, end is the text size, so start becomes size + 1 and the loop
        // ends.
        start = end + 1;
    }
    return lines;
}

// The data of the one entry of an archive; false when the archive does not open whole.
bool readSingleEntry(const std::string& path, std::string& data) {
    unzFile zip = unzOpen64(path.c_str());
    if (!zip) return false;
    bool ok = unzGoToFirstFile(zip) == UNZ_OK && unzOpenCurrentFile(zip) == UNZ_OK;
    if (ok) {
        char buffer[8192];
        int got;
        while ((got = unzReadCurrentFile(zip, buffer, sizeof(buffer))) > 0) data.append(buffer, got);
        // A read result of 0 is the regular end of the entry, a negative one an error. Closing
        // after a full read also compares the checksum, and the step to the next file must fail
        // with end of list, which proves that there is exactly one entry.
        ok =
            got == 0 && unzCloseCurrentFile(zip) == UNZ_OK && unzGoToNextFile(zip) == UNZ_END_OF_LIST_OF_FILE;
    }
    unzClose(zip);
    return ok;
}

// Starts no thread: keeps the job so that the test decides when it runs.
class HeldJobAppender : public ZipRollingFileAppender {
public:
    using ZipRollingFileAppender::ZipRollingFileAppender;
    // A job left over by a failed test still runs, so that nothing waits for it forever.
    ~HeldJobAppender() override {
        while (ran < held.size()) runNext();
    }
    // Needs ran < held.size(). The thread gets its own copy of the job, so a job that adds to held
    // while it runs does not pull its own function away. After the join its archives can be
    // checked at once.
    void runNext() { std::thread(held[ran++]).join(); }
    std::vector<std::function<void()>> held;
    size_t ran = 0;

protected:
    // Returns normally, so to the base class this looks like a thread that started but has not got
    // anywhere yet.
    void startZipThread(std::function<void()> job) override { held.push_back(std::move(job)); }
};

// As when the system has no thread left to give.
class NoThreadAppender : public ZipRollingFileAppender {
public:
    using ZipRollingFileAppender::ZipRollingFileAppender;

protected:
    // std::thread's constructor reports a lack of threads with this same exception and code.
    void startZipThread(std::function<void()>) override {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
};

class ZipRollOver : public ::testing::Test {
protected:
    ZipRollOver() : drives("ZIVRA_DRIVES", "C=" + dir.path()) {}
    // Runs before the members are destroyed, so the folder is not removed while a job still works
    // in it.
    ~ZipRollOver() override { ZipRollingFileAppender::waitForZipping(log()); }

    std::string log() const { return dir.sub("a.log"); }
    std::string file(const std::string& suffix) const { return log() + suffix; }
    bool exists(const std::string& suffix) const { return std::filesystem::exists(file(suffix)); }
    // The placeholder equals none of the expected texts, so a broken archive fails the comparison
    // and shows up in its message.
    std::string archived(const std::string& suffix) const {
        std::string data;
        return readSingleEntry(file(suffix), data) ? data : "<unreadable>";
    }
    // Writes a text through the appender, then rolls over.
    void writeAndRoll(ZipRollingFileAppender& appender, const std::string& text) {
        log4cpp::LoggingEvent event("test", text, "", log4cpp::Priority::NOTICE);
        appender.doAppend(event);
        appender.rollOver();
    }
    // The default pattern writes the message and a newline, which is why a text "roll 1" is
    // expected back as "roll 1\n".
    static void withLayout(ZipRollingFileAppender& appender) {
        appender.setLayout(new log4cpp::PatternLayout());
    }

    // Must stay ahead of drives, whose initialiser reads dir.path(). Destruction goes the other
    // way round, so the folder outlives the drive mapping.
    testkit::TempDir dir;
    testkit::ScopedEnv drives;
};

TEST_F(ZipRollOver, EachRollBecomesArchiveOneAndTheOldestFallsOff) {
    // The limit of 1 << 20 bytes is far above what is written here, so only the direct rollOver
    // calls roll the file.
    ZipRollingFileAppender appender("a", log(), 1 << 20, 3);
    withLayout(appender);
    for (int i = 1; i <= 4; ++i) {
        writeAndRoll(appender, "roll " + std::to_string(i));
        // Waiting in each round lets every backup become an archive before the next roll-over, so
        // the four rounds behave the same on a slow and a fast machine.
        ZipRollingFileAppender::waitForZipping(log());
        // Three rolls fill all three places. The fourth then moves 1 to 2 and 2 to 3, and "roll 1"
        // has no place left.
        if (i == 3) {
            EXPECT_EQ("roll 3\n", archived(".1.zip"));
            EXPECT_EQ("roll 2\n", archived(".2.zip"));
            EXPECT_EQ("roll 1\n", archived(".3.zip"));
        }
    }
    EXPECT_EQ("roll 4\n", archived(".1.zip"));
    EXPECT_EQ("roll 3\n", archived(".2.zip"));
    EXPECT_EQ("roll 2\n", archived(".3.zip"));
    // No archive beyond the limit, no plain backup and no work file may be left.
    for (const char* gone : {".4.zip", ".1", ".2", ".3", ".zip.tmp"}) EXPECT_FALSE(exists(gone)) << gone;
    // The log file is open again and empty.
    EXPECT_TRUE(exists(""));
    EXPECT_EQ(0u, std::filesystem::file_size(log()));
}

// Log lines are the owner's alone: the log file and every archive are 0600 whatever the umask.
TEST_F(ZipRollOver, LogAndArchivesAreTheOwnersAlone) {
    // With an empty umask nothing is masked off, so the modes checked below come from the appender
    // and the zip code alone.
    const mode_t saved = umask(0);
    {
        ZipRollingFileAppender appender("a", log(), 1 << 20, 3);
        withLayout(appender);
        for (int i = 1; i <= 2; ++i) {
            writeAndRoll(appender, "roll " + std::to_string(i));
            ZipRollingFileAppender::waitForZipping(log());
        }
    }
    // Put back before the first ASSERT, which could leave the test early and let the changed umask
    // reach later tests.
    umask(saved);
    for (const char* suffix : {"", ".1.zip", ".2.zip"}) {
        SCOPED_TRACE(suffix);
        ASSERT_TRUE(exists(suffix));
        EXPECT_EQ(std::filesystem::status(file(suffix)).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
}

// A backup that cannot be removed is reported in the log file itself, once, ahead of the next line.
TEST_F(ZipRollOver, AFailedStepOfTheRollOverIsLoggedOnce) {
    // A folder with something in it cannot be deleted like a file, so the step that clears backup
    // 3, the highest number allowed, has to fail.
    std::filesystem::create_directories(file(".3") + "/held");
    ZipRollingFileAppender appender("a", log(), 1 << 20, 3);
    withLayout(appender);
    writeAndRoll(appender, "roll 1");
    ZipRollingFileAppender::waitForZipping(log());
    // Reads the log afresh on each call and counts the failure lines. Each of them must also name
    // the blocked backup.
    const auto failures = [&] {
        size_t n = 0;
        for (const auto& line : linesOf(testkit::readFile(log()))) {
            if (line.find("failed") != std::string::npos) {
                EXPECT_NE(line.find("a.log.3"), std::string::npos) << line;
                ++n;
            }
        }
        return n;
    };
    log4cpp::LoggingEvent first("test", "after", "", log4cpp::Priority::NOTICE);
    appender.doAppend(first);
    const size_t reported = failures();
    // Only a minimum is asked for, since one blocked backup may make more than one step fail. The
    // count itself is compared after the second line.
    EXPECT_GE(reported, 1u);
    log4cpp::LoggingEvent second("test", "again", "", log4cpp::Priority::NOTICE);
    appender.doAppend(second);
    EXPECT_EQ(failures(), reported);
    EXPECT_EQ(linesOf(testkit::readFile(log())).back(), "again");
}

TEST_F(ZipRollOver, SizeLimitStartsTheRollOver) {
    // Each line takes 41 bytes with its newline. One line stays below 64, two make 82 and roll the
    // file, so ten lines give five pairs for the five places and the newest pair, i and j, ends up
    // in archive 1.
    ZipRollingFileAppender appender("a", log(), 64, 5);
    withLayout(appender);
    for (int i = 0; i < 10; ++i) {
        log4cpp::LoggingEvent event("test", std::string(40, static_cast<char>('a' + i)), "",
                                    log4cpp::Priority::NOTICE);
        appender.doAppend(event);
    }
    ZipRollingFileAppender::waitForZipping(log());
    EXPECT_EQ(std::string(40, 'i') + "\n" + std::string(40, 'j') + "\n", archived(".1.zip"));
    EXPECT_FALSE(exists(".1"));
}

// Holding the job back fixes the moment that is otherwise a race: a second roll-over while the
// first backup still waits to be zipped.
TEST_F(ZipRollOver, RollOverDuringZippingIsZippedByTheSameJobInOrder) {
    HeldJobAppender appender("a", log(), 1 << 20, 5);
    withLayout(appender);
    writeAndRoll(appender, "first");
    writeAndRoll(appender, "second");
    // One job for both roll-overs.
    ASSERT_EQ(1u, appender.held.size());
    // The second roll-over has moved "first" from .1 to .2, although the job was started when it
    // was still .1. The job therefore has to go by the files it finds when it runs.
    EXPECT_TRUE(exists(".1"));
    EXPECT_TRUE(exists(".2"));
    appender.runNext();
    EXPECT_EQ("second\n", archived(".1.zip"));
    EXPECT_EQ("first\n", archived(".2.zip"));
    EXPECT_FALSE(exists(".1"));
    EXPECT_FALSE(exists(".2"));
    // The job has finished: the next roll-over starts a new one.
    writeAndRoll(appender, "third");
    EXPECT_EQ(2u, appender.held.size());
    appender.runNext();
    EXPECT_EQ("third\n", archived(".1.zip"));
}

// A failed thread start must not reach the code that logs. The backup stays plain, and a later
// roll-over, here from another appender on the same file, zips it together with its own.
TEST_F(ZipRollOver, NoThreadLeavesTheBackupForTheNextRollOver) {
    {
        NoThreadAppender appender("a", log(), 1 << 20, 5);
        withLayout(appender);
        EXPECT_NO_THROW(writeAndRoll(appender, "waits"));
        // The log call goes on normally.
        log4cpp::LoggingEvent event("test", "still logging", "", log4cpp::Priority::NOTICE);
        EXPECT_NO_THROW(appender.doAppend(event));
        EXPECT_EQ("waits\n", testkit::readFile(file(".1")));
        EXPECT_FALSE(exists(".1.zip"));
    }
    ZipRollingFileAppender appender("a", log(), 1 << 20, 5);
    withLayout(appender);
    writeAndRoll(appender, "next");
    ZipRollingFileAppender::waitForZipping(log());
    // The new appender continues the existing file, so the line left in it is rolled together with
    // "next". The roll-over moved the waiting .1 to .2, which makes "waits" archive 2.
    EXPECT_EQ("still logging\nnext\n", archived(".1.zip"));
    EXPECT_EQ("waits\n", archived(".2.zip"));
}

TEST_F(ZipRollOver, FileNameOfReadsTheAppendersFile) {
    ZipRollingFileAppender appender("a", log(), 1 << 20, 2);
    EXPECT_EQ(log(), ZipRollingFileAppender::fileNameOf(appender));
}

// Two threads log multi-line messages through the facade into a tiny rolling file: every line
// must end up exactly once in the log or its archives, whole and in order per thread.
TEST(ZipRollOverUnderLoad, EveryLineOnceAndInOrder) {
    testkit::TempDir dir;
    const std::string config = dir.sub("log4cpp.conf");
    const std::string log = dir.sub("load.log");
    // Enough places that no archive should drop off during the run. The three digits also set the
    // width of the numbers, as in .007.zip.
    const int kBackups = 500;
    testkit::writeFile(config,
                       "log4cpp.rootCategory=NOTICE, file\n"
                       "log4cpp.appender.file=RollingFileAppender\n"
                       "log4cpp.appender.file.fileName=x\n"
                       "log4cpp.appender.file.maxFileSize=65536\n"
                       "log4cpp.appender.file.maxBackupIndex=" +
                           std::to_string(kBackups) +
                           "\n"
                           "log4cpp.appender.file.layout=PatternLayout\n"
                           "log4cpp.appender.file.layout.ConversionPattern=%m%n\n");
    // The path given here is the one used, not the fileName in the configuration: all files are
    // looked for under log.
    ASSERT_EQ(0, CLogAssist::InitFileLog(config, CLogAssist::OUTPUT_FILE, log));
    const int kMessages = 10000;
    // One call writes three lines, so a message can be torn apart by the other thread or by a
    // roll-over unless it is written as a unit.
    auto writer = [&](int thread) {
        for (int n = 0; n < kMessages; ++n) {
            CLogAssist::WriteLog("Load::writer", 1, "Load", loglevel::kEvent, resultcode::kOk,
                                 "t%d n%d part0\nt%d n%d part1\nt%d n%d part2", thread, n, thread, n, thread,
                                 n);
        }
    };
    std::thread a(writer, 0);
    std::thread b(writer, 1);
    a.join();
    b.join();
    // Both writers have ended and the log is closed before the wait, so no further roll-over can
    // add a backup afterwards.
    CLogAssist::UnInitFileLog();
    ZipRollingFileAppender::waitForZipping(log);

    // Oldest first: the highest archive down to archive 1, then the log itself.
    std::vector<std::string> texts;
    char suffix[32];
    for (int i = kBackups; i >= 1; --i) {
        std::snprintf(suffix, sizeof(suffix), ".%03d", i);
        ASSERT_FALSE(std::filesystem::exists(log + suffix)) << "plain backup left: " << suffix;
        // Unused high numbers are normal. A gap among the used ones shows later as a jump in the
        // line count.
        if (!std::filesystem::exists(log + suffix + ".zip")) continue;
        std::string data;
        ASSERT_TRUE(readSingleEntry(log + suffix + ".zip", data)) << suffix;
        texts.push_back(data);
    }
    // Guards the test itself: with few roll-overs it would prove little, and with all places taken
    // old lines might be missing for a regular reason.
    ASSERT_GT(texts.size(), 10u);
    ASSERT_LT(texts.size(), static_cast<size_t>(kBackups)) << "archives fell off the end";
    texts.push_back(testkit::readFile(log));

    // Groups 1 to 3 are thread, message and part. Group 4, the "[0]", may stand only on the first
    // line of a message, which is checked below.
    const std::regex pattern(
        R"(\[        Load\] \[  EVENT\] \[Load::writer,1\]: \( *\d+\) t(\d) n(\d+) part(\d)(\[0\])?)");
    // Message 2, part 1 counts as 7. A repeated line comes out lower than expected and a lost one
    // higher, while lines of the two threads may mix freely.
    std::vector<long> next(2, 0);  // per thread: n * 3 + part expected next
    for (const auto& text : texts) {
        std::string::size_type start = 0;
        while (start < text.size()) {
            auto end = text.find('\n', start);
            ASSERT_NE(std::string::npos, end) << "cut line";
            const std::string line = text.substr(start, end - start);
            start = end + 1;
            // Lines of the logging module itself are not part of the count.
            if (line.find("[     LogInfo]") != std::string::npos) continue;
            std::smatch m;
            ASSERT_TRUE(std::regex_match(line, m, pattern)) << line;
            const int thread = std::stoi(m[1]);
            const long n = std::stol(m[2]);
            const int part = std::stoi(m[3]);
            ASSERT_EQ(part == 0, m[4].matched) << line;
            ASSERT_EQ(next[thread], n * 3 + part) << line;
            ++next[thread];
        }
    }
    // Each thread wrote 30000 lines. The loop cannot notice lines missing at the very end, but
    // these totals do.
    EXPECT_EQ(kMessages * 3, next[0]);
    EXPECT_EQ(kMessages * 3, next[1]);
}

}  // namespace
