#pragma once
// The mail add-in's side of the mail-link table (tb_outlook in the signed-in user's outlook.db):
// one row per file the add-in uploads for a mail. The add-in inserts the row before it starts the
// upload, the running client's transfer engine writes the share link into it once the upload is
// done, and the add-in reads the rows back to tell pending uploads from linked ones. The client
// opens the same file from its own process; SQLite's file locking (with the database layer's busy
// time-out) is the only coordination between the two.
//
// This is the add-in's own class, not the client's table class of the same name: the two live in
// different deliverables and never meet in one program.
#include <list>
#include <memory>
#include <string>

namespace VessaMailplug {

struct st_OutlookNode {
    std::wstring emailId;  // the mail key
    std::wstring groupId;  // the upload's transfer group
    std::wstring localpath;
    std::wstring shareLink;  // empty until the upload is linked
};

typedef std::list<std::shared_ptr<st_OutlookNode>> OutlookNodes;

class OutlookTable {
public:
    // Opens the database (the file made when missing) and makes the table when absent. The object
    // exists even when that fails; its operations then answer -9300.
    explicit OutlookTable(const std::wstring& path);
    ~OutlookTable();
    OutlookTable(const OutlookTable&) = delete;
    OutlookTable& operator=(const OutlookTable&) = delete;

    // 0; -9300 when the statement failed (a group that has a row already included).
    int addNode(const st_OutlookNode& node);
    // 0 also when nothing matched.
    int deleteNode(const std::wstring& groupId);
    int deleteNodes(const std::wstring& emailId);
    // Appends the mail's rows with (or without) a link to the list, in the database's order; 0,
    // -9301 when there is none, -9300 on a failed statement, -9201 when a row cannot be made.
    int getShareLinkedNodes(const std::wstring& emailId, OutlookNodes& nodes);
    int getUnShareLinkNodes(const std::wstring& emailId, OutlookNodes& nodes);

    class Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace VessaMailplug
