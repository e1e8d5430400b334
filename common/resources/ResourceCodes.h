#pragma once
// Result codes of the file objects, the file-system facade and the resource managers. Local file
// objects also pass Windows error codes through as positive numbers.
enum ResourceCode : int {
    RES_OK = 0,
    RES_NOT_SUPPORTED = -4,        // the kind of object does not offer the operation
    RES_INVALID_ARGUMENT = -1000,  // a needed argument or field is missing
    RES_NOT_OPEN = -9000,          // the file (or its mapping) is not open
    RES_ALREADY_EXISTS = -9008,    // the target name or folder is taken, or is the current one
    RES_NOT_EXIST = -9009,         // the item does not exist
    RES_PARENT_NOT_EXIST = -9021,  // the folder that should hold the item is missing
    RES_OUT_OF_MEMORY = -9201,     // memory ran out, or the manager has no implementation
    RES_INVALID_NAME = -9403,      // the name may not be used
    RES_TASK_RUNNING = -9450,      // a server-side task of the manager is still running
};
