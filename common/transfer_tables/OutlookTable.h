#pragma once
// The mail-link table (outlook.db, table tb_outlook), shared with the mail add-in's process: the
// add-in writes one row per attachment it queues as an upload, and this library writes the share
// link of the uploaded file into that row once the upload has succeeded. The schema is the
// add-in's contract and must stay as it is.
#include <memory>
#include <string>

class OutlookTable {
public:
    // Opens the database and makes the table when missing; an object whose database failed to
    // open exists all the same and answers -9300.
    explicit OutlookTable(const std::wstring& path);
    ~OutlookTable();
    OutlookTable(const OutlookTable&) = delete;
    OutlookTable& operator=(const OutlookTable&) = delete;

    // 0 whether or not the group has a row, -9300 when the statement failed, -9201 without an
    // implementation.
    int updateShareLink(const std::wstring& groupId, const std::wstring& shareLink);

    class Impl;

private:
    std::shared_ptr<Impl> impl_;
};
