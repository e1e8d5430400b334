/*
 * Picks the language of the user interface and reads its texts from the matching ini files under
 * the install folder. The constructor settles the language id, the path methods turn it into file
 * names, and the text getters pass a path, section and key to readText. Message descriptions then
 * go through formatMessageText, which checks the conversions of the format against the arguments
 * before using them. The install folder is fixed for the process, while the ini files are opened
 * anew at every lookup.
 */
#include "zivra/ui_kit/LanguageHelper.h"

#include "common/foundation/CInIHelper.h"
#include "common/foundation/Utility.h"
#include "platform/hostinfo/Locale.h"
#include "zivra/ui_kit/InstallPath.h"
#include "zivra/ui_kit/UserConfig.h"

namespace Vessa {

namespace {

constexpr int kChinese = 2052;
constexpr int kEnglish = 2057;
constexpr size_t kMaxMessageLength = 1023;

// The conversions of a format in order ('s' or 'd'); false when it holds anything else.
bool conversionsOf(const std::wstring& format, std::wstring& conversions) {
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != L'%') continue;
        if (i + 1 >= format.size()) return false;
        // "%d of %s, 50%%" gives "ds"; "%5d" or a "%" at the end makes the whole format unusable,
        // as widths and flags are not understood.
        const wchar_t kind = format[++i];
        if (kind == L'%') continue;
        if (kind != L's' && kind != L'd') return false;
        conversions += kind;
    }
    return true;
}

bool fits(const std::wstring& conversions, const std::vector<MsgArgument>& arguments) {
    if (conversions.size() != arguments.size()) return false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if ((conversions[i] == L's') != arguments[i].isText()) return false;
    }
    return true;
}

std::wstring limited(std::wstring text) {
    if (text.size() > kMaxMessageLength) text.resize(kMaxMessageLength);
    return text;
}

}  // namespace

std::wstring formatMessageText(const std::wstring& format, const std::vector<MsgArgument>& arguments) {
    std::wstring conversions;
    // A text from a file decides nothing about how the arguments are read: one that does not fit
    // them is shown as it stands.
    if (!conversionsOf(format, conversions) || !fits(conversions, arguments)) return limited(format);
    std::wstring text;
    size_t next = 0;
    // The checks above guarantee a character after each "%" and an argument for each conversion,
    // so the two increments below need no bounds test. The loop ends once 1023 characters are
    // passed, and limited() cuts the rest.
    for (size_t i = 0; i < format.size() && text.size() <= kMaxMessageLength; ++i) {
        if (format[i] != L'%') {
            text += format[i];
            continue;
        }
        const wchar_t kind = format[++i];
        if (kind == L'%') {
            text += L'%';
        } else {
            const MsgArgument& argument = arguments[next++];
            text += kind == L's' ? argument.text() : std::to_wstring(argument.number());
        }
    }
    return limited(text);
}

LanguageHelper::LanguageHelper(int id) : languageId(id) {
    // 0 means the setting, and -1, its fallback, means the system: a system language of 1033 then
    // ends as 2057.
    if (languageId == 0) languageId = getUserConfigValue<int>(L"SETTINGS", L"Language", -1);
    if (languageId == -1) languageId = GetSystemDefaultUILanguage();
    if (languageId != kChinese && languageId != kEnglish) languageId = kEnglish;
}

std::wstring LanguageHelper::getLanguageIniPath() const {
    return processInstallPath() +
           (languageId == kChinese ? L"Language\\Chinese.ini" : L"Language\\English.ini");
}

std::wstring LanguageHelper::getMsgIniPath() const {
    return processInstallPath() +
           (languageId == kChinese ? L"Language\\ChineseMsg.ini" : L"Language\\EnglishMsg.ini");
}

std::wstring LanguageHelper::getCommonText(const std::wstring& key) const {
    return readText(getLanguageIniPath(), L"COMMON", key);
}

std::wstring LanguageHelper::getWindowName(const std::wstring& key) const {
    return readText(getLanguageIniPath(), L"WINDOWNAME", key);
}

std::wstring LanguageHelper::getFrameLanguageInfo(const std::wstring& key) const {
    return readText(getLanguageIniPath(), L"FRAMELANGUAGEINFO", key);
}

std::wstring LanguageHelper::getMsgTitle(const std::wstring& key) const {
    return readText(getMsgIniPath(), L"MSGTITLE", key);
}

std::wstring LanguageHelper::getSkinFolder() {
    // skinFolder() stays empty until this has run once.
    skinFolder_ = languageId == kChinese ? L"skin\\ch\\" : L"skin\\en\\";
    return skinFolder_;
}

std::wstring LanguageHelper::readText(const std::wstring& file, const std::wstring& section,
                                      const std::wstring& key) {
    CInIHelper ini(toWindowsPath(file));
    return ini.readString(section, key, L"");
}

LanguageHelper& processLanguage() {
    // The setting is read once here; a later change of it does not reach this helper.
    static LanguageHelper helper(0);
    return helper;
}

}  // namespace Vessa
