#pragma once
// What the parts of the transfer engine share: result codes they act on and the first-error rule
// of a task.
#include <cstdint>
#include <string>

#include "common/foundation/ResultCodes.h"

class CQorvTask;
class Configure;

enum TransferCode : int {
    TRANSFER_OK = resultcode::kOk,
    TRANSFER_FAILED = resultcode::kFailed,                // a step without a code of its own failed
    TRANSFER_BATCH_CANCELLED = resultcode::kInterrupted,  // the task was cancelled during a batch pre-upload
    TRANSFER_INVALID_ARGUMENT =
        resultcode::kInvalidArgument,             // an unusable argument, or a group type without transmitter
    TRANSFER_CANCELLED = resultcode::kCancelled,  // the task was cancelled
    TRANSFER_NO_MEMORY = resultcode::kOutOfMemory,  // no implementation, or something that cannot be made
};

// The transfer settings as the transmitters read them: a value that was never loaded (0 or out of
// range) takes its documented default, so no part or block is ever sized 0.
void applyTransferDefaults(Configure& settings);

// A whole decimal 64-bit number (optional sign, digits only); false for anything else.
bool readInt64(const std::wstring& text, int64_t& out);

// Sets the task's error code unless it already has one: the first error wins. The test and the
// change are one step for every caller of this function.
void setTaskErrorCode(CQorvTask* task, int code);
