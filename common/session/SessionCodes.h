#pragma once
// Result codes and log levels of the session managers.

constexpr int kResultOk = 0;
constexpr int kResultFailed = -1;
constexpr int kResultNotSupported = -4;
constexpr int kResultInterrupted = -100;
constexpr int kInvalidParameter = -1000;
// The server refuses calls until the user signs the declaration.
constexpr int kNeedSignDeclaration = -1020;
constexpr int kInvalidFileName = -9408;
constexpr int kFileNameTooLong = -9024;

// Levels of CLogAssist::WriteLog.
constexpr int kLogError = 300;
constexpr int kLogEvent = 500;
constexpr int kLogTrace = 700;
