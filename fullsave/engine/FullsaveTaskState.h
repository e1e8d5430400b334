#pragma once
// The full backup's state record: what the backup panel shows of the current run. The manager
// owns it and hands it out by pointer; the backup databases fill and store its counters.
#include <cstdint>
#include <string>

class FullsaveTaskState {
public:
    int32_t state = 0;              // 0 closed, 1 running, 2 paused, 3 finished, 4 with failures, 5 offline
    std::wstring root_name;         // name of the remote root folder; empty until read
    std::wstring cur_item;          // the item being uploaded
    int64_t remote_id = -1;         // id of the remote root folder, -1 none
    int32_t total_cnt = 0;          // items of the backup
    int32_t cur_cnt = 0;            // items of the current run (at most total_cnt)
    int32_t left_cnt = 0;           // items still to upload
    int32_t failed_cnt = 0;         // failed items
    int64_t total_size = 0;         // bytes of the backup
    int64_t cur_size = 0;           // bytes of the current run (at most total_size)
    int64_t left_size = 0;          // bytes still to upload
    int64_t transferring_size = 0;  // bytes already sent of files in flight
    int64_t cur_run_time = 0;       // seconds the current run has been active
    int64_t left_time = -1;         // estimated seconds left, -1 when no estimate
    int64_t cur_start_time = 0;     // Unix seconds
    int32_t days = 0;               // whole days since the first start, plus 1
};
