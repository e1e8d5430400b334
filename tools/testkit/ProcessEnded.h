#pragma once
// Whether a process has ended, as the kernel shows it. The first thread of a process that is
// ending (killed, say) can be a zombie while its other threads still run their exit and still
// hold its descriptors, its sockets among them: the process has ended once it is gone, dead, or a
// zombie with no other thread left. A zombie that nobody reaps (an init that does not reap leaves
// those) has ended too.
#include <sys/types.h>

#include <fstream>
#include <sstream>
#include <string>

namespace testkit {

inline bool processEnded(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return true;
    const size_t close = line.rfind(')');  // the name may hold anything: fields follow the last ")"
    if (close == std::string::npos) return true;
    std::istringstream fields(line.substr(close + 1));
    std::string state, skip;
    fields >> state;
    for (int i = 4; i <= 19; ++i) fields >> skip;
    long threads = 0;
    fields >> threads;  // field 20
    if (state == "X" || state == "x") return true;
    return state == "Z" && threads <= 1;
}

}  // namespace testkit
