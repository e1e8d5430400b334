#pragma once
// The hosts' tests' world: a drive C: of the test's own with the install folder (the tests' plug-in
// TestPlug.dll in it, as an installer leaves it), a folder elsewhere (the same library under
// another name, and a file of the plug-in's name that is no library), a few real documents, a mail folder, a
// registry of the test's own, and the plug-in's log. Host sessions run the host program as a child process,
// one command a line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/plughosts/Protocol.h"
#include "tools/testkit/ChildProcess.h"
#include "tools/testkit/TempDir.h"

namespace plughoststest {

inline bool copyExecutable(const std::string& from, const std::string& to) {
    std::error_code error;
    std::filesystem::remove(to, error);
    std::filesystem::copy_file(from, to, error);
    return !error && chmod(to.c_str(), 0755) == 0;
}

class PlugWorld {
public:
    PlugWorld()
        : drives_("ZIVRA_DRIVES", "C=" + dir_.path()),
          install_("ZIVRA_INSTALL_DIR", dir_.sub("install")),
          registry_("ZIVRA_REGISTRY_DIR", dir_.sub("registry")),
          log_("TESTPLUG_LOG", dir_.sub("plug.log")),
          localAppData_("ZIVRA_LOCALAPPDATA", dir_.sub("local")) {
        namespace fs = std::filesystem;
        for (const char* folder : {"install", "registry", "docs/Projects", "mail", "local", "elsewhere"}) {
            fs::create_directories(dir_.sub(folder));
        }
        chmod(dir_.sub("install").c_str(), 0755);
        ok_ = copyExecutable(TESTPLUG_DLL, dir_.sub("install/TestPlug.dll")) &&
              copyExecutable(TESTPLUG_DLL, dir_.sub("elsewhere/OtherPlug.dll")) &&
              testkit::writeFile(dir_.sub("elsewhere/TestPlug.dll"), "not a library") &&
              testkit::writeFile(dir_.sub("docs/report.docx"), "a report") &&
              testkit::writeFile(dir_.sub("docs/figures.xlsx"), "figures") &&
              testkit::writeFile(dir_.sub("docs/slides.pptx"), "slides");
    }
    bool ready() const { return ok_; }
    std::string sub(const std::string& relative) const { return dir_.sub(relative); }
    // The plug-in's log lines so far.
    std::vector<std::string> logged() const {
        std::vector<std::string> lines;
        std::istringstream in(testkit::readFile(dir_.sub("plug.log")));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    size_t loggedCount() const { return logged().size(); }

private:
    testkit::TempDir dir_;
    testkit::ScopedEnv drives_;
    testkit::ScopedEnv install_;
    testkit::ScopedEnv registry_;
    testkit::ScopedEnv log_;
    testkit::ScopedEnv localAppData_;
    bool ok_ = false;
};

// One host program run.
class HostSession {
public:
    explicit HostSession(const std::vector<std::string>& args) : process_(PLUGHOST_PROGRAM, args) {
        std::string line;
        started_ = process_.started() && process_.readLine(line, 60000) && plughosts::parseAnswer(line).ok;
    }
    // A host that ends with another code than 0 after "quit" failed on its way out (an address
    // sanitizer's report, a leak it found, a crash while the plug-ins were freed): the test fails.
    ~HostSession() {
        if (!started_) return;
        std::string line;
        const bool said = process_.writeLine("quit") && process_.readLine(line, 60000);
        const int code = process_.wait(60000);
        EXPECT_TRUE(said) << "the host did not answer quit";
        EXPECT_EQ(code, 0) << "the host's exit code (its standard error above says why)";
    }
    bool started() const { return started_; }
    plughosts::AnswerLine send(const std::string& command, int timeoutMs = 120000) {
        std::string line;
        if (!process_.writeLine(command) || !process_.readLine(line, timeoutMs))
            return plughosts::AnswerLine{};
        last_ = line;
        return plughosts::parseAnswer(line);
    }
    const std::string& lastLine() const { return last_; }

private:
    testkit::ChildProcess process_;
    bool started_ = false;
    std::string last_;
};

// Asks until the answer holds (a window comes up on the X server), at most realMs.
inline plughosts::AnswerLine askUntil(HostSession& host, const std::string& command,
                                      const std::function<bool(const plughosts::AnswerLine&)>& done,
                                      int realMs = 30000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
    plughosts::AnswerLine answer = host.send(command);
    while (!done(answer) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        answer = host.send(command);
    }
    return answer;
}

// A value as a step of a table expects it: "*" anything not empty, "!x" anything but x, "~x"
// anything holding x, else exactly this.
inline ::testing::AssertionResult matches(const plughosts::AnswerLine& answer, const std::string& key,
                                          const std::string& expected) {
    if (!answer.has(key)) return ::testing::AssertionFailure() << key << " missing";
    const std::string value = answer[key];
    bool good = false;
    if (expected == "*")
        good = !value.empty();
    else if (!expected.empty() && expected[0] == '!')
        good = value != expected.substr(1);
    else if (!expected.empty() && expected[0] == '~')
        good = value.find(expected.substr(1)) != std::string::npos;
    else
        good = value == expected;
    if (good) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << key << "=" << value << ", expected " << expected;
}

}  // namespace plughoststest
