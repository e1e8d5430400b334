#pragma once
// Expands queued folders into item rows. On a thread of its own it takes the first group of the
// normal group table that still has a folder to scan, lists one folder of it (the local folder of
// an upload, the remote folder of a download), writes one item row per entry into the group's
// item table and clears the folder's scan bit. Sub-folders become rows with the scan bit, so a
// tree is expanded folder by folder while the scheduler already transfers what was found. Backup
// groups (type 64) are never scanned.
//
// start and stop are called under the transfer manager's lock.
#include <memory>

class TransTableMgr;
class UserContext;

class TransTaskScanner {
public:
    TransTaskScanner(UserContext* context, TransTableMgr* tables);
    // Stops the scan thread first.
    ~TransTaskScanner();
    TransTaskScanner(const TransTaskScanner&) = delete;
    TransTaskScanner& operator=(const TransTaskScanner&) = delete;

    // Stops a scan thread that runs, then starts a new one; 0.
    int start();
    // Interrupts the scan thread and waits until it has ended; 0.
    int stop();

    class Impl;

private:
    std::shared_ptr<Impl> impl_;
};
