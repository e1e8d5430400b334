#pragma once
// The texts of result codes for the user: a description and an advice per code, from the error
// file of the user-interface language ("Language\ChineseError.ini" or "EnglishError.ini" of the
// install folder), read once when the table is first used.
#include <string>

namespace Vessa {

class ErrorConfMgr {
public:
    // The process-wide table; the first call loads the language's file. Never deleted.
    static ErrorConfMgr* getInstance();

    virtual ~ErrorConfMgr() = default;
    // 0 when the file was read (also when it holds no entries or cannot be opened), -1 when the
    // path does not exist (the texts held stay). An empty path takes the language's file.
    virtual int load(const std::wstring& path) = 0;
    // The entry's text, or the text of code -1 when the code has none.
    virtual std::wstring getDescription(int code) = 0;
    virtual std::wstring getAdvice(int code) = 0;
};

}  // namespace Vessa
