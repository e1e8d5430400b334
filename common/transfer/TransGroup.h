#pragma once
// What the transfer engine decides about a group as a whole. How a group ends: the one place
// where the listener of finished items (a single-file group ends with its one item) and the
// scheduler's pass (a group whose items are all done or failed) write the history row, tell the
// windows and remove the group's databases.
#include <memory>

class TransRootTable;
class TransTableMgr;
class UserContext;
struct st_AsyncTransDetailNode;
struct st_AsyncTransRootNode;

namespace transgroup {

// A group with nothing left to transfer. Uploads and downloads get their history row and
// NOTIFY_MSG_TRANS_COMPLETE; then the group's item database (a group of more than one file has
// one) and its row go. The item database goes before the row: whoever finds the group gone (a
// listener, the next start after a crash) never finds its empty database left over; an opener
// that read the row just before it went may have made the database again, so it is removed once
// more after the row.
void finish(UserContext* context, TransTableMgr* tables, TransRootTable* roots,
            const std::shared_ptr<st_AsyncTransRootNode>& group);

// A group that failed: its row's status becomes failed with the code, then NOTIFY_MSG_TRANS_FAILED.
void fail(UserContext* context, TransRootTable* roots, const std::shared_ptr<st_AsyncTransRootNode>& group,
          int code);

// The one item of a single-file group, made from the group's row (the group keeps it in that row):
// source, parent, name, kind, size, status and statusEx, and the group as its root. Null when
// memory runs out.
std::shared_ptr<st_AsyncTransDetailNode> singleFileItem(const std::shared_ptr<st_AsyncTransRootNode>& group);

}  // namespace transgroup
