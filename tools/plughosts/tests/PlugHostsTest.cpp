// The tests' plug-in through each host, as the program's installer and the programs that load
// plug-ins would take it: one table of host actions against what each host saw (keys written and
// removed per user and per machine, the handler made from the module in the install folder, menu
// items with white-keyed bitmaps, ribbon callbacks by name, a cancelled Send leaving the mail
// unsent, the plug-in's child window in the form region), and what the plug-in logged meanwhile.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/registry/Registry.h"
#include "tools/plughosts/tests/PlugHostsTestSupport.h"

namespace plughoststest {
namespace {

const char kMenuClass[] = "{7A3E9C21-4B5D-4E8F-A1C3-6D2B8F0E4A95}";
const char kAddInClass[] = "{3C8B1E47-D92A-4F05-B6E1-8A4C7D3F2B19}";

std::string classKey(const char* clsid, const char* below = "") {
    return std::string("Software\\Classes\\CLSID\\") + clsid + below;
}

void setDword(HKEY hive, const std::wstring& key, const wchar_t* name, DWORD value) {
    HKEY opened = nullptr;
    ASSERT_EQ(RegCreateKeyExW(hive, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened, nullptr),
              0);
    RegSetValueExW(opened, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(opened);
}

void setText(HKEY hive, const std::wstring& key, const wchar_t* name, const std::wstring& text) {
    HKEY opened = nullptr;
    ASSERT_EQ(RegCreateKeyExW(hive, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened, nullptr),
              0);
    RegSetValueExW(opened, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(opened);
}

struct Step {
    // The host run the command goes to ("files", "word", ..., "mail"; with " 2052" the Chinese
    // user interface, with " broken" the plug-in whose add-in script is missing). A new value
    // ends the run before and starts another.
    std::string host;
    std::string command;
    std::vector<std::pair<std::string, std::string>> expect;
    std::vector<std::string> logged;  // lines the plug-in wrote during the step, in order
    std::function<void(PlugWorld&)> before = nullptr;
};

TEST(PlugHostsTest, TheTestPlugInThroughEveryHost) {
    PlugWorld world;
    ASSERT_TRUE(world.ready());
    const std::string userClass = classKey(kMenuClass, "\\InprocServer32");
    const std::string wordAddIn = "Software\\Microsoft\\Office\\Word\\Addins\\ZivraTestPlug.AddIn";
    const std::vector<Step> steps = {
        // ---- registration, per user and per machine, and back out ----
        {"files",
         "install TestPlug.dll USER",
         {{"hr", "0x00000000"}, {"userAdded", "!0"}, {"machineAdded", "0"}},
         {}},
        {"files",
         "key HKCU " + plughosts::encode(userClass) + " @",
         {{"value", "C:\\install\\TestPlug.dll"}},
         {}},
        {"files",
         "key HKCU " + plughosts::encode(userClass) + " ThreadingModel",
         {{"value", "Apartment"}},
         {}},
        {"files",
         "key HKCU " + plughosts::encode(classKey(kMenuClass, "\\TypeLib")) + " @",
         {{"value", "{0D7C3B52-9A1E-4F6B-8C2D-3E5A7F9B1C64}"}},
         {}},
        {"files", "key HKLM " + plughosts::encode(classKey(kMenuClass)), {{"exists", "0"}}, {}},
        {"files",
         "key HKCU " + plughosts::encode(wordAddIn) + " LoadBehavior",
         {{"value", "3"}, {"type", "4"}},
         {}},
        {"files",
         "key HKCU Software\\Microsoft\\Office\\Outlook\\FormRegions\\IPM.Note TestPlugRegion",
         {{"value", "=ZivraTestPlug.AddIn"}},
         {}},
        {"files",
         "uninstall TestPlug.dll user",
         {{"hr", "0x00000000"}, {"userRemoved", "!0"}, {"userAdded", "0"}},
         {}},
        {"files", "key HKCU " + plughosts::encode(classKey(kMenuClass)), {{"exists", "0"}}, {}},
        {"files", "key HKCU " + plughosts::encode(wordAddIn), {{"exists", "0"}}, {}},
        {"files", "install TestPlug.dll users", {{"hr", "0x00000000"}, {"machineAdded", "!0"}}, {}},
        {"files",
         "key HKLM " + plughosts::encode(classKey(kAddInClass, "\\InprocServer32")) + " @",
         {{"value", "C:\\install\\TestPlug.dll"}},
         {}},
        {"files",
         "key HKCR " + plughosts::encode(std::string("CLSID\\") + kAddInClass + "\\InprocServer32") + " @",
         {{"value", "C:\\install\\TestPlug.dll"}},
         {}},
        {"files", "key HKCR ZivraTestPlug.AddIn\\CurVer @", {{"value", "ZivraTestPlug.AddIn.1"}}, {}},
        {"files", "unregister TestPlug.dll", {{"hr", "0x00000000"}, {"machineRemoved", "!0"}}, {}},
        {"files", "key HKLM " + plughosts::encode(classKey(kAddInClass)), {{"exists", "0"}}, {}},
        // Only the install folder's library loads: the folder a registration names does not count.
        {"files", "register C:\\elsewhere\\OtherPlug.dll", {{"loadError", "126"}, {"machineAdded", "0"}}, {}},
        {"files", "register C:\\elsewhere\\TestPlug.dll", {{"hr", "0x00000000"}, {"machineAdded", "!0"}}, {}},
        {"files",
         "key HKLM " + plughosts::encode(classKey(kMenuClass, "\\InprocServer32")) + " @",
         {{"value", "C:\\install\\TestPlug.dll"}},
         {}},
        {"files", "unregister TestPlug.dll", {{"hr", "0x00000000"}}, {}},
        // A failed install is undone before its failure comes back.
        {"files broken", "install TestPlug.dll user", {{"hr", "!0x00000000"}, {"userAdded", "0"}}, {}},
        {"files broken", "key HKCU " + plughosts::encode(classKey(kMenuClass)), {{"exists", "0"}}, {}},

        // ---- the file manager ----
        {"files", "install TestPlug.dll user", {{"hr", "0x00000000"}}, {}},
        {"files",
         "handlers folder",
         {{"count", "1"},
          {"name0", "ZivraTestPlug"},
          {"clsid0", kMenuClass},
          {"server0", "C:\\install\\TestPlug.dll"}},
         {}},
        {"files",
         "menu C:\\docs\\report.docx",
         {{"handlers", "1"},
          {"made0", "0x00000000"},
          {"queried0", "0x00000001"},
          {"items", "3"},
          {"text0", "Open"},
          {"text1", "Upload to cloud"},
          {"owner1", "0"},
          {"bitmap1", "16x16x32"},
          {"corner1", "F0F0F0"},
          {"centre1", "1E6FD9"},
          {"white1", "0"},
          {"text2", "Properties"}},
         {}},
        {"files",
         "choose 1",
         {{"hr", "0x00000000"}, {"offset", "0"}, {"dataRefs", "0"}, {"canUnload", "1"}, {"loaded", "0"}},
         {"upload C:\\docs\\report.docx"}},
        {"files",
         "menu C:\\docs\\Projects",
         {{"items", "4"},
          {"text2", "Back up"},
          {"corner2", "F0F0F0"},
          {"centre2", "2EA043"},
          {"white2", "0"}},
         {}},
        {"files", "invoke 1", {{"hr", "0x00000000"}, {"loaded", "0"}}, {"backup C:\\docs\\Projects"}},
        {"files", "menu C:\\docs\\report.docx", {{"items", "3"}}, {}},
        {"files", "verb upload", {{"hr", "0x00000000"}}, {"upload C:\\docs\\report.docx"}},
        {"files", "menu C:\\docs\\report.docx", {{"items", "3"}}, {}},
        {"files", "verb backup", {{"hr", "0x80070057"}}, {}},
        {"files", "menu C:\\docs\\report.docx flags=1", {{"items", "2"}, {"queried0", "0x00000000"}}, {}},
        {"files", "choose 0", {{"host", "1"}}, {}},
        // A registration naming a library the install folder does not hold makes no handler; one
        // naming the plug-in's file in another folder makes it from the install folder's file.
        {"files",
         "menu C:\\docs\\report.docx",
         {{"made0", "0x8007007E"}, {"items", "2"}},
         {},
         [](PlugWorld&) {
             setText(HKEY_CURRENT_USER,
                     L"Software\\Classes\\CLSID\\{7A3E9C21-4B5D-4E8F-A1C3-6D2B8F0E4A95}\\InprocServer32",
                     nullptr, L"C:\\elsewhere\\OtherPlug.dll");
         }},
        {"files", "dismiss", {{"loaded", "0"}}, {}},
        {"files",
         "menu C:\\docs\\report.docx",
         {{"made0", "0x00000000"}, {"items", "3"}, {"server0", "C:\\elsewhere\\TestPlug.dll"}},
         {},
         [](PlugWorld&) {
             setText(HKEY_CURRENT_USER,
                     L"Software\\Classes\\CLSID\\{7A3E9C21-4B5D-4E8F-A1C3-6D2B8F0E4A95}\\InprocServer32",
                     nullptr, L"C:\\elsewhere\\TestPlug.dll");
         }},
        {"files", "dismiss", {{"loaded", "0"}}, {}},
        {"files", "install TestPlug.dll user", {{"hr", "0x00000000"}}, {}},
        {"files",
         "release",
         {{"refs", "0"}, {"sinksLeft", "0"}, {"gdi", "0"}, {"menus", "0"}, {"servers", "0"}},
         {}},

        // ---- the office programs ----
        {"word", "open C:\\docs\\report.docx", {{"path", "C:\\docs"}, {"name", "report.docx"}}, {}},
        {"word",
         "start",
         {{"connected0", "0x00000000"},
          {"customui0", "0x00000000"},
          {"buttons", "1"},
          {"button0", "ButtonSave"},
          {"tab0", "TabHome"},
          {"grouplabel0", "Zivra"},
          {"label0", "Save to cloud"},
          {"description0", "Save to cloud"},
          {"keytip0", "Z"},
          {"enabled0", "1"},
          {"image0", "32x32"},
          {"imagecentre0", "1E6FD9"},
          {"sinks", "1"},
          {"called0",
           "OnGetLabel=0x00000000,OnGetDescription=0x00000000,OnGetKeyTip=0x00000000,"
           "OnGetEnabled=0x00000000,OnLoadImage=0x00000000"}},
         {"connected word 1033"}},
        {"word", "click ButtonSave", {{"hr", "0x00000000"}}, {"clicked C:\\docs\\report.docx"}},
        {"word", "new", {{"name", "Document1"}}, {}},
        {"word", "click ButtonSave", {{"hr", "0x00000000"}}, {"clicked (not saved)"}},
        {"word", "close-document", {{"cancelled", "0"}}, {}},
        {"word", "counts", {{"pictures", "0"}, {"gdi", "0"}, {"sinks", "1"}}, {}},
        {"word",
         "release",
         {{"refs", "0"}, {"sinksLeft", "0"}, {"objects", "0"}, {"servers", "0"}},
         {"disconnected"}},
        {"excel", "refuse-advise", {}, {}},
        {"excel",
         "start",
         {{"connected0", "0xFFFFFFFF"}, {"buttons", "0"}, {"sinks", "0"}},
         {"advise failed excel"}},
        {"excel", "release", {{"refs", "0"}, {"objects", "0"}}, {}},
        {"powerpoint 2052", "open C:\\docs\\slides.pptx", {{"name", "slides.pptx"}}, {}},
        {"powerpoint 2052",
         "start",
         {{"connected0", "0x00000000"}, {"label0", "保存到云"}, {"enabled0", "1"}},
         {"connected powerpoint 2052"}},
        {"powerpoint 2052", "click ButtonSave", {{"hr", "0x00000000"}}, {"clicked C:\\docs\\slides.pptx"}},
        {"powerpoint 2052", "release", {{"refs", "0"}, {"sinksLeft", "0"}}, {"disconnected"}},
        // The button drawn as its callbacks say: disabled, and a click on it does nothing.
        {"excel",
         "open C:\\docs\\figures.xlsx",
         {},
         {},
         [](PlugWorld&) { setDword(HKEY_CURRENT_USER, L"Software\\ZivraTestPlug", L"Enabled", 0); }},
        {"excel",
         "start",
         {{"connected0", "0x00000000"}, {"enabled0", "0"}, {"sinks", "1"}},
         {"connected excel 1033"}},
        {"excel", "click ButtonSave", {{"clicked", "0"}}, {}},
        {"excel",
         "refresh",
         {{"enabled0", "1"}},
         {},
         [](PlugWorld&) { setDword(HKEY_CURRENT_USER, L"Software\\ZivraTestPlug", L"Enabled", 1); }},
        {"excel", "click ButtonSave", {{"clicked", "1"}}, {"clicked C:\\docs\\figures.xlsx"}},
        {"excel", "release", {{"refs", "0"}, {"sinksLeft", "0"}}, {"disconnected"}},
        {"other", "start", {{"connected0", "0x80004001"}, {"buttons", "0"}}, {"not an office program"}},
        {"other", "release", {{"refs", "0"}, {"objects", "0"}}, {}},

        // ---- the mail program ----
        {"mail",
         "start",
         {{"connected0", "0x00000000"},
          {"button0", "ButtonAttach"},
          {"tab0", "TabNewMailMessage"},
          {"label0", "Cloud attachment"},
          {"sinks", "1"}},
         {"connected outlook 1033"}},
        {"mail",
         "compose a@example.com Report",
         {{"inspector", "1"},
          {"saved", "0"},
          {"sent", "0"},
          {"property0", "TestPlugKey=mail-1"},
          {"body", "~<body lang=EN-US"},
          {"region", "TestPlugRegion"},
          {"regiontype", "adjoining"},
          {"regionshown", "0x00000000"},
          {"container0", "ProgressContainer"},
          {"children0", "TestPlugPanel:mail-1"}},
         {"wrapped mail-1", "region shown mail-1"}},
        {"mail", "send 1", {{"cancelled", "1"}, {"sent", "0"}, {"open", "1"}}, {"send cancelled mail-1"}},
        {"mail", "describe 1", {{"sent", "0"}, {"open", "1"}}, {}},
        {"mail",
         "click 1 ButtonAttach",
         {{"hr", "0x00000000"},
          {"body", "~<div class=WordSection1><p id=mail-1>Zivra test links:<br>"},
          {"saved", "0"}},
         {"linked mail-1"}},
        {"mail",
         "send 1",
         {{"sent", "1"}, {"file", "C:\\mail\\Outbox\\1.eml"}},
         {"sent mail-1", "item closed mail-1", "region closed mail-1", "unwrapped mail-1"}},
        {"mail", "describe 1", {{"reason", "no such inspector"}}, {}},
        {"mail",
         "compose b@example.com Later",
         {{"inspector", "2"}, {"property0", "TestPlugKey=mail-2"}},
         {"wrapped mail-2", "region shown mail-2"}},
        {"mail",
         "close 2 save",
         {{"cancelled", "0"}, {"draft", "draft1"}},
         {"item closed mail-2", "region closed mail-2", "unwrapped mail-2"}},
        {"mail",
         "open-saved draft1",
         {{"inspector", "3"}, {"saved", "1"}, {"property0", "TestPlugKey=mail-2"}},
         {"wrapped mail-2", "region shown mail-2"}},
        {"mail",
         "close 3 discard",
         {{"cancelled", "0"}},
         {"item closed mail-2", "region closed mail-2", "unwrapped mail-2"}},
        {"mail",
         "open-received C:\\mail\\Outbox\\1.eml",
         {{"inspector", "4"}, {"sent", "1"}, {"properties", "0"}, {"regionshown", "not in this mode"}},
         {"read only "}},
        {"mail", "close 4", {{"cancelled", "0"}}, {}},
        {"mail",
         "release",
         {{"refs", "0"}, {"sinksLeft", "0"}, {"objects", "0"}, {"pictures", "0"}, {"gdi", "0"}},
         {"disconnected"}},
    };

    std::unique_ptr<HostSession> host;
    std::string running;
    for (const Step& step : steps) {
        const std::string what = step.host + ": " + step.command;
        if (step.host != running) {
            host.reset();
            std::vector<std::string> args;
            std::string role = step.host.substr(0, step.host.find(' '));
            args.push_back(role);
            args.push_back("--language");
            args.push_back(step.host.find("2052") != std::string::npos ? "2052" : "1033");
            args.push_back("--mail");
            args.push_back("C:\\mail");
            std::unique_ptr<testkit::ScopedEnv> broken;
            if (step.host.find("broken") != std::string::npos)
                broken.reset(new testkit::ScopedEnv("TESTPLUG_BROKEN", "1"));
            host.reset(new HostSession(args));
            ASSERT_TRUE(host->started()) << what;
            running = step.host;
        }
        if (step.before) step.before(world);
        const size_t loggedBefore = world.loggedCount();
        const plughosts::AnswerLine answer = host->send(step.command);
        for (const auto& expected : step.expect) {
            EXPECT_TRUE(matches(answer, expected.first, expected.second))
                << what << "\n  " << host->lastLine();
        }
        std::vector<std::string> logged = world.logged();
        logged.erase(logged.begin(),
                     logged.begin() + static_cast<std::ptrdiff_t>(std::min(loggedBefore, logged.size())));
        EXPECT_EQ(logged, step.logged) << what;
    }
    host.reset();

    // The recipient reads the mail that went out: the links the plug-in wrote are in it.
    const std::string sent = testkit::readFile(world.sub("mail/Outbox/1.eml"));
    EXPECT_NE(sent.find("To: a@example.com\r\n"), std::string::npos) << sent;
    EXPECT_NE(sent.find("Subject: Report\r\n"), std::string::npos);
    EXPECT_NE(sent.find("<a href='https://cloud.example/s/mail-1'>"), std::string::npos);
    EXPECT_EQ(sent.find("X-Property"), std::string::npos) << "user properties stay in the mailbox";
    EXPECT_FALSE(std::filesystem::exists(world.sub("mail/Outbox/2.eml")))
        << "the cancelled Send sent nothing";
}

// The command lines' own rules: arguments and values with blanks, "=" and "%" survive the way
// there and back.
TEST(PlugHostsTest, CommandsAndAnswersKeepTheirTexts) {
    struct Case {
        std::string value;
    } cases[] = {{"C:\\My Documents\\a b.docx"}, {"x=y"}, {"100%"}, {"保存到云"}, {""}, {"line\nbreak"}};
    for (const Case& c : cases) {
        const plughosts::Command command =
            plughosts::parseCommand("open " + plughosts::encode(c.value) + " tail");
        if (!c.value.empty()) {
            ASSERT_EQ(command.count(), 2u) << c.value;
            EXPECT_EQ(command.arg(0), c.value);
        }
        const plughosts::AnswerLine answer =
            plughosts::parseAnswer(plughosts::Answer::ok().set("text", c.value).set("n", 3).line());
        EXPECT_TRUE(answer.ok);
        EXPECT_EQ(answer["text"], c.value);
        EXPECT_EQ(answer["n"], "3");
    }
    const plughosts::AnswerLine error =
        plughosts::parseAnswer(plughosts::Answer::error("no such file").line());
    EXPECT_FALSE(error.ok);
    EXPECT_EQ(error["reason"], "no such file");
}

}  // namespace
}  // namespace plughoststest
