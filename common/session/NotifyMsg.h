#pragma once
// One notification to the program's windows: a number and eight texts, whose meaning the poster
// of each number gives.
#include <string>

#include "common/CommonExport.h"
#include "common/session/NotifyNumbers.h"

class COMMON_API NotifyMsg {
public:
    NotifyMsg();
    NotifyMsg(int number, const std::wstring& s1, const std::wstring& s2 = std::wstring(),
              const std::wstring& s3 = std::wstring(), const std::wstring& s4 = std::wstring(),
              const std::wstring& s5 = std::wstring(), const std::wstring& s6 = std::wstring(),
              const std::wstring& s7 = std::wstring(), const std::wstring& s8 = std::wstring());
    NotifyMsg(const NotifyMsg& other);
    NotifyMsg& operator=(const NotifyMsg& other);
    ~NotifyMsg();

    int number;
    std::wstring s1;
    std::wstring s2;
    std::wstring s3;
    std::wstring s4;
    std::wstring s5;
    std::wstring s6;
    std::wstring s7;
    std::wstring s8;
};
