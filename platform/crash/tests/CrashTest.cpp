/*
 * Checks the crash handlers and the dump format from outside, by running a helper program that
 * fails on purpose in a process of its own. The helper gets a failure mode and a fresh temporary
 * folder; the test then looks at its exit code and reads crash.dmp back with readDump. A
 * parameterised test covers the failures that must leave a dump, and single tests cover the
 * details of an access violation, the cases that must leave none and the files the reader refuses.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <string>

#include "platform/crash/MiniDump.h"
#include "tools/testkit/ProgramRun.h"
#include "tools/testkit/TempDir.h"

namespace {

// One way of failing and what its dump must say. The code is 0 where the processor raised no
// fault, and the signal is "none" where the handler was called directly and not through a signal.
struct CrashCase {
    const char* mode;
    const char* function;  // the failing function the stack must name
    const char* signalName;
    uint32_t exceptionCode;
};

// Lets the test framework print a case by its mode.
std::ostream& operator<<(std::ostream& out, const CrashCase& c) { return out << c.mode; }

// Looks for a part of the symbol, because demangled names carry their namespace and parameters, as
// in "(anonymous namespace)::crashHelperAbort()". Any frame will do, since the handler's own
// frames come before the failing one.
bool namesFunction(const zplat::DumpContents& dump, const std::string& function) {
    for (const auto& frame : dump.frames) {
        if (frame.symbol.find(function) != std::string::npos) return true;
    }
    return false;
}

class CrashTest : public ::testing::TestWithParam<CrashCase> {};

// Every way of failing ends in one dump of the failing thread and exit code 1.
TEST_P(CrashTest, WritesOneDumpAndExitsWithOne) {
    const CrashCase& c = GetParam();
    testkit::TempDir folder;
    const testkit::ProgramRun run = testkit::runProgram(CRASH_HELPER, {c.mode, folder.path()});
    EXPECT_EQ(1, run.exitCode);
    zplat::DumpContents dump;
    // Stops the test here when there is no dump, as the checks below would only compare empty
    // contents.
    ASSERT_TRUE(zplat::readDump(folder.sub("crash.dmp"), dump)) << c.mode;
    EXPECT_TRUE(dump.complete);
    EXPECT_EQ(c.signalName, dump.signalName);
    EXPECT_EQ(c.exceptionCode, dump.exceptionCode);
    EXPECT_TRUE(namesFunction(dump, c.function)) << c.mode << ": the stack does not name " << c.function;
    EXPECT_FALSE(dump.mappedAreas.empty());
    EXPECT_FALSE(dump.registers.empty());
}

// "null" and "filteronly" expect the same dump although one arrives through the signal handler and
// the other through the filter. The mode is also the suffix of the test's name, so it has to be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Failures, CrashTest,
    ::testing::Values(CrashCase{"null", "crashHelperNullWrite", "SIGSEGV", EXCEPTION_ACCESS_VIOLATION},
                      CrashCase{"filteronly", "crashHelperNullWrite", "SIGSEGV", EXCEPTION_ACCESS_VIOLATION},
                      CrashCase{"abort", "crashHelperAbort", "SIGABRT", 0},
                      CrashCase{"sigint", "crashHelperInterrupt", "SIGINT", 0},
                      CrashCase{"terminate", "crashHelperTerminate", "none", 0},
                      CrashCase{"new", "crashHelperHugeNew", "none", 0},
                      CrashCase{"divide", "crashHelperDivide", "SIGFPE", EXCEPTION_INT_DIVIDE_BY_ZERO},
                      CrashCase{"wcscpy", "crashHelperLongCopy", "none", 0},
                      CrashCase{"overflow", "crashHelperRecurse", "SIGSEGV", EXCEPTION_ACCESS_VIOLATION}),
    [](const ::testing::TestParamInfo<CrashCase>& info) { return std::string(info.param.mode); });

// The fault's record: the address touched, the kind of access and the registers at the fault.
TEST(CrashDumpTest, AccessViolationRecordsTheAddressAndTheWrite) {
    testkit::TempDir folder;
    ASSERT_EQ(1, testkit::runProgram(CRASH_HELPER, {"null", folder.path()}).exitCode);
    zplat::DumpContents dump;
    ASSERT_TRUE(zplat::readDump(folder.sub("crash.dmp"), dump));
    // An access violation has exactly two parameters, the kind of access and the address touched;
    // the checks that index them depend on this count.
    ASSERT_EQ(2u, dump.parameters.size());
    EXPECT_EQ(1u, dump.parameters[0]);  // a write
    EXPECT_EQ(0u, dump.parameters[1]);  // at address 0
    uint64_t rip = 0;
    for (const auto& r : dump.registers) {
        if (r.first == "rip") rip = r.second;
    }
    // The fault is reported at the instruction that made it, so the record's address and the saved
    // rip must agree. The check for 0 below also catches a dump without a rip, which would leave
    // the variable at its start value.
    EXPECT_EQ(dump.exceptionAddress, rip);
    EXPECT_NE(0u, rip);
}

// A fault signal that was sent rather than caused carries no fault: the handler writes nothing.
TEST(CrashDumpTest, RaisedFaultSignalHasNoPointers) {
    testkit::TempDir folder;
    const testkit::ProgramRun run = testkit::runProgram(CRASH_HELPER, {"raisedsegv", folder.path()});
    // The helper's handler returned, so main went on to print its line and return 0.
    EXPECT_EQ(0, run.exitCode);
    ASSERT_EQ(1u, run.lines.size());
    EXPECT_EQ("survived", run.lines[0]);
    zplat::DumpContents dump;
    EXPECT_FALSE(zplat::readDump(folder.sub("crash.dmp"), dump));
}

// Without handlers a fault ends the process the default way, without a dump.
TEST(CrashDumpTest, NoHandlersMeansTheDefaultEnd) {
    testkit::TempDir folder;
    const testkit::ProgramRun run = testkit::runProgram(CRASH_HELPER, {"nohandlers", folder.path()});
    // A process ended by a signal is reported as 128 plus the signal's number, 139 for SIGSEGV on
    // Linux.
    EXPECT_EQ(128 + SIGSEGV, run.exitCode);
    zplat::DumpContents dump;
    EXPECT_FALSE(zplat::readDump(folder.sub("crash.dmp"), dump));
}

// Covers both ways to be refused: a first line without the expected header, and a file that cannot
// be opened.
TEST(CrashDumpTest, ReaderRefusesOtherFiles) {
    testkit::TempDir folder;
    ASSERT_TRUE(testkit::writeFile(folder.sub("other.dmp"), "MDMP\n"));
    zplat::DumpContents dump;
    EXPECT_FALSE(zplat::readDump(folder.sub("other.dmp"), dump));
    EXPECT_FALSE(zplat::readDump(folder.sub("missing.dmp"), dump));
}

}  // namespace
