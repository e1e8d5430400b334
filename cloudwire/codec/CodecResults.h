#pragma once
// Result codes of the JSON codec, by the names of the shared table.
#include "common/foundation/ResultCodes.h"

constexpr int kCodecOk = resultcode::kOk;
constexpr int kCodecInvalidArgument = resultcode::kInvalidArgument;  // also: a reply without a JSON root
constexpr int kCodecMissingMember = resultcode::kMissingMember;      // a required member is missing
constexpr int kCodecOutOfMemory = resultcode::kOutOfMemory;
constexpr int kCodecReplyTooLarge = resultcode::kReplyTooLarge;
constexpr int kCodecEmptyList = resultcode::kNotSupported;  // a list reply whose total is 0
