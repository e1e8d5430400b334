#pragma once
// The backup task row of the task database, as the engine reads and writes it.
#include <cstdint>
#include <string>

#include "fullsave/FullsaveExport.h"

class FULLSAVE_API FullsaveTaskInfo {
public:
    FullsaveTaskInfo();

    int64_t remote_id;         // the remote root folder that receives the backup; -1 none yet
    int32_t type;              // schedule type
    std::wstring user_define;  // the user's schedule text
    int64_t next_start_time;   // Unix seconds
    int32_t status;            // the engine's task state word
    int64_t first_start_time;  // Unix seconds
    int64_t cur_start_time;    // Unix seconds
    int64_t cur_run_time;      // seconds, accumulated
    bool is_filter_change;
};
