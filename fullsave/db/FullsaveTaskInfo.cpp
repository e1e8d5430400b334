/*
 * Starts a task row with no remote folder and its numbers at zero.
 */
#include "fullsave/db/FullsaveTaskInfo.h"

FullsaveTaskInfo::FullsaveTaskInfo()
    : remote_id(-1),
      type(0),
      next_start_time(0),
      status(0),
      first_start_time(0),
      cur_start_time(0),
      cur_run_time(0),
      is_filter_change(false) {}
