#pragma once
// The numbers of every notification posted to the program's windows (NotifyMsg::number), each
// named once here and used by every poster. The texts are s1..s8 of the message; a slot not
// named is empty.
enum NotifyNumber : int {
    // Metadata cache: a background refresh changed a cache. The folder listing: owner kind, owner
    // id, folder id; the share caches: "1" (my share links), "3" (my shares), or "2", owner id,
    // folder id (shared with me).
    NOTIFY_MSG_CACHE_CHANGED = 118,

    // Transfers: progress, at most once per task per 1001 ms: group id, task type, transferred and
    // total bytes of the group.
    NOTIFY_MSG_TRANS_PROGRESS = 202,
    // Transfers: a group failed: group id, task type.
    NOTIFY_MSG_TRANS_FAILED = 204,
    // Transfers: a group finished: group id, task type.
    NOTIFY_MSG_TRANS_COMPLETE = 205,
    // Transfers: the shown upload and download speeds, in bytes per second.
    NOTIFY_MSG_TRANS_SPEED = 206,
    // An item that is not a download finished, or the backup made a folder: the owner's user type
    // and user id, the item's remote parent folder, so that the window can refresh that listing.
    NOTIFY_MSG_TRANS_REFRESH = 207,
    // Transfers: an upload group's scan went on: group id, task type, the group's size so far.
    NOTIFY_MSG_TRANS_SCAN_PROGRESS = 208,

    // Session: a work-mode switch ended; s1 is the mode in force as decimal text.
    NOTIFY_MSG_WORKMODE = 213,

    // Thumbnails: a thumbnail is on disk; s1 is its request key ("<owner>_<node>_<1 large|0 small>").
    NOTIFY_MSG_THUMB_READY = 222,

    // Resource managers: server-side copy and save tasks.
    NOTIFY_MSG_REST_TASK_RUNNING = 230,
    NOTIFY_MSG_REST_TASK_GONE = 231,
    NOTIFY_MSG_REST_TASK_ENDED = 232,

    // Full backup: posted whenever the state or the figures change.
    NOTIFY_MSG_FULLSAVE_CHANGED = 242,

    // Host information: the machine changed to battery power.
    NOTIFY_MSG_BATTERY_POWER = 250,
    // Host information: only wireless connections work.
    NOTIFY_MSG_WIRELESS_ONLY = 262,

    // Session: a finished call was refused until the user signs the declaration.
    NOTIFY_MSG_SIGN_DECLARATION = 263,

    // Messages: posted once per stored pushed message. Texts: 1 type, 2 sender's display name,
    // 3 node name, 4 by type (see MsgListenerImpl::makeNotify), 5 title, 6 current role, 7 message
    // id, 8 role before the change.
    NOTIFY_MSG_PUSHED_MSG = 300,

    // Resource managers: the trash.
    NOTIFY_MSG_TRASH_PATH = 410,
    NOTIFY_MSG_TRASH_RESTORE_DONE = 411,
    NOTIFY_MSG_TRASH_RESTORE_FAILED = 412,
    NOTIFY_MSG_TRASH_RESTORE_CONFLICT = 413,
    NOTIFY_MSG_TRASH_EMPTY_DONE = 414,
    NOTIFY_MSG_TRASH_EMPTY_FAILED = 415,

    // Pages: show an item in My Files: its folder id, its id (decimal).
    NOTIFY_MSG_SHOW_IN_MYFILES = 223,
    // Pages: show the My Files page, the team-space list, or one team space (its id, its name).
    NOTIFY_MSG_SHOW_MYFILES = 417,
    NOTIFY_MSG_SHOW_TEAMSPACES = 418,
    NOTIFY_MSG_OPEN_TEAMSPACE = 419,

    // Metadata cache: the server no longer has a listed folder: owner id, folder id.
    NOTIFY_MSG_FOLDER_GONE = 1004,

    // Add-in server: an upload was queued through the menu extension: the main window raises its
    // new-transfers badge.
    NOTIFY_MSG_PLUGIN_UPLOAD = 2071,
};
