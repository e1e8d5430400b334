#pragma once
// The per-user table of window numbers in the runtime folder ("<runtime>/windows").
//
// Numbers are handed out in blocks from one counter file ("numbers", under an flock) that only
// ever grows, so no number is given twice while the folder lives. Each block has an entry
// "b<block in hex>" (a symbolic link whose text is the owner's pid), which tells every process of
// the user where a window lives from its number alone. A process removes its entries when it
// exits; entries of processes that ended otherwise are swept by the next process that takes a
// block. The same folder holds each process's socket, "<pid>.sock".
//
// When the runtime folder cannot be had, numbers come from a process-local counter with the top
// bit set: such windows work within the process but no other process can reach them.
#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace zplat {
namespace messages {

class HandleNumbers {
public:
    static constexpr uint32_t kBlockSize = 64;
    static constexpr uint32_t kFirst = 0x00010000;
    static constexpr uint32_t kLast = 0x7FFFFFFF;  // numbers above are process-local ones
    static constexpr uint32_t kLocalBit = 0x80000000;

    HandleNumbers() = default;
    HandleNumbers(const HandleNumbers&) = delete;
    HandleNumbers& operator=(const HandleNumbers&) = delete;

    // A new number, never 0.
    uint32_t allocate();
    // The pid of the process that owns the number, or 0 when none (the table tells nothing of
    // process-local numbers).
    pid_t ownerOf(uint32_t number);
    // The processes that hold numbers now (their entries, alive ones only), in ascending order.
    std::vector<pid_t> owners();
    // The shared folder, or empty when it cannot be had. Read once per process.
    std::string folder();
    std::string socketPath(pid_t pid);
    // Removes this process's entries (at exit).
    void removeOwnEntries();

private:
    std::string folderLocked();
    bool reserveBlockLocked(uint32_t* start);
    void sweepStaleEntries(const std::string& folder);

    std::mutex lock_;
    bool folderRead_ = false;
    std::string folder_;
    uint32_t next_ = 0;
    uint32_t end_ = 0;
    uint32_t nextLocal_ = 1;
    bool swept_ = false;
    pid_t ownerPid_ = 0;  // the process the reserved blocks belong to
    std::vector<uint32_t> ownBlocks_;
};

}  // namespace messages
}  // namespace zplat
