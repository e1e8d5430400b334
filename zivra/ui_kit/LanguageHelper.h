#pragma once
// The language of the user interface and the texts of the language files of the install folder:
// "Language\Chinese.ini" / "English.ini" (sections COMMON, WINDOWNAME, FRAMELANGUAGEINFO) and
// "Language\ChineseMsg.ini" / "EnglishMsg.ini" (MSGTITLE, MSGDESC). Every lookup reads the file
// again; nothing is cached.
#include <string>
#include <type_traits>
#include <vector>

namespace Vessa {

// One argument of a message text: a wide text for %s, a whole number for %d.
class MsgArgument {
public:
    MsgArgument(const wchar_t* text) : isText_(true), text_(text != nullptr ? text : L"") {}
    MsgArgument(const std::wstring& text) : isText_(true), text_(text) {}
    template <typename Number, typename = std::enable_if_t<std::is_integral<Number>::value>>
    MsgArgument(Number number) : isText_(false), number_(static_cast<long long>(number)) {}

    bool isText() const { return isText_; }
    const std::wstring& text() const { return text_; }
    long long number() const { return number_; }

private:
    bool isText_;
    std::wstring text_;
    long long number_ = 0;
};

// The message text of a format and its arguments. The format may hold only %s and %d (and %% for
// a percent sign); when its conversions do not match the arguments in number and kind, in order,
// the format is answered as plain text, unformatted. At most 1023 characters are answered.
std::wstring formatMessageText(const std::wstring& format, const std::vector<MsgArgument>& arguments);

class LanguageHelper {
public:
    // 0: the user's [SETTINGS] "Language", else the system's user-interface language. Anything
    // other than 2052 (Chinese) becomes 2057 (English).
    explicit LanguageHelper(int languageId = 0);

    std::wstring getLanguageIniPath() const;
    std::wstring getMsgIniPath() const;

    std::wstring getCommonText(const std::wstring& key) const;
    std::wstring getWindowName(const std::wstring& key) const;
    std::wstring getFrameLanguageInfo(const std::wstring& key) const;
    std::wstring getMsgTitle(const std::wstring& key) const;
    // The MSGDESC text of the key with its %s and %d filled from the arguments
    // (formatMessageText); empty for a missing key.
    template <typename... Args>
    std::wstring getMsgDesc(const std::wstring& key, const Args&... arguments) const {
        return formatMessageText(readText(getMsgIniPath(), L"MSGDESC", key), {MsgArgument(arguments)...});
    }

    // "skin\ch\" for 2052, else "skin\en\"; also kept in the skin-folder field.
    std::wstring getSkinFolder();
    const std::wstring& skinFolder() const { return skinFolder_; }

    int languageId;

private:
    static std::wstring readText(const std::wstring& file, const std::wstring& section,
                                 const std::wstring& key);

    std::wstring skinFolder_;
};

// The process-wide helper, created with language 0 by the first call.
LanguageHelper& processLanguage();

}  // namespace Vessa
