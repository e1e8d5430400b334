#pragma once
// The menu extension's world in its tests: the relayhub test host (the running client's part) on
// the test cloud, where alice is an uploader in one team space and an editor in another; drive C
// with the install folder (filemenu.dll, the skins and texts) and drive D with folders to back up,
// one of which the server excludes; a quiet change-journal service; and the file-manager host
// program that loads the plug-in by its per-user registration, driven one command a line.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "relayhub/tests/RelayhubCloudSupport.h"
#include "relayhub/tests/RelayhubTestSupport.h"
#include "tools/plughosts/Protocol.h"
#include "tools/plughosts/tests/PlugHostsTestSupport.h"
#include "tools/testkit/FreePort.h"
#include "tools/testkit/QuietJournal.h"

namespace filemenutest {

constexpr int64_t kUploaderSpace = 5101;  // alice is an "uploader" there
constexpr int64_t kEditorSpace = 5102;    // alice is an "editor" there
extern const char kClsid[];               // the handler's class id, braced

// One run of the plug-in host program, one command a line (the hosts' own tests' session).
using plughoststest::HostSession;
using plughoststest::askUntil;

// A right-click's answer: the items the plug-in put into the menu (owner 0), in menu order.
struct MenuItem {
    size_t index;  // in the whole menu, as "choose" takes it
    std::string text;
    std::string bitmap;  // "WxHxBits", empty without one
    std::string white;   // white pixels left on the bitmap
};
std::vector<MenuItem> pluginItems(const plughosts::AnswerLine& menu);

class FilemenuTest : public relayhubtest::RelayhubTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The file manager with the plug-in registered for this user; null (failed) when not.
    std::unique_ptr<HostSession> startFileManager();
    // The plug-in's lines of Filemenu.log so far.
    std::vector<std::string> logLines() const;
    // The log's lines that came after the first `since` ones.
    std::vector<std::string> logLinesAfter(size_t since) const;
    // The client goes online (the plug-in offers its verbs only then).
    bool online();

    testkit::ScopedEnv driveMap_{"ZIVRA_DRIVES", "C=" + root() + ";D=" + sub("ddrive")};
    int journalPort_ = testkit::freeLoopbackPort();
    testkit::ScopedEnv journalPortEnv_{"ZIVRA_USNWATCH_PORT", std::to_string(journalPort_)};
    std::unique_ptr<testkit::QuietJournalServer> journal_;
};

// "menu" of the paths, encoded as the host takes them.
std::string menuCommand(const std::vector<std::wstring>& paths, const std::string& flags = std::string());

}  // namespace filemenutest
