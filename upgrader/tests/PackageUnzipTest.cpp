/*
 * Unpacks small archives made by writeZip through unzipToFolder and looks at what reached the
 * disk. The fixture gives each test its own D: drive, with the archive in its root and the
 * unpacked files below D:\out, and a second folder outside that drive. The calls use drive paths,
 * while the checks use the host path that d() returns for the same place. Besides contents and
 * times, the tests pin the refusals: broken archives, names that leave the folder, and links
 * planted in the target.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "tools/testkit/TempDir.h"
#include "tools/testkit/TempDrives.h"
#include "upgrader/PackageUnzip.h"
#include "upgrader/tests/support/ZipMaker.h"

namespace {

using upgradertest::writeZip;
using upgradertest::ZipEntry;

// lstat looks at a link itself, so a link whose target is gone still counts as present.
bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

class PackageUnzipTest : public ::testing::Test {
protected:
    std::string d(const std::string& relative) const { return drives_.path('D', relative); }
    bool unzip(const std::vector<ZipEntry>& entries) {
        EXPECT_TRUE(writeZip(d("package.zip"), entries));
        return upgrader::unzipToFolder("D:\\package.zip", "D:\\out");
    }
    testkit::TempDrives drives_{"D"};
    testkit::TempDir outside_;
};

TEST_F(PackageUnzipTest, EntriesLandBelowTheFolder) {
    ASSERT_TRUE(unzip({{"app/", ""},
                       {"app/bin/x.exe", "binary"},
                       {"win\\style\\y.txt", "why"},
                       {"empty.txt", ""},
                       {"\xe4\xb8\xad.txt", "utf8", true}}));
    EXPECT_EQ("binary", testkit::readFile(d("out/app/bin/x.exe")));
    EXPECT_EQ("why", testkit::readFile(d("out/win/style/y.txt")));
    // An empty text alone would not prove that the file is there, hence the separate look.
    EXPECT_TRUE(exists(d("out/empty.txt")));
    EXPECT_EQ("", testkit::readFile(d("out/empty.txt")));
    EXPECT_EQ("utf8", testkit::readFile(d("out/\xe4\xb8\xad.txt")));
    // The entry's time, taken as local time.
    struct stat st;
    ASSERT_EQ(0, stat(d("out/app/bin/x.exe").c_str(), &st));
    struct tm local;
    const time_t when = st.st_mtime;
    localtime_r(&when, &local);
    EXPECT_EQ(2024, local.tm_year + 1900);
    // tm_mon counts from 0, so 4 is May: the expected time is 2024-05-06 07:08.
    EXPECT_EQ(4, local.tm_mon);
    EXPECT_EQ(6, local.tm_mday);
    EXPECT_EQ(7, local.tm_hour);
    EXPECT_EQ(8, local.tm_min);
}

TEST_F(PackageUnzipTest, EmptyAndBrokenArchives) {
    EXPECT_TRUE(unzip({}));
    EXPECT_TRUE(exists(d("out")));
    ASSERT_TRUE(testkit::writeFile(d("notzip.zip"), "PK but not really"));
    EXPECT_FALSE(upgrader::unzipToFolder("D:\\notzip.zip", "D:\\out2"));
    EXPECT_FALSE(exists(d("out2")));
    EXPECT_FALSE(upgrader::unzipToFolder("D:\\missing.zip", "D:\\out3"));
}

TEST_F(PackageUnzipTest, HostileNamesAreRefusedAndWriteNothingOutside) {
    const std::string escape = outside_.path();
    const std::vector<std::string> names = {
        "../evil.txt", "a/../../evil.txt", "..\\evil.txt", "/abs.txt", "\\abs.txt",
        "C:evil.txt",  "D:/evil.txt",      "ok/..",        "x:/y",
    };
    for (const std::string& name : names) {
        EXPECT_FALSE(unzip({{"first.txt", "1"}, {name, "evil"}, {"after.txt", "2"}})) << name;
        EXPECT_TRUE(exists(d("out/first.txt"))) << name;
        EXPECT_FALSE(exists(d("out/after.txt"))) << name;  // nothing after a refused entry
        // From D:\out, both "../evil.txt" and "a/../../evil.txt" would land here, in the root of
        // the drive.
        EXPECT_FALSE(exists(d("evil.txt"))) << name;
        EXPECT_FALSE(exists(d("abs.txt"))) << name;
    }
}

TEST_F(PackageUnzipTest, NothingIsWrittenThroughAPlantedLink) {
    mkdir(d("out").c_str(), 0700);
    ASSERT_EQ(0, symlink(outside_.path().c_str(), d("out/linked").c_str()));
    ASSERT_TRUE(testkit::writeFile(outside_.sub("victim.txt"), "mine"));
    ASSERT_EQ(0, symlink(outside_.sub("victim.txt").c_str(), d("out/victim.txt").c_str()));
    EXPECT_FALSE(unzip({{"linked/planted.txt", "evil"}}));
    EXPECT_FALSE(exists(outside_.sub("planted.txt")));
    EXPECT_FALSE(unzip({{"victim.txt", "evil"}}));
    EXPECT_EQ("mine", testkit::readFile(outside_.sub("victim.txt")));
    // A folder entry carries no bytes, yet a link in its place is not accepted as the folder.
    EXPECT_FALSE(unzip({{"linked/", ""}}));
}

}  // namespace
