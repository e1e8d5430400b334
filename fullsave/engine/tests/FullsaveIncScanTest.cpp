// The incremental scan's decisions, record by record, against a real local table and real files
// on a mapped drive: new, created, renamed, moved and modified items, items that left the
// selection or the disk, and mail archives changed within their interval.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include "fullsave/db/FullsaveLocalDbImpl.h"
#include "fullsave/db/tests/FullsaveDbTestSupport.h"
#include "fullsave/engine/FullsaveIncScanImpl.h"
#include "platform/fs/FileSystem.h"
#include "tools/testkit/TempDrives.h"


namespace {

// Feeds hand-made journal records to the incremental scan and reads its decisions back as op types
// in the local table. The fixture stores the root and the uploaded folder C:\sel, then gives the
// scan the database, the selection and one filtered path. A test arranges the disk first, then the
// stored row, then the record; run() passes the records on and row() fetches the result. Item ids
// come from the real files, because the scan compares the records with what is on the disk.
constexpr int64_t kRoot = 0x0005000000000005LL;

class IncScanTest : public ::testing::Test {
protected:
    void SetUp() override {
        db_.reset(new FullsaveLocalDbImpl(L"C:\\local_C.db", 10080));
        // The selected folder C:\sel, stored as the full scan leaves it: uploaded, no work left.
        mkdir(drives_.path('C', "sel").c_str(), 0755);
        // The folder has to exist by now, since its id is read from the disk.
        selId_ = id("sel");
        FullsaveLocalNode root;
        root.local_id = kRoot;
        root.local_parent = 0;
        root.path = L"C:";
        root.op_type = 1;
        ASSERT_EQ(0, db_->addRootNode(root));
        ASSERT_EQ(0, db_->addNode(folderRow(selId_, kRoot, L"C:\\sel", 900)));
        ASSERT_EQ(0, db_->updateExInfo(folderRow(selId_, kRoot, L"C:\\sel", 900)));
        scan_.prepare(L"C:\\", db_.get(), nullptr, {L"C:\\sel"}, {L"C:\\sel\\skip"});
    }

    int64_t id(const std::string& relative) {
        // The id belongs to the file and not to its path, so it must be asked while the file
        // exists. Tests that delete a file keep the id from before.
        return static_cast<int64_t>(zplat::fileIdOfLinuxPath(drives_.path('C', relative)));
    }
    static FullsaveLocalNode folderRow(int64_t localId, int64_t parent, const std::wstring& path, int64_t remote) {
        FullsaveLocalNode n;
        n.local_id = localId;
        n.local_parent = parent;
        n.type = 0;
        n.path = path;
        n.remote_id = remote;
        return n;
    }
    // A file on the disk and, when stored, its row as an earlier run left it.
    int64_t file(const std::string& relative, const std::string& content) {
        EXPECT_TRUE(testkit::writeFile(drives_.path('C', relative), content));
        return id(relative);
    }
    FullsaveLocalNode storedFile(int64_t localId, int64_t parent, const std::wstring& name, int64_t remote,
                                 int64_t mtime) {
        FullsaveLocalNode n;
        n.local_id = localId;
        n.local_parent = parent;
        n.type = 1;
        n.path = name;
        n.mtime = mtime;
        n.remote_id = remote;
        EXPECT_EQ(0, db_->addNode(n));
        // addNode makes the row and updateExInfo then records the remote copy on it, so the order
        // matters.
        EXPECT_EQ(0, db_->updateExInfo(n)) << "the remote copy of an earlier run";
        return n;
    }
    static FullsaveBaseNode record(int64_t localId, int64_t parent, int type, const std::wstring& name) {
        FullsaveBaseNode n;
        n.local_id = localId;
        n.local_parent = parent;
        n.type = type;
        n.path = name;
        return n;
    }
    // The records are taken by value, so a test can pass a braced list while the scan works on
    // named objects of this call.
    int run(std::list<FullsaveBaseNode> records, std::set<int64_t> created = {}) {
        return scan_.addIncNodes(records, created);
    }
    // The stored row, or op type -1 when there is none.
    FullsaveLocalNode row(int64_t localId) {
        FullsaveLocalNode n;
        // A settled row reads 0 and a pending one carries its op flags, so -1 cannot be mistaken
        // for either.
        if (db_->getNodeById(localId, n) != 0) n.op_type = -1;
        return n;
    }
    int64_t mtimeOf(const std::string& relative) {
        // Starts zeroed, so a failed query gives 0 and not a random time.
        WIN32_FILE_ATTRIBUTE_DATA data{};
        const std::wstring path = L"C:\\" + std::wstring(relative.begin(), relative.end());
        GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
        // Joins the two 32-bit halves of a FILETIME, which counts steps of 100 ns: high 1 and low
        // 5 give 4294967301. The stored mtime uses the same form, as the "unchanged" case below
        // relies on.
        return (static_cast<int64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    }

    // Members are destroyed in reverse order: first the scan, which was given the raw database
    // pointer, then the database, and last the drive that holds its file. Keep this order of
    // declaration.
    testkit::TempDrives drives_{"C"};
    std::unique_ptr<FullsaveLocalDbImpl> db_;
    FullsaveIncScanImpl scan_{nullptr};
    int64_t selId_ = 0;
};

TEST_F(IncScanTest, NewItemsAreUploadedOrCreatedAndAFolderFromOutsideFailsTheScan) {
    const int64_t a = file("sel/a.txt", "a");
    ASSERT_EQ(0, mkdir(drives_.path('C', "sel/made").c_str(), 0755));
    const int64_t made = id("sel/made");
    const int64_t inner = file("sel/made/in.txt", "in");
    // Children before their folder in the journal: the folder is still resolved first.
    ASSERT_EQ(0, run({record(inner, made, 1, L"in.txt"), record(a, selId_, 1, L"a.txt"), record(made, selId_, 0, L"made")},
                     {made}));
    EXPECT_EQ(FullsaveOpType::kUpload, row(a).op_type);
    // The folder is in the created set, so it is to be made on the server, and the records of its
    // contents can be expected in the journal too.
    EXPECT_EQ(FullsaveOpType::kCreate, row(made).op_type);
    EXPECT_EQ(L"C:\\sel\\made", row(made).path);
    EXPECT_EQ(FullsaveOpType::kUpload, row(inner).op_type);
    EXPECT_EQ(L"in.txt", row(inner).path) << "a file keeps its own name";

    ASSERT_EQ(0, mkdir(drives_.path('C', "sel/movedin").c_str(), 0755));
    // The created set is empty here, so the folder counts as moved in from elsewhere. The journal
    // then has no records for what it already contains, and adding the folder alone would miss
    // those items.
    EXPECT_EQ(-1, run({record(id("sel/movedin"), selId_, 0, L"movedin")})) << "not created here: a full scan must run";
}

TEST_F(IncScanTest, RenamesMovesAndChangesOfStoredItems) {
    ASSERT_EQ(0, mkdir(drives_.path('C', "sel/other").c_str(), 0755));
    const int64_t other = id("sel/other");
    ASSERT_EQ(0, db_->addNode(folderRow(other, selId_, L"C:\\sel\\other", 901)));
    struct Row {
        const char* name;
        const char* relative;  // where the file is now
        // A flag and not an id: 1 stores the row under sel, 0 under the folder that holds the file
        // now.
        int64_t storedParent;
        const wchar_t* storedName;
        bool sameTime;
        int expected;  // op type afterwards; 0: unchanged
    };
    // The op types are flags that combine: a file with a new name in a new folder gets both. Each
    // case differs from its stored row only in what its name says.
    const Row rows[] = {
        {"renamed", "sel/renamed.txt", 0, L"old.txt", true, FullsaveOpType::kRenamed},
        {"moved", "sel/other/moved.txt", 1, L"moved.txt", true, FullsaveOpType::kMoved},
        {"renamed and moved", "sel/other/both.txt", 1, L"was.txt", true, FullsaveOpType::kMoved | FullsaveOpType::kRenamed},
        {"modified", "sel/mod.txt", 0, L"mod.txt", false, FullsaveOpType::kUpload},
        {"unchanged", "sel/same.txt", 0, L"same.txt", true, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const int64_t fileId = file(r.relative, r.name);
        // For "renamed and moved" the file lies in other, so parentNow is other while the row is
        // stored under sel. The name both.txt against the stored was.txt adds the rename.
        const bool inOther = std::string(r.relative).find("other/") != std::string::npos;
        const int64_t parentNow = inOther ? other : selId_;
        const int64_t storedParent = r.storedParent == 1 ? selId_ : parentNow;
        const std::string name = std::string(r.relative).substr(std::string(r.relative).rfind('/') + 1);
        const int64_t time = mtimeOf(r.relative);
        // 10,000,000 steps of 100 ns are one second, so a row that should look outdated is stored
        // one second older than the file.
        storedFile(fileId, storedParent, r.storedName, 77, r.sameTime ? time : time - 10000000);
        ASSERT_EQ(0, run({record(fileId, parentNow, 1, std::wstring(name.begin(), name.end()))}));
        EXPECT_EQ(r.expected, row(fileId).op_type);
        if (r.expected != 0) {
            EXPECT_EQ(parentNow, row(fileId).local_parent);
        }
    }
}

TEST_F(IncScanTest, ARowWithoutARemoteCopyKeepsItsPendingWorkOnly) {
    const int64_t f = file("sel/new.txt", "n");
    // Remote id -1 stands for no remote copy. The stored name first.txt differs from new.txt on
    // the disk, which would count as a rename for an uploaded item.
    FullsaveLocalNode n = storedFile(f, selId_, L"first.txt", -1, 0);
    n.op_type = FullsaveOpType::kUpload;
    ASSERT_EQ(0, db_->updateNode(n));
    ASSERT_EQ(0, run({record(f, selId_, 1, L"new.txt")}));
    EXPECT_EQ(FullsaveOpType::kUpload, row(f).op_type) << "no rename or move for an item the server lacks";
}

TEST_F(IncScanTest, SeveralRecordsOfOneFileMakeOneRow) {
    const int64_t f = file("sel/many.txt", "v3");
    ASSERT_EQ(0, run({record(f, selId_, 1, L"many.txt"), record(f, selId_, 1, L"many.txt"), record(f, selId_, 1, L"many.txt")}));
    // getNodeById fills a single node, so twins would stay hidden from row(). The count is taken
    // from the table itself.
    fullsavetest::Probe probe(L"C:\\local_C.db");
    EXPECT_EQ(1, probe.scalar("SELECT COUNT(*) FROM tb_LocalInfo WHERE local_id = " + std::to_string(f)));
    EXPECT_EQ(FullsaveOpType::kUpload, row(f).op_type);
}

TEST_F(IncScanTest, ItemsThatLeftTheDiskTheSelectionOrTheirIdentityLeaveTheTable) {
    // Gone from the disk (the journal service is not running, so no new place is known).
    const int64_t gone = file("sel/gone.txt", "g");
    storedFile(gone, selId_, L"gone.txt", 70, 0);
    ASSERT_EQ(0, unlink(drives_.path('C', "sel/gone.txt").c_str()));
    // Its path now holds another file.
    const int64_t swapped = file("sel/swap.txt", "s");
    storedFile(swapped, selId_, L"swap.txt", 71, 0);
    ASSERT_EQ(0, unlink(drives_.path('C', "sel/swap.txt").c_str()));
    file("sel/placeholder.txt", "p");  // keeps the freed inode number from coming straight back
    // The path exists again but belongs to a different file. The record still carries the old id,
    // so finding the path is not enough; the ids have to agree.
    file("sel/swap.txt", "another");
    // Below a filtered folder: never opened.
    ASSERT_EQ(0, mkdir(drives_.path('C', "sel/skip").c_str(), 0755));
    // The filtered folder has a row of its own, so the path of f.txt can be built. The filter has
    // to reject the file, not a missing parent.
    ASSERT_EQ(0, db_->addNode(folderRow(id("sel/skip"), selId_, L"C:\\sel\\skip", 72)));
    const int64_t filteredFile = file("sel/skip/f.txt", "f");
    // Under a parent the table does not know.
    const int64_t orphan = file("sel/orphan.txt", "o");

    ASSERT_EQ(0, run({record(gone, selId_, 1, L"gone.txt"), record(swapped, selId_, 1, L"swap.txt"),
                      record(filteredFile, id("sel/skip"), 1, L"f.txt"), record(orphan, 999999, 1, L"orphan.txt")}));
    // The first two had rows, which the scan must remove. The last two had none, and none may be
    // added.
    EXPECT_EQ(-1, row(gone).op_type);
    EXPECT_EQ(-1, row(swapped).op_type);
    EXPECT_EQ(-1, row(filteredFile).op_type);
    EXPECT_EQ(-1, row(orphan).op_type);
}

TEST_F(IncScanTest, AMailArchiveChangedWithinItsIntervalIsUploadedOnce) {
    for (const char* name : {"mail.pst", "MAIL.PST"}) {
        SCOPED_TRACE(name);
        const std::string relative = std::string("sel/") + name;
        const int64_t f = file(relative, "archive");
        const int64_t time = mtimeOf(relative);
        // The stored time is one second behind the file, which for an ordinary file means an
        // upload. This makes the interval the one thing that can hold it back.
        storedFile(f, selId_, std::wstring(name, name + std::string(name).size()), 80, time - 10000000);
        ASSERT_EQ(0, db_->updatePstTime(f));  // uploaded just now
        ASSERT_EQ(0, run({record(f, selId_, 1, std::wstring(name, name + std::string(name).size()))}));
        const bool lowerCase = std::string(name) == "mail.pst";
        // mail.pst was uploaded just now and stays at 0. MAIL.PST does not count as a mail archive
        // and is queued like any other changed file.
        EXPECT_EQ(lowerCase ? 0 : FullsaveOpType::kUpload, row(f).op_type)
            << "the extension is compared as written";
    }
}

}  // namespace
