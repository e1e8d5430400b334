#pragma once
// Escaping of texts for SQL literals and LIKE patterns whose escape character is '/'.
// Prefer bound parameters (CppSQLite3Statement::bind) for text that comes from outside.
#include <string>

#include "common/foundation/FoundationExport.h"

class FOUNDATION_API CppSQLiteUtility {
public:
    // Every "'" doubled. The wide forms return UTF-8.
    static std::string formatSqlStr(const std::string& text);
    static std::string formatSqlStr(const std::wstring& text);
    // For "... like '%<text>%' escape '/'": '/' itself and % [ ] ^ _ & ( ) get a '/' in front,
    // and "'" is doubled.
    static std::string formaSqlLikeStr(const std::string& text);
    static std::string formaSqlLikeStr(const std::wstring& text);
    // The inverse of formaSqlLikeStr.
    static std::string unformaSqlLikeStr(const std::string& text);
    static std::string unformaSqlLikeStr(const std::wstring& text);
};
