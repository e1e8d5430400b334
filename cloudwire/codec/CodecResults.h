#pragma once
// Result codes of the JSON codec (the shared table of the system).
constexpr int kCodecOk = 0;
constexpr int kCodecInvalidArgument = -1000;  // also: a reply without a JSON root
constexpr int kCodecMissingMember = -1003;    // a required member is missing
constexpr int kCodecOutOfMemory = -9201;
