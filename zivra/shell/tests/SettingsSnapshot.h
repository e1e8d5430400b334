/*
 * Reads the settings controls into a map of plain strings, drives the same controls to random
 * values, and works out from such a map what Config.ini should hold after a store. The controls
 * are reached by name through the caller's lookup, so nothing here depends on how the window was
 * opened. change sets the controls, snapshot reads them back, and stored turns that reading into
 * section/key pairs. serialize puts a map on one line of text, and parse rebuilds it on the other
 * side.
 */
#pragma once
// What the settings stress and its second program share: the values the settings window shows,
// the random changes a cycle makes, and the keys of Config.ini those values are stored as.
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "platform/dui/Dui.h"
#include "platform/text/Text.h"
#include "zivra/controls/InputControls.h"

namespace settingsstress {

using Lookup = std::function<DuiLib::CControlUI*(const wchar_t*)>;
// "section/key" to the stored text.
using Stored = std::map<std::string, std::string>;

// The stress builds one path to Config.ini from this id but spells 4242 out in the Linux form of
// the same path, so the two have to change together.
constexpr const wchar_t* kUserId = L"4242";
constexpr int kFolders = 4;
// change draws an index from 0 to 3, giving S:\dl\0 to S:\dl\3. The stress maps drive S to its
// shared temporary folder.
inline std::wstring folder(int index) { return L"S:\\dl\\" + std::to_wstring(index); }

// The window's values; a speed or time counts only while its box is ticked.
struct Snapshot {
    std::map<std::string, std::string> values;
    bool operator==(const Snapshot& other) const { return values == other.values; }
};

// A missing control counts as unticked. The cast is unchecked, so the name has to belong to an
// option or a check box.
inline bool tickedIn(const Lookup& ctl, const wchar_t* name) {
    auto* box = static_cast<DuiLib::COptionUI*>(ctl(name));
    return box != nullptr && box->IsSelected();
}

inline std::string textIn(const Lookup& ctl, const wchar_t* name) {
    DuiLib::CControlUI* control = ctl(name);
    return control != nullptr ? zplat::wideToUtf8(control->GetText().GetData()) : std::string("<none>");
}

// A value that depends on a box is left out while the box is unticked, so leftover text in its
// edit cannot make two snapshots differ. With upload unticked and 500 in its edit, the map holds
// upload=0 and no uploadSpeed. Each box has to be read before the test on its key.
inline Snapshot snapshot(const Lookup& ctl) {
    Snapshot s;
    auto tick = [&](const char* key, const wchar_t* name) {
        s.values[key] = tickedIn(ctl, name) ? "1" : "0";
    };
    s.values["threads"] = textIn(ctl, L"settingFrame_transfer_combo");
    tick("upload", L"settingFrame_transfer_UploadPlace");
    if (s.values["upload"] == "1")
        s.values["uploadSpeed"] = textIn(ctl, L"settingFrame_transfer_edtUploadSpeed");
    tick("download", L"settingFrame_transfer_DownPlace");
    if (s.values["download"] == "1")
        s.values["downloadSpeed"] = textIn(ctl, L"settingFrame_transfer_edtDownSpeed");
    tick("fixedFolder", L"settingFrame_transfer_Option_Autodir");
    if (s.values["fixedFolder"] == "1") s.values["folder"] = textIn(ctl, L"settingFrame_transfer_edtAutodir");
    tick("system", L"settingFrame_advanced_SystemNotification");
    tick("resource", L"settingFrame_advanced_ResourceNotification");
    tick("remember", L"settingFrame_advanced_rempsw");
    tick("autoLogin", L"settingFrame_advanced_autologin");
    tick("backup", L"settingFrame_advanced_AutoBackup");
    if (s.values["backup"] == "1") {
        s.values["hour"] = textIn(ctl, L"modifiedBackupTimeHour");
        s.values["minute"] = textIn(ctl, L"modifiedBackupTimeMinute");
    }
    return s;
}

// Random values, set as the user sets them: boxes ticked with their notification (so the window's
// own reactions follow), the combo's item chosen, the edits' texts.
inline void change(const Lookup& ctl, std::mt19937& random) {
    static_cast<DuiLib::CComboUI*>(ctl(L"settingFrame_transfer_combo"))
        ->SelectItem(static_cast<int>(random() % 5));
    auto tick = [&](const wchar_t* name) {
        static_cast<DuiLib::CCheckBoxUI*>(ctl(name))->SetCheck(random() % 2 == 0, true);
    };
    auto text = [&](const wchar_t* name, const std::wstring& value) { ctl(name)->SetText(value.c_str()); };
    tick(L"settingFrame_transfer_UploadPlace");
    // Gives 10 to 100009. The text is set whether or not the box is ticked, so an unticked box
    // often has a number beside it that must not be stored.
    text(L"settingFrame_transfer_edtUploadSpeed", std::to_wstring(10 + random() % 100000));
    tick(L"settingFrame_transfer_DownPlace");
    text(L"settingFrame_transfer_edtDownSpeed", std::to_wstring(10 + random() % 100000));
    tick(L"settingFrame_transfer_Option_Autodir");
    // The folder is drawn only while the box is ticked, so the number of random draws in a cycle
    // depends on the boxes.
    if (static_cast<DuiLib::CCheckBoxUI*>(ctl(L"settingFrame_transfer_Option_Autodir"))->GetCheck()) {
        auto* edit = dynamic_cast<Vessa::CSearchTxtUI*>(ctl(L"settingFrame_transfer_edtAutodir"));
        edit->setSearchText(folder(static_cast<int>(random() % kFolders)));
    }
    for (const wchar_t* name :
         {L"settingFrame_advanced_SystemNotification", L"settingFrame_advanced_ResourceNotification",
          L"settingFrame_advanced_rempsw", L"settingFrame_advanced_autologin",
          L"settingFrame_advanced_AutoBackup"})
        tick(name);
    text(L"modifiedBackupTimeHour", std::to_wstring(random() % 24));
    text(L"modifiedBackupTimeMinute", std::to_wstring(random() % 60));
}

// The keys of Config.ini that a store of these values writes.
inline Stored stored(const Snapshot& shown) {
    const auto& v = shown.values;
    // Gives an empty string for a value the snapshot left out; at() on the map alone would throw.
    auto at = [&](const char* key) { return v.count(key) ? v.at(key) : std::string(); };
    // The stored speed is the shown number times 1024: 500 becomes 512000. An unticked box stores
    // 0, and its missing value is then never converted, which would throw.
    auto speed = [&](const char* on, const char* value) {
        return at(on) == "1" ? std::to_string(std::stoll(at(value)) * 1024) : std::string("0");
    };
    const bool backup = at("backup") == "1";
    // One ticked speed box is enough to turn UseSpeedLimit on; the other direction then stores 0.
    // The hour and minute pass through a number, so a shown 07 is expected as 7.
    return {
        {"TRANSTASK/MaxAsyncTransThread", at("threads")},
        {"TRANSTASK/MaxAsyncTransTask", at("threads")},
        {"NETWORK/UseSpeedLimit", at("upload") == "1" || at("download") == "1" ? "1" : "0"},
        {"NETWORK/MaxUploadSpeed", speed("upload", "uploadSpeed")},
        {"NETWORK/MaxDownloadSpeed", speed("download", "downloadSpeed")},
        {"SETTINGS/DownloadPath", at("fixedFolder") == "1" ? at("folder") : std::string()},
        {"SETTINGS/SystemBubbleRemind", at("system")},
        {"SETTINGS/ResourceBubbleRemind", at("resource")},
        {"USERINFO/RemPassWord", at("remember")},
        {"USERINFO/AutoLogin", at("autoLogin")},
        {"SETTINGS/AutoBackup", backup ? "1" : "0"},
        {"SETTINGS/BackupInterval", backup ? "86400" : "600"},
        {"SETTINGS/ModifiedBackupTimeHour", backup ? std::to_string(std::stoi(at("hour"))) : "0"},
        {"SETTINGS/ModifiedBackupTimeMinute", backup ? std::to_string(std::stoi(at("minute"))) : "0"},
    };
}

// Each entry ends with a tab, in key order, so equal maps give equal lines. Keys must not contain
// an equals sign, and neither keys nor values a tab or line break.
inline std::string serialize(const std::map<std::string, std::string>& values) {
    std::string line;
    for (const auto& entry : values) line += entry.first + "=" + entry.second + "\t";
    return line;
}
inline std::string serialize(const Snapshot& shown) { return serialize(shown.values); }

inline Stored parse(const std::string& line) {
    Stored values;
    std::istringstream in(line);
    std::string item;
    while (std::getline(in, item, '\t')) {
        // Splits at the first equals sign, so a value may contain more of them, and "a=" keeps an
        // empty value. An item without one is dropped.
        const size_t equals = item.find('=');
        if (equals != std::string::npos) values[item.substr(0, equals)] = item.substr(equals + 1);
    }
    return values;
}

}  // namespace settingsstress
