#pragma once
// The records of one listing page, kept from one page to the next: a reader empties the page and
// fills it again, and each record keeps the storage of its texts, so reading a page no larger
// than one before takes no new memory for its records.
#include <cstddef>
#include <memory>
#include <vector>

#include "cloudwire/CloudwireExport.h"
#include "cloudwire/model/FileItem.h"

class CLOUDWIRE_API FileItemPage {
public:
    FileItemPage();
    ~FileItemPage();
    FileItemPage(const FileItemPage&) = delete;
    FileItemPage& operator=(const FileItemPage&) = delete;

    size_t size() const { return used_; }
    bool empty() const { return used_ == 0; }
    const FileItem& operator[](size_t i) const { return *records_[i]; }
    FileItem& operator[](size_t i) { return *records_[i]; }

    // Empties the page; its records stay for the next fill.
    void clear() { used_ = 0; }
    // Room for n records before the page grows.
    void reserve(size_t n) { records_.reserve(n); }
    // A record at the end, with every field as a new FileItem has it.
    FileItem& add();
    // Keeps the first n records.
    void truncate(size_t n) {
        if (n < used_) used_ = n;
    }
    // The records from `first` on come to the front, in their order, followed by the others.
    void rotate(size_t first);

private:
    std::vector<std::unique_ptr<FileItem>> records_;  // records_[used_..] are kept for reuse
    size_t used_ = 0;
};
