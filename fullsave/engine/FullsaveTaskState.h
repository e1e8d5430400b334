#pragma once
// The full backup's state record: what the backup panel shows of the current run. The manager
// owns it and hands it out by pointer; the backup databases fill and store its counters.
//
// Its two texts are replaced by the upload side and the manager while the panel and the add-in
// server read them on their own threads, so each text guards itself: a reader always gets a whole
// copy, never one torn by a writer. The counters are plain 32- and 64-bit fields.
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>

// A wide text that may be read and replaced from several threads at once.
class FullsaveText {
public:
    FullsaveText() = default;
    FullsaveText(const std::wstring& value) : value_(value) {}
    FullsaveText(const wchar_t* value) : value_(value ? value : L"") {}
    FullsaveText(const FullsaveText& other) : value_(other.str()) {}
    FullsaveText& operator=(const FullsaveText& other) {
        if (this != &other) set(other.str());
        return *this;
    }
    FullsaveText& operator=(const std::wstring& value) {
        set(value);
        return *this;
    }
    FullsaveText& operator=(const wchar_t* value) {
        set(value ? value : L"");
        return *this;
    }

    // A copy of the text as it stands.
    std::wstring str() const {
        std::lock_guard<std::mutex> hold(lock_);
        return value_;
    }
    operator std::wstring() const { return str(); }
    bool empty() const {
        std::lock_guard<std::mutex> hold(lock_);
        return value_.empty();
    }
    void clear() { set(std::wstring()); }

    friend bool operator==(const FullsaveText& a, const std::wstring& b) { return a.str() == b; }
    friend bool operator==(const std::wstring& a, const FullsaveText& b) { return a == b.str(); }
    friend bool operator!=(const FullsaveText& a, const std::wstring& b) { return !(a == b); }
    friend bool operator!=(const std::wstring& a, const FullsaveText& b) { return !(a == b); }
    friend std::wostream& operator<<(std::wostream& out, const FullsaveText& text) { return out << text.str(); }

private:
    void set(std::wstring value) {
        std::lock_guard<std::mutex> hold(lock_);
        value_.swap(value);
    }

    mutable std::mutex lock_;
    std::wstring value_;
};

class FullsaveTaskState {
public:
    int32_t state = 0;              // 0 closed, 1 running, 2 paused, 3 finished, 4 with failures, 5 offline
    FullsaveText root_name;         // name of the remote root folder; empty until read
    FullsaveText cur_item;          // the item being uploaded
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
