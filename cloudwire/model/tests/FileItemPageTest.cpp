/*
 * Tests a page of records that reuses its slots: clearing or truncating shortens the page, and a
 * later add() hands out an old slot with its fields back at their defaults. Both tests pass such a
 * slot to expectNew, and the second also follows the order of the records through rotation.
 */
#include <gtest/gtest.h>

#include <string>

#include "cloudwire/model/FileItemPage.h"

namespace {

// The fields a reader may leave unset, compared with those of a new record.
void expectNew(const FileItem& f) {
    // Comparing with a live record picks up defaults other than 0, such as author 1 and the
    // content times of -1, without repeating them here.
    const FileItem fresh;
    EXPECT_EQ(f.id, fresh.id);
    EXPECT_EQ(f.type, fresh.type);
    EXPECT_TRUE(f.name.empty() && f.description.empty() && f.objectId.empty() && f.extraType.empty() &&
                f.menderName.empty() && f.fingerprint.fingerprint.empty() &&
                f.fingerprint.blockFingerprint.empty());
    EXPECT_EQ(f.fingerprint.algorithm, fresh.fingerprint.algorithm);
    EXPECT_EQ(f.size, fresh.size);
    EXPECT_EQ(f.contentCreatedAt, fresh.contentCreatedAt);
    EXPECT_EQ(f.contentModifiedAt, fresh.contentModifiedAt);
    EXPECT_EQ(f.isShare, fresh.isShare);
    EXPECT_EQ(f.restInodeSecretLevel.secretLevelId, fresh.restInodeSecretLevel.secretLevelId);
    EXPECT_EQ(f.author, fresh.author);
    EXPECT_EQ(f.permission, fresh.permission);
}

TEST(FileItemPageTest, ARecordAddedAgainIsNewButKeepsItsStorage) {
    FileItemPage page;
    FileItem& first = page.add();
    // The values set here differ from the defaults, so a field that add() fails to reset shows up;
    // author becomes 0 because it starts at 1.
    first.id = 7;
    first.author = 0;
    first.isShare = true;
    first.contentCreatedAt = 5;
    // 200 characters exceed the in-object buffer of the usual string implementations, so the name
    // needs heap storage whose reuse capacity() can show.
    first.name = std::string(200, 'n');
    first.fingerprint.fingerprint = std::string(40, 'f');
    first.fingerprint.algorithm = Fingerprint::SHA1;
    first.restInodeSecretLevel.secretLevelId = 3;
    first.permission = 0x7;
    const size_t capacity = first.name.capacity();
    page.clear();
    EXPECT_TRUE(page.empty());
    FileItem& again = page.add();
    EXPECT_EQ(&again, &first);
    expectNew(again);
    EXPECT_GE(again.name.capacity(), capacity);
}

TEST(FileItemPageTest, RotateAndTruncateKeepTheOrderOfTheRest) {
    FileItemPage page;
    page.reserve(2);
    for (int i = 0; i < 5; ++i) page.add().id = i;  // past the reserved room
    page.rotate(3);
    ASSERT_EQ(page.size(), 5u);
    // rotate(3) brings the record at index 3 to the front and puts the first three behind the
    // rest: 0 1 2 3 4 becomes 3 4 0 1 2.
    const int64_t rotated[] = {3, 4, 0, 1, 2};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(page[i].id, rotated[i]) << i;
    // Turning by nothing or by the full size of 5 must both leave the order as it is.
    page.rotate(0);
    page.rotate(5);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(page[i].id, rotated[i]) << i;
    page.truncate(2);
    ASSERT_EQ(page.size(), 2u);
    EXPECT_EQ(page[1].id, 4);
    // A length above the current size of 2 must not grow the page.
    page.truncate(9);
    EXPECT_EQ(page.size(), 2u);
    // The records past the end are new again when added.
    expectNew(page.add());
    EXPECT_EQ(page.size(), 3u);
}

}  // namespace
