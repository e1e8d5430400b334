/*
 * Hands out pooled records in order, allocating only when all are in use.
 */
#include "cloudwire/model/FileItemPage.h"

#include <algorithm>

FileItemPage::FileItemPage() = default;

FileItemPage::~FileItemPage() = default;

FileItem& FileItemPage::add() {
    if (used_ < records_.size()) {
        // Assigning keeps the storage of the record's texts.
        static const FileItem fresh;
        FileItem& record = *records_[used_++];
        record = fresh;
        return record;
    }
    records_.push_back(std::make_unique<FileItem>());
    ++used_;
    return *records_.back();
}

void FileItemPage::rotate(size_t first) {
    // With 5 used records, first = 3 gives the order 3, 4, 0, 1, 2. Only pointers move, so
    // references to records stay valid.
    if (first == 0 || first >= used_) return;
    std::rotate(records_.begin(), records_.begin() + static_cast<std::ptrdiff_t>(first),
                records_.begin() + static_cast<std::ptrdiff_t>(used_));
}
