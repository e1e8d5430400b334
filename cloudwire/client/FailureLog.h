#pragma once
// The one place the server operations log a request body they could not write. The caller's file
// and line go into the log line, so that it points at the operation, not at this helper.

// Logs `what` at ERROR with the body writer's code and gives the operation's result for it
// (-1002). The last two arguments are filled in where it is called.
int buildFailure(const char* function, const char* what, int code, const char* file = __builtin_FILE(),
                 int line = __builtin_LINE());
