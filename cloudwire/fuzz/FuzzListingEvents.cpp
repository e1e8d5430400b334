// The event reader of listings against the document-tree reader on one arbitrary reply: both must
// give the same result, total and records, whether the event reader takes the reply or not; and so
// must the reading onto a page that holds the records of the inputs before.
#include <cstdlib>
#include <list>
#include <string>

#include "cloudwire/codec/JsonParser.h"
#include "cloudwire/fuzz/FuzzReply.h"
#include "cloudwire/model/FileItemPage.h"

namespace {

// Writes a record as one line of text, so that comparing records becomes comparing strings. A
// field takes part in the comparison only if it is listed here, so a new FileItem field has to be
// added or differences in it go unseen.
std::string describe(const FileItem* f) {
    return std::to_string(f->id) + "|" + std::to_string(f->type) + "|" + f->name + "|" +
             std::to_string(f->parent) + "|" + std::to_string(f->ownedBy) + "|" + std::to_string(f->size) +
             "|" + std::to_string(f->createdAt) + "|" + std::to_string(f->modifiedAt) + "|" + f->objectId +
             "|" + std::to_string(f->versions) + "|" + std::to_string(f->isShare) +
             std::to_string(f->isSync) + std::to_string(f->isEncrypt) + std::to_string(f->isSharelink) + "|" +
             std::to_string(f->status) + "|" + std::to_string(f->fingerprint.algorithm) +
             f->fingerprint.fingerprint + "|" + std::to_string(f->modifiedBy) + "|" + f->extraType + "|" +
             f->menderName + "|" + std::to_string(f->fileLockedStatus) + "|" +
             std::to_string(f->restInodeSecretLevel.secretLevelId) + "," +
             std::to_string(f->restInodeSecretLevel.expiredDate) + "," +
             std::to_string(f->restInodeSecretLevel.expiredSecretLevelId) + "|" +
             std::to_string(f->secretLevelId) + "," + std::to_string(f->expiredDate) + "," +
             std::to_string(f->expiredSecretLevelId) + "|" + std::to_string(f->author) + "|" +
             std::to_string(f->setAuthor) + "|" + std::to_string(f->permission) + "\n";
}

// Joins the records in list order: the same records in another order count as a difference.
std::string describe(const std::list<FileItem*>& items) {
    std::string s;
    for (const FileItem* f : items) s += describe(f);
    return s;
}

std::string describe(const FileItemPage& page) {
    std::string s;
    for (size_t i = 0; i < page.size(); ++i) s += describe(&page[i]);
    return s;
}

// The lists own their records only by convention, so the pointers are deleted and then dropped.
void release(std::list<FileItem*>& items) {
    for (FileItem* item : items) delete item;
    items.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    auto reply = fuzzreply::make(bytes, size);
    if (reply->data == nullptr) return 0;
    std::list<FileItem*> fast;
    std::list<FileItem*> tree;
    // Both totals start from the same unlikely value. If one reader writes the total and the other
    // leaves it alone, they differ.
    int64_t fastTotal = -77;
    int64_t treeTotal = -77;
    const int fastResult = JsonParser::parseListFolderResult(*reply, fast, fastTotal);
    const int treeResult = JsonParser::parseListFolderTree(*reply, tree, treeTotal);
    // Aborting is what turns a mismatch into a finding, as libFuzzer reports it like a crash.
    // Records are compared on failed replies too, so both readers must keep the same ones.
    if (fastResult != treeResult || fastTotal != treeTotal || describe(fast) != describe(tree)) std::abort();
    // Static, so it still holds the previous input's records and the reader has to replace them
    // completely: a leftover row or field would differ from the tree. A mismatch here can
    // therefore depend on earlier inputs as well as the current one.
    static FileItemPage page;
    int64_t pageTotal = -77;
    const int pageResult = JsonParser::parseListFolderResult(*reply, page, pageTotal);
    if (pageResult != treeResult || pageTotal != treeTotal || describe(page) != describe(tree)) std::abort();
    // Released only now because the page comparison still reads the tree's records.
    release(fast);
    release(tree);
    return 0;
}
