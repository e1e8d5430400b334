#pragma once
// Result codes of the file objects, the file-system facade and the resource managers. Local file
// objects also pass Windows error codes through as positive numbers.
#include "common/foundation/ResultCodes.h"

enum ResourceCode : int {
    RES_OK = resultcode::kOk,
    RES_NOT_SUPPORTED = resultcode::kNotSupported,        // the kind of object does not offer the operation
    RES_INVALID_ARGUMENT = resultcode::kInvalidArgument,  // a needed argument or field is missing
    RES_NOT_OPEN = resultcode::kNotOpen,                  // the file (or its mapping) is not open
    RES_ALREADY_EXISTS =
        resultcode::kNameExists,               // the target name or folder is taken, or is the current one
    RES_NOT_EXIST = resultcode::kItemMissing,  // the item does not exist
    RES_PARENT_NOT_EXIST = resultcode::kParentMissing,  // the folder that should hold the item is missing
    RES_OUT_OF_MEMORY = resultcode::kOutOfMemory,  // memory ran out, or the manager has no implementation
    RES_INVALID_NAME = resultcode::kInvalidName,   // the name may not be used
    RES_TASK_RUNNING = resultcode::kTaskRunning,   // a server-side task of the manager is still running
};
