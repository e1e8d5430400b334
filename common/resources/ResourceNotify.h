#pragma once
// Numbers of the notifications that the resource managers post to the program's windows; each
// poster says what its strings hold.
enum ResourceNotifyNumber : int {
    // Server-side copy and save tasks.
    NOTIFY_MSG_REST_TASK_RUNNING = 230,
    NOTIFY_MSG_REST_TASK_GONE = 231,
    NOTIFY_MSG_REST_TASK_ENDED = 232,
    // The trash.
    NOTIFY_MSG_TRASH_PATH = 410,
    NOTIFY_MSG_TRASH_RESTORE_DONE = 411,
    NOTIFY_MSG_TRASH_RESTORE_FAILED = 412,
    NOTIFY_MSG_TRASH_RESTORE_CONFLICT = 413,
    NOTIFY_MSG_TRASH_EMPTY_DONE = 414,
    NOTIFY_MSG_TRASH_EMPTY_FAILED = 415,
};
