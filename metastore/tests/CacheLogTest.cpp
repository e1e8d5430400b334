// The caches' log lines: each names the cache's module and "<Class>::<operation>" and keeps its
// text and code word for word, since whoever reads the logs searches for them.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "common/foundation/CLogAssist.h"
#include "common/foundation/CppSQLite3Exception.h"
#include "common/foundation/LogLevels.h"
#include "metastore/CacheLog.h"
#include "tools/testkit/LogCapture.h"

namespace {

// The captured line written for the function, empty when there is none.
std::string lineOf(const std::string& text, const std::string& function) {
    std::istringstream lines(text);
    std::string line;
    // The bracket before the name and the comma after it make the match whole: a search for
    // "X::list" does not find "X::listPage". The first matching line wins.
    while (std::getline(lines, line))
        if (line.find("[" + function + ",") != std::string::npos) return line;
    return std::string();
}

bool endsWith(const std::string& text, const std::string& end) {
    // The size test has to come first, because the unsigned subtraction would wrap for a text
    // shorter than the ending.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(CacheLogTest, LinesNameTheModuleAndTheClassAndKeepTheirTexts) {
    const Metastore::CacheLog log("CacheReceiveShare", "CacheReceiveShareImpl");
    EXPECT_STREQ(log.module(), "CacheReceiveShare");
    EXPECT_EQ(log.function("listPage"), "CacheReceiveShareImpl::listPage");

    // SQLite's own code 19 is expected in the text alone; the code at the end of the line is
    // -9300.
    const CppSQLite3Exception failed(19, "UNIQUE constraint failed: tb_S2M_v5.share_id");
    // Each write is a lambda, so building this table logs nothing; the calls run once the capture
    // below is in place.
    struct Case {
        const char* operation;
        std::function<void()> write;
        int level;
        int code;
        std::string text;
    } cases[] = {
        {"saveResult", [&] { log.failure("saveResult", failed); }, loglevel::kError, -9300,
         std::string("SQLite DML ErrorCode: 19 ErrorMessage: ") + failed.errorMessage() + " "},
        {"listPage", [&] { log.unknown("listPage"); }, loglevel::kError, -9300,
         "the InsertSingle function occur unknown exception"},
        {"updateCount", [&] { log.modify("updateCount", 3, "UPDATE tb_S2M_v5 SET count=3 WHERE id=7 "); },
         loglevel::kTrace, 0, "iModify:3, sqlStr:UPDATE tb_S2M_v5 SET count=3 WHERE id=7 "},
    };
    testkit::LogCapture capture;
    for (const Case& c : cases) c.write();
    const std::string text = capture.text();
    // The lines are looked up by operation, so the order in which they were written is not
    // checked.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        const std::string line = lineOf(text, std::string("CacheReceiveShareImpl::") + c.operation);
        ASSERT_FALSE(line.empty()) << text;
        EXPECT_NE(line.find("[CacheReceiveShare]"), std::string::npos) << line;
        EXPECT_NE(line.find(CLogAssist::GetLevelName(c.level) + "]"), std::string::npos) << line;
        // The code follows the text directly, so the trailing space of a text counts: the line of
        // updateCount ends in "WHERE id=7 [0]".
        EXPECT_TRUE(endsWith(line, c.text + "[" + std::to_string(c.code) + "]")) << line;
    }
}

}  // namespace
