/*
 * Pins down the default values of the file, directory entry, version, paging, security and login
 * records, and checks that reset() restores them, that a copied FileItem owns its data and that
 * deleting through the base works. The expected FILE_DIR_INFO defaults stand once, in
 * expectDefaultDirInfo, which judges both a newly built record and one that was filled and then
 * reset.
 */
#include <gtest/gtest.h>

#include <memory>

#include "cloudwire/model/FileItem.h"
#include "cloudwire/model/LoginInfo.h"
#include "cloudwire/model/PageParam.h"
#include "cloudwire/model/UploadInfo.h"

namespace {

// A field added to FILE_DIR_INFO needs a line here and a non-default value in the reset test; with
// only one of the two, a reset() that skips the field goes unnoticed.
void expectDefaultDirInfo(const FILE_DIR_INFO& d) {
    EXPECT_EQ(d.id, -1);
    EXPECT_EQ(d.parent, -1);
    EXPECT_EQ(d.type, FILE_TYPE_FILE);
    EXPECT_EQ(d.author, 1);
    EXPECT_TRUE(d.name.empty() && d.objectId.empty() && d.menderName.empty() && d.extraType.empty() &&
                d.locked.empty());
    EXPECT_EQ(d.size, 0);
    EXPECT_EQ(d.modifiedAt, 0);
    EXPECT_EQ(d.createdAt, 0);
    EXPECT_EQ(d.versions, 0);
    EXPECT_EQ(d.flags, 0);
    EXPECT_EQ(d.modifiedBy, 0);
    EXPECT_EQ(d.ownedBy, 0);
    EXPECT_EQ(d.status, 0);
    EXPECT_EQ(d.fileLockedStatus, 0);
    EXPECT_EQ(d.secretLevelId, 0);
    EXPECT_EQ(d.expiredDate, 0);
    EXPECT_EQ(d.expiredSecretLevelId, 0);
    EXPECT_EQ(d.setAuthor, 0);
    EXPECT_EQ(d.permission, 0);
    EXPECT_EQ(d.fingerprint.algorithm, Fingerprint::NONE);
    EXPECT_TRUE(d.fingerprint.fingerprint.empty() && d.fingerprint.blockFingerprint.empty());
}

TEST(FileItemTest, Defaults) {
    FileItem f;
    EXPECT_EQ(f.id, 0);
    EXPECT_EQ(f.parent, 0);
    EXPECT_EQ(f.ownedBy, 0);
    EXPECT_EQ(f.size, 0);
    EXPECT_EQ(f.createdAt, 0);
    EXPECT_EQ(f.modifiedAt, 0);
    // The content times start at -1, unlike createdAt and modifiedAt, so a content time of 0 can
    // be told from one that was not filled in.
    EXPECT_EQ(f.contentCreatedAt, -1);
    EXPECT_EQ(f.contentModifiedAt, -1);
    EXPECT_EQ(f.author, 1);
    EXPECT_EQ(f.setAuthor, 0);
    EXPECT_EQ(f.permission, 0);
    EXPECT_EQ(f.fingerprint.algorithm, Fingerprint::NONE);
    FileVersionItem v;
    EXPECT_EQ(v.contentCreatedAt, -1);
    EXPECT_EQ(v.contentModifiedAt, -1);
    EXPECT_EQ(v.fingerprint.algorithm, Fingerprint::NONE);
    // Here id and parent start at -1, while those of FileItem above start at 0.
    expectDefaultDirInfo(FILE_DIR_INFO());
    PageParam page;
    EXPECT_EQ(page.offset, 0);
    EXPECT_EQ(page.limit, 100);
    EXPECT_TRUE(page.paging);
    EXPECT_EQ(OrderParam().field, "name");
    EXPECT_EQ(OrderParam().direction, "ASC");
    SecurityItem s;
    EXPECT_EQ(s.enterpriseId, -1);
    EXPECT_EQ(s.type, -1);
    LoginRespInfo login;
    EXPECT_EQ(login.networkType, -1);
}

TEST(FileItemTest, ResetGivesTheDefaultRecord) {
    FILE_DIR_INFO d;
    d.id = d.parent = 5;
    d.name = d.objectId = d.menderName = d.extraType = d.locked = L"x";
    // The default is FILE_TYPE_FILE, so 0 is the value that reset() has to change back; the other
    // numbers are likewise chosen to differ from their defaults.
    d.type = 0;
    d.size = d.modifiedAt = d.createdAt = d.modifiedBy = d.ownedBy = d.secretLevelId = d.expiredDate = 9;
    d.expiredSecretLevelId = 9;
    d.versions = d.flags = d.status = d.author = d.fileLockedStatus = d.setAuthor = d.permission = 7;
    d.fingerprint.algorithm = Fingerprint::SHA1;
    d.fingerprint.fingerprint = d.fingerprint.blockFingerprint = "f";
    d.reset();
    expectDefaultDirInfo(d);
}

TEST(FileItemTest, CopiesShareNothing) {
    // Held by pointer so that the source can be destroyed before the copy is read; the copy must
    // not depend on the source's lifetime.
    auto source = std::make_unique<FileItem>();
    source->setName("n");
    source->setFingerprint(Fingerprint());
    source->fingerprint.fingerprint = "digest";
    source->fingerprint.blockFingerprint = "block";
    source->restInodeSecretLevel.secretLevelId = 1;
    source->restInodeSecretLevel.expiredDate = 2;
    source->restInodeSecretLevel.expiredSecretLevelId = 3;
    FileItem copy(*source);
    // Changes one character in place instead of assigning a new text: if both records shared a
    // buffer, the copy would now read "Xigest".
    source->fingerprint.fingerprint[0] = 'X';
    source.reset();
    EXPECT_EQ(copy.name, "n");
    EXPECT_EQ(copy.fingerprint.fingerprint, "digest");
    EXPECT_EQ(copy.fingerprint.blockFingerprint, "block");
    EXPECT_EQ(copy.restInodeSecretLevel.secretLevelId, 1);
    EXPECT_EQ(copy.restInodeSecretLevel.expiredDate, 2);
    EXPECT_EQ(copy.restInodeSecretLevel.expiredSecretLevelId, 3);
}

// A derived record deleted through FileItem* must run its own destructor.
TEST(FileItemTest, DeletesThroughTheBase) {
    // Static because the member functions of a local class cannot use an automatic variable of the
    // enclosing function.
    static bool destroyed = false;
    struct Derived : FileItem {
        // The override compiles only while the destructor of FileItem is virtual, so dropping
        // virtual there stops the build before the test can run.
        ~Derived() override { destroyed = true; }
    };
    FileItem* item = new Derived();
    delete item;
    EXPECT_TRUE(destroyed);
}

}  // namespace
