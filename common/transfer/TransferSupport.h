#pragma once
// What the parts of the transfer engine share: the settings' defaults and the first-error rule of
// a task.
#include <cstdint>
#include <string>

#include "common/foundation/ResultCodes.h"

class CQorvTask;
class Configure;

// The transfer settings as the transmitters read them: a value that was never loaded (0 or out of
// range) takes its documented default, so no part or block is ever sized 0.
void applyTransferDefaults(Configure& settings);

// A whole decimal 64-bit number (optional sign, digits only); false for anything else.
bool readInt64(const std::wstring& text, int64_t& out);

// Sets the task's error code unless it already has one: the first error wins. The test and the
// change are one step for every caller of this function.
void setTaskErrorCode(CQorvTask* task, int code);
