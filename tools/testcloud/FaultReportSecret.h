#pragma once
// The fault-report service's shared secret as the test cloud knows it by default: the plaintext
// of the authorisation value and the suffix of its key. A client's Config.ini names the same two
// values ([FAULTREPORT] "AuthText" and "AuthKeySuffix").
namespace testcloud {

constexpr const char* kFaultReportAuthText = "zvlogs7";
constexpr const char* kFaultReportKeySuffix = "Kq4tWm9x";

}  // namespace testcloud
