#pragma once
// The backup's one rule for what a change of a backed-up entry is: the incremental scan (from the
// change journal), the full scan (from a walk of the volume) and the remote executor (for the
// folders on the way to a path it builds on the server) all ask it, comparing the entry as found
// now with the row the local database holds.
#include <cstdint>
#include <functional>
#include <string>

#include "fullsave/db/FullsaveLocalNode.h"

namespace Fullsave {

struct Change {
    bool moved = false;      // another parent folder: the server copy moves
    bool renamed = false;    // another name (the last part of the path): the server copy is renamed
    bool rewritten = false;  // a file with another stamp: its content is uploaded again
    // A rewritten mail store (.pst, .ost, .nsf) that is to be left for now (it is in use): not
    // uploaded, and its stored stamp is kept, so that a later scan sees the change again.
    bool mailStoreLeft = false;
};

// A mail archive, whose uploads the local table spaces out: extension exactly "pst", "ost" or
// "nsf" (case as written).
bool isMailStore(const std::wstring& name);
// The text after the last backslash, or the whole text when there is none (a file row's path is
// its own name).
std::wstring lastPathPart(const std::wstring& path);

// What changed from `stored` to `now`. leaveMailStore(local id) is asked only for a rewritten mail
// store: true leaves it for now.
Change decideChange(const FullsaveBaseNode& stored, const FullsaveBaseNode& now,
                    const std::function<bool(int64_t)>& leaveMailStore);

}  // namespace Fullsave
