#pragma once
// Result codes and log levels of the session managers: the shared codes and levels under the
// names the session code uses.
#include "common/foundation/LogLevels.h"
#include "common/foundation/ResultCodes.h"

constexpr int kResultOk = resultcode::kOk;
constexpr int kResultFailed = resultcode::kFailed;
constexpr int kResultNotSupported = resultcode::kNotSupported;
constexpr int kResultInterrupted = resultcode::kInterrupted;
constexpr int kInvalidParameter = resultcode::kInvalidArgument;
// The server refuses calls until the user signs the declaration.
constexpr int kNeedSignDeclaration = resultcode::kNeedSignDeclaration;
constexpr int kInvalidFileName = resultcode::kInvalidFileName;
constexpr int kFileNameTooLong = resultcode::kNameTooLong;

// Levels of CLogAssist::WriteLog.
constexpr int kLogError = loglevel::kError;
constexpr int kLogEvent = loglevel::kEvent;
constexpr int kLogTrace = loglevel::kTrace;
