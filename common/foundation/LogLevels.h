#pragma once
// The levels of CLogAssist::WriteLog: log4cpp priority values, the lower the graver.
namespace loglevel {

constexpr int kEmergency = 0;
constexpr int kError = 300;
constexpr int kWarning = 400;
constexpr int kEvent = 500;
constexpr int kTrace = 700;

}  // namespace loglevel
