/*
 * Runs folder items in both directions and checks the result code and the folder that comes of it.
 * A case table gives the name and the wanted code, item() builds the node with file type 0, and
 * run() takes it through a transmitter. An existing folder of the name counts as success, while a
 * file of the name or a refused name is an error.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "common/foundation/ResultCodes.h"
#include "common/transfer/tests/transmitters/TransmitterTestSupport.h"
#include "common/transfer_tables/TransRecords.h"

namespace {

using transmittertest::TransmitterTest;

using FolderTransmitterTest = TransmitterTest;

TEST_F(FolderTransmitterTest, RemoteFoldersAreMadeOrFound) {
    // Kept so that the second case can show that this very folder is returned and not another one
    // of the same name.
    const int64_t existing = makeFolder(0, "exists");
    ASSERT_GT(uploadFile(0, L"afile", "x"), 0);
    struct Case {
        const char* label;
        std::wstring name;
        int want;
        bool sameId;
    };
    const Case cases[] = {{"new", L"fresh", 0, false},
                          {"a folder of the name exists", L"exists", 0, true},
                          {"a file of the name exists", L"afile", resultcode::kNameExists, false},
                          {"filtered", L"a*b", resultcode::kInvalidName, false}};
    for (const auto& c : cases) {
        // The count of folder requests below must cover this case alone.
        cloud().clearJournal();
        const auto result = run(item(TTT_UPLOAD, 0, L"C:\\src\\" + c.name, L"0", c.name, 0));
        EXPECT_EQ(result.code, c.want) << c.label;
        if (c.want == 0) {
            EXPECT_GT(result.listener->remote.id, 0) << c.label;
        }
        if (c.sameId) {
            EXPECT_EQ(result.listener->remote.id, existing) << c.label;
        }
        if (c.want == resultcode::kInvalidName) {
            // A filtered name has to be refused locally, before the server is asked.
            EXPECT_EQ(cloud().countRequests("/folders/"), 0) << c.label;
        }
    }
}

// The parent C:\target is sub("target") on disk. The source 42 is just an id; no remote folder is
// made for it here.
TEST_F(FolderTransmitterTest, LocalFoldersAreMadeOrFoundUnderTheirParentOnly) {
    std::filesystem::create_directories(sub("target/already"));
    ASSERT_TRUE(testkit::writeFile(sub("target/taken"), "file"));
    struct Case {
        const char* label;
        std::wstring name;
        int want;
    };
    const Case cases[] = {{"new", L"fresh", 0},
                          {"exists as a folder", L"already", 0},
                          {"exists as a file", L"taken", resultcode::kNameExists},
                          {"climbs out", L"..\\..\\evil", resultcode::kInvalidName},
                          {"a drive path", L"C:\\evil", resultcode::kInvalidName},
                          {"filtered", L"a?b", resultcode::kInvalidName}};
    for (const auto& c : cases) {
        const auto result = run(item(TTT_DOWNLOAD, 0, L"42", L"C:\\target", c.name, 0));
        EXPECT_EQ(result.code, c.want) << c.label;
    }
    EXPECT_TRUE(std::filesystem::is_directory(sub("target/fresh")));
    EXPECT_TRUE(std::filesystem::is_regular_file(sub("target/taken")));
    // Both the climbing name and the drive path would end at C:\evil, so this one check covers the
    // two.
    EXPECT_FALSE(std::filesystem::exists(sub("evil")));
}

}  // namespace
