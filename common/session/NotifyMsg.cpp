/*
 * Holds one notification as a plain value: the number and the eight texts are copied in, so a
 * message stays valid after the poster's own strings are gone.
 */
#include "common/session/NotifyMsg.h"

NotifyMsg::NotifyMsg() : number(0) {}

NotifyMsg::NotifyMsg(int number_, const std::wstring& s1_, const std::wstring& s2_, const std::wstring& s3_,
                     const std::wstring& s4_, const std::wstring& s5_, const std::wstring& s6_,
                     const std::wstring& s7_, const std::wstring& s8_)
    : number(number_), s1(s1_), s2(s2_), s3(s3_), s4(s4_), s5(s5_), s6(s6_), s7(s7_), s8(s8_) {}

NotifyMsg::NotifyMsg(const NotifyMsg& other) = default;
NotifyMsg& NotifyMsg::operator=(const NotifyMsg& other) = default;
NotifyMsg::~NotifyMsg() = default;
