/*
 * Turns a numeric error code into a description and an advice text read from a language file. load
 * scans the file line by line and fills two maps under the same codes; the entry with code -1 also
 * supplies the texts returned for codes not found. The single instance loads the default file when
 * first asked for, and a later load with another path replaces the maps.
 */
#include "zivra/ui_kit/ErrorConfMgr.h"

#include <cwctype>
#include <map>

#include "common/foundation/Utility.h"
#include "zivra/ui_kit/InstallPath.h"
#include "zivra/ui_kit/LanguageHelper.h"
#include "zivra/ui_kit/TextUtility.h"
#include "zivra/ui_kit/WindowsTextFileReader.h"

namespace Vessa {

namespace {

// A decimal code as a wide input stream reads an int (leading blanks, a sign, digits; the rest is
// ignored); false when there is no number or it does not fit.
bool readCode(const std::wstring& text, int& code) {
    // The result goes to code only on success. For example, " -12abc" gives -12, while "abc" or a
    // lone "-" returns false and leaves code as it was.
    size_t i = 0;
    while (i < text.size() && std::iswspace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
    if (i >= text.size() || text[i] < L'0' || text[i] > L'9') return false;
    long long value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        // Checked after each digit so that value cannot overflow. The limit is one above the
        // largest int to let -2147483648 through; a positive 2147483648 passes here and is
        // rejected after the loop.
        if (value > 2147483648LL) return false;
    }
    if (negative) value = -value;
    if (value > 2147483647LL || value < -2147483648LL) return false;
    code = static_cast<int>(value);
    return true;
}

class ErrorConfMgrImpl : public ErrorConfMgr {
public:
    // The result of load is not looked at: without the file the maps and defaults stay empty, and
    // lookups return empty strings.
    ErrorConfMgrImpl() { load(std::wstring()); }

    int load(const std::wstring& path) override {
        filePath_ = path;
        // An empty path picks the file by language: id 2052 takes the Chinese one, any other id
        // the English one.
        if (filePath_.empty()) {
            filePath_ =
                processInstallPath() + (processLanguage().languageId == 2052 ? L"Language\\ChineseError.ini"
                                                                             : L"Language\\EnglishError.ini");
        }
        // Tested before the maps are cleared, so a missing file returns -1 and keeps the entries
        // loaded earlier.
        if (!isPathExist(filePath_)) return -1;
        descriptions_.clear();
        advices_.clear();
        WindowsTextFileReader reader(filePath_);
        while (!reader.isEndOfFile() && reader.lastError() == 0) {
            std::wstring line;
            if (reader.readLine(line) != 0) break;
            // An entry must stand on one line, since its attributes are looked up in the same line
            // as the tag.
            if (line.find(L"<ErrorMsg") == std::wstring::npos) continue;
            int code = 0;
            // An entry without a numeric code names no code: it is left out.
            if (!readCode(findAttributeValue(line, L"cd"), code)) continue;
            const std::wstring description = findAttributeValue(line, L"des");
            const std::wstring advice = findAttributeValue(line, L"advice");
            // emplace keeps an existing key: if code 5 appears twice, the first description and
            // advice stay.
            descriptions_.emplace(code, description);
            advices_.emplace(code, advice);
            if (code == -1) {
                defaultDescription_ = description;
                defaultAdvice_ = advice;
            }
        }
        return 0;
    }

    std::wstring getDescription(int code) override {
        auto it = descriptions_.find(code);
        // An unknown code gets the text of the -1 entry, or an empty string if none was loaded.
        return it == descriptions_.end() ? defaultDescription_ : it->second;
    }

    std::wstring getAdvice(int code) override {
        auto it = advices_.find(code);
        return it == advices_.end() ? defaultAdvice_ : it->second;
    }

private:
    std::wstring filePath_;
    std::wstring defaultDescription_;
    std::wstring defaultAdvice_;
    std::map<int, std::wstring> descriptions_;
    std::map<int, std::wstring> advices_;
};

}  // namespace

ErrorConfMgr* ErrorConfMgr::getInstance() {
    // Built on the first call, which therefore reads the file; the language standard makes this
    // initialisation happen once even with concurrent callers. The object is not deleted here, so
    // the pointer stays usable during shutdown.
    static ErrorConfMgr* instance = new ErrorConfMgrImpl();
    return instance;
}

}  // namespace Vessa
