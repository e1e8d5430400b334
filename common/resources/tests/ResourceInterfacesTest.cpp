// The interfaces of the file objects and resource managers: the default answers of IFile and
// IFolder and the masked copies of their cached record.
#include <gtest/gtest.h>

#include "common/foundation/ResultCodes.h"
#include "common/resources/FavorResMgr.h"
#include "common/resources/FileInfoMask.h"
#include "common/resources/FileVersionInfo.h"
#include "common/resources/GroupResMgr.h"
#include "common/resources/IFile.h"
#include "common/resources/IFolder.h"
#include "common/resources/MsgMgr.h"
#include "common/resources/NodeControlResMgr.h"
#include "common/resources/RestTaskMgr.h"
#include "common/resources/ShareResMgr.h"
#include "common/resources/SyncFileSystemMgr.h"
#include "common/resources/TeamspaceResMgr.h"
#include "common/resources/TrashResMgr.h"

namespace {

// Overrides nothing, so each call in the tests lands in IFile's own default answer.
class PlainFile : public IFile {
public:
    explicit PlainFile(const Path& path) : IFile(path) {}
};

// The folder counterpart: whatever it answers comes from IFolder itself.
class PlainFolder : public IFolder {
public:
    explicit PlainFolder(const Path& path) : IFolder(path) {}
};

// The ids differ from one another (7, 3, 11, 1), so a constructor that mixes two of them up is
// caught.
Path namedPath() {
    Path path;
    path.id = 7;
    path.parentId = 3;
    path.setName(L"report.doc");
    path.setLocalPath(L"C:\\docs\\report.doc");
    path.ownerId = 11;
    path.extraId = 1;
    path.type = 0;  // names a folder: the file object still says file
    return path;
}

// The source record for the mask tests. Its values stand apart from those of a blank record, which
// has id -1, an empty name and type 1; that is why the type here is 0. The predicates in
// kMaskCases compare against these literals, so a value changed here must be changed there as
// well.
FILE_DIR_INFO fullRecord() {
    FILE_DIR_INFO record;
    record.id = 100;
    record.parent = 200;
    record.name = L"other";
    record.type = 0;
    record.size = 300;
    record.createdAt = 400;
    record.modifiedAt = 500;
    record.versions = 6;
    record.fingerprint.algorithm = 1;
    record.fingerprint.fingerprint = "abc";
    record.fingerprint.blockFingerprint = "def";
    record.flags = 0xF;
    record.modifiedBy = 700;
    record.extraType = L"disk";
    record.ownedBy = 800;
    return record;
}

// An unset id is -1 in both types, never 0. The default type differs: a blank path is a folder
// (0), a blank version record a file (1).
TEST(ResourceInterfacesTest, BlankPathAndVersionRecordDefaults) {
    Path path;
    EXPECT_EQ(-1, path.id);
    EXPECT_EQ(-1, path.parentId);
    EXPECT_EQ(0, path.type);
    EXPECT_EQ(-1, path.ownerId);
    EXPECT_EQ(-1, path.extraId);
    EXPECT_TRUE(path.name.empty() && path.localPath.empty());

    FileVersionInfo version;
    EXPECT_EQ(-1, version.id);
    EXPECT_EQ(1, version.type);
    EXPECT_EQ(-1, version.contentCreatedAt);
    EXPECT_EQ(2, version.fingerprint.algorithm);
}

TEST(ResourceInterfacesTest, FileTakesItsPathAndAnswersMinusFourEverywhere) {
    PlainFile file(namedPath());
    EXPECT_EQ(7, file.info.id);
    EXPECT_EQ(3, file.info.parent);
    EXPECT_EQ(L"report.doc", file.info.name);
    // The path said 0, but the file object sets its own type and ignores the one in the path.
    EXPECT_EQ(1, file.info.type);
    EXPECT_EQ(L"C:\\docs\\report.doc", file.localPath);
    EXPECT_EQ(11, file.ownerId);
    // A file starts with lastError 0, whereas a folder starts with -1. Code that reads lastError
    // as "no error yet" has to know which of the two it holds.
    EXPECT_EQ(0, file.lastError);

    uint8_t buffer[4] = {};
    FILE_DIR_INFO out;
    Path dest;
    EXPECT_EQ(resultcode::kNotSupported, file.remove());
    EXPECT_EQ(resultcode::kNotSupported, file.rename(L"x"));
    EXPECT_EQ(resultcode::kNotSupported, file.copy(dest, true));
    EXPECT_EQ(resultcode::kNotSupported, file.move(dest, false));
    // The one answer that is not a code: existence is a bool, so an unsupported check looks the
    // same as a missing file.
    EXPECT_FALSE(file.isExist());
    EXPECT_EQ(resultcode::kNotSupported, file.open(0));
    EXPECT_EQ(resultcode::kNotSupported, file.close());
    EXPECT_EQ(resultcode::kNotSupported, file.read(0, 4, buffer));
    EXPECT_EQ(resultcode::kNotSupported, file.write(buffer, 4, 0));
    EXPECT_EQ(resultcode::kNotSupported, file.getProperty(out, FIELD_ALL));
    EXPECT_EQ(resultcode::kNotSupported, file.setProperty(out, FIELD_ALL));
    // None of the default answers above records its code, so kNotSupported reaches the caller
    // through the return value alone.
    EXPECT_EQ(0, file.lastError);
}

TEST(ResourceInterfacesTest, FolderTakesItsPathAndAnswersMinusFourEverywhere) {
    PlainFolder folder(namedPath());
    EXPECT_EQ(0, folder.info.type);
    EXPECT_EQ(1, folder.extraId);
    EXPECT_EQ(-1, folder.lastError);

    std::list<FILE_DIR_INFO> children;
    FILE_DIR_INFO out;
    Path dest;
    // Both overloads of create() have their own default, so both are called.
    EXPECT_EQ(resultcode::kNotSupported, folder.create(0, false));
    EXPECT_EQ(resultcode::kNotSupported, folder.create());
    EXPECT_EQ(resultcode::kNotSupported, folder.remove());
    EXPECT_EQ(resultcode::kNotSupported, folder.rename(L"x"));
    EXPECT_EQ(resultcode::kNotSupported, folder.copy(dest, true));
    EXPECT_EQ(resultcode::kNotSupported, folder.move(dest, true));
    EXPECT_FALSE(folder.isExist());
    EXPECT_EQ(resultcode::kNotSupported, folder.listFolder(children));
    EXPECT_EQ(resultcode::kNotSupported, folder.getProperty(out, FIELD_ALL));
    EXPECT_EQ(-1, folder.lastError);
}

// One row per mask bit: whether a set or get through that bit alone moves the field, for files
// and for folders.
struct MaskCase {
    int32_t bit;
    bool fileSet, fileGet, folderSet, folderGet;
    // Answers whether a record holds fullRecord's value in the row's field. It is a plain function
    // pointer, so the lambdas in the table cannot capture anything.
    bool (*moved)(const FILE_DIR_INFO&);
};

// Two rows break the pattern. The extra type is ignored for files in both directions and for
// folders can be read but not set; the owner moves for files only. A new mask bit needs a row
// here, or the test below does not cover it.
const MaskCase kMaskCases[] = {
    {FIELD_ID, true, true, true, true, [](const FILE_DIR_INFO& r) { return r.id == 100; }},
    {FIELD_PARENT, true, true, true, true, [](const FILE_DIR_INFO& r) { return r.parent == 200; }},
    {FIELD_NAME, true, true, true, true, [](const FILE_DIR_INFO& r) { return r.name == L"other"; }},
    {FIELD_TYPE, true, true, true, true, [](const FILE_DIR_INFO& r) { return r.type == 0; }},
    {FIELD_SIZE, true, true, true, true, [](const FILE_DIR_INFO& r) { return r.size == 300; }},
    {FIELD_CREATED_AT, true, true, true, true, [](const FILE_DIR_INFO& r) { return r.createdAt == 400; }},
    {FIELD_MODIFIED_AT, true, true, true, true, [](const FILE_DIR_INFO& r) { return r.modifiedAt == 500; }},
    {FIELD_VERSIONS, true, true, true, true, [](const FILE_DIR_INFO& r) { return r.versions == 6; }},
    {FIELD_FINGERPRINT, true, true, true, true,
     [](const FILE_DIR_INFO& r) {
         return r.fingerprint.algorithm == 1 && r.fingerprint.fingerprint == "abc" &&
                r.fingerprint.blockFingerprint == "def";
     }},
    {FIELD_FLAGS, true, true, true, true, [](const FILE_DIR_INFO& r) { return r.flags == 0xF; }},
    {FIELD_MODIFIED_BY, true, true, true, true, [](const FILE_DIR_INFO& r) { return r.modifiedBy == 700; }},
    {FIELD_EXTRA_TYPE, false, false, false, true,
     [](const FILE_DIR_INFO& r) { return r.extraType == L"disk"; }},
    {FIELD_OWNED_BY, true, true, false, false, [](const FILE_DIR_INFO& r) { return r.ownedBy == 800; }},
};

TEST(ResourceInterfacesTest, MaskBitsMoveExactlyTheirField) {
    const FILE_DIR_INFO source = fullRecord();
    for (const MaskCase& row : kMaskCases) {
        // Adds the bit to each failure message, since the same four checks run for each row.
        SCOPED_TRACE(row.bit);
        PlainFile file(Path{});
        file.setInfo(source, row.bit);
        EXPECT_EQ(row.fileSet, row.moved(file.info));
        // The whole record is assigned before the get, so that reading is tested independently of
        // what the set above did. For a folder's extra type the set must leave the field alone,
        // while the get after the assignment must return "disk".
        file.info = source;
        EXPECT_EQ(row.fileGet, row.moved(file.getInfo(row.bit)));

        PlainFolder folder(Path{});
        folder.setInfo(source, row.bit);
        EXPECT_EQ(row.folderSet, row.moved(folder.info));
        folder.info = source;
        EXPECT_EQ(row.folderGet, row.moved(folder.getInfo(row.bit)));
    }
}

TEST(ResourceInterfacesTest, MaskZeroGivesDefaultsAndUnusedBitChangesNothing) {
    PlainFile file(namedPath());
    file.info = fullRecord();
    // The result is a fresh blank record and not the cached one: id 100 and type 0 are in the
    // cache, but -1 and 1 come back.
    FILE_DIR_INFO blank = file.getInfo(0);
    EXPECT_EQ(-1, blank.id);
    EXPECT_EQ(1, blank.type);
    EXPECT_TRUE(blank.name.empty());

    // The source is blank on purpose: if the ignored bit moved anything, the id would fall from
    // 100 to -1 and the name would become empty.
    file.setInfo(FILE_DIR_INFO(), FIELD_EXTRA_TYPE);
    EXPECT_EQ(100, file.info.id);
    EXPECT_EQ(L"other", file.info.name);

    // A record copied onto itself keeps its strings.
    file.setInfo(file.info, FIELD_ALL);
    // Source and destination are the same object here, so a copy that cleared its target first
    // would lose both strings.
    EXPECT_EQ(L"other", file.info.name);
    EXPECT_EQ("abc", file.info.fingerprint.fingerprint);
}

}  // namespace
