#pragma once
// Where the journals keep their state and the options tests set through the environment.
#include <cstdint>
#include <string>

#include "platform/fs/DriveMap.h"

namespace zplat {
namespace usn {

// The machine folder that holds one state folder per volume: ZIVRA_USNJOURNAL_DIR, else
// /var/lib/zivra/usnjournal. Like the journal of a Windows volume it needs the machine's rights.
std::string stateRoot();
// The state folder of a drive: "<root>/<letter>-<volume serial>", so that two folders mapped one
// after the other under one letter keep separate journals.
std::string stateFolderOf(const MappedDrive& drive);

// Test options, read when a recorder starts or a journal deletion begins:
// ZIVRA_USNJOURNAL_WATCH_LIMIT: at most this many folders are watched (0: only the system's limit).
long watchLimit();
// ZIVRA_USNJOURNAL_OVERFLOW_AFTER: after this many kernel events the recorder acts as if the
// kernel's queue had overflowed, once, losing the events behind (0: never).
long overflowAfter();
// ZIVRA_USNJOURNAL_DELETE_MS: how long a journal deletion runs, in real milliseconds (default 0).
int64_t deletionMilliseconds();

// FILETIME of the calendar clock.
int64_t nowFileTime();

}  // namespace usn
}  // namespace zplat
