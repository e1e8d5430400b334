// The file-type icon table on tables of the tests' own (the plain attribute search, key case,
// first entries, blocks, the fixed folder icons) and on the shipped one, whose every icon must
// exist; and the process-wide table made once by threads that ask for it together.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs/FileSystem.h"
#include "platform/registry/Registry.h"
#include "platform/text/Text.h"
#include "tools/testkit/TempDir.h"
#include "tools/testkit/TempDrives.h"
#include "zivra/controls/SkinConfMgr.h"
#include "zivra/ui_kit/RegistryAccess.h"

namespace {

using Vessa::SkinConfMgr;

const char kFixtureTable[] =
    "<FileIcon FileType=\"outside\" IconPath=\"icon\\outside.png\" BigIconPath=\"icon\\outside_big.png\"/>\n"
    "<FileIconInfos>\n"
    "<FileIcon FileType=\"docx\" IconPath=\"icon\\docx.png\" BigIconPath=\"icon\\docx_big.png\"/>\n"
    "<FileIcon FileType=\"PDF\" IconPath=\"icon\\pdf.png\" BigIconPath=\"icon\\pdf_big.png\"/>\n"
    "<FileIcon FileType=\"gz\" IconPath=\"icon\\gz.png\" BigIconPath=\"icon\\gz_big.png\"/>\n"
    "<FileIcon FileType=\"swap\" BigIconPath=\"icon\\swap_big.png\" IconPath=\"icon\\swap.png\"/>\n"
    "<FileIcon FileType=\"dup\" IconPath=\"icon\\first.png\" BigIconPath=\"icon\\first_big.png\"/>\n"
    "<FileIcon FileType=\"dup\" IconPath=\"icon\\second.png\" BigIconPath=\"icon\\second_big.png\"/>\n"
    "<FileIcon FileType=\"\" IconPath=\"icon\\nameless.png\" BigIconPath=\"icon\\nameless_big.png\"/>\n"
    "<FileIcon IconPath=\"icon\\untyped.png\"/>\n"
    "<FileIcon FileType=\"bare\" IconPath=\"\"/>\n"
    "<FileIcon FileType=\"folder\" IconPath=\"icon\\folder.png\" BigIconPath=\"icon\\folder_big.png\"/>\n"
    "<FileIcon FileType=\"auth\" IconPath=\"icon\\auth.png\" BigIconPath=\"icon\\auth_big.png\"/>\n"
    "<FileIcon FileType=\"\xE6\x96\x87\" IconPath=\"icon\\\xE6\x96\x87.png\" BigIconPath=\"icon\\w_big.png\"/>\n"
    "</FileIconInfos>\n"
    "<FileIcon FileType=\"between\" IconPath=\"icon\\between.png\" BigIconPath=\"icon\\between_big.png\"/>\n"
    "   <FileIconInfos>  \n"
    "<FileIcon FileType=\"tar\" IconPath=\"icon\\tar.png\" BigIconPath=\"icon\\tar_big.png\"/>\n"
    "<FileIcon FileType=\"last\" IconPath=\"icon\\last.png\" BigIconPath=\"icon\\last_big.png\"/>";

class SkinConfMgrTest : public ::testing::Test {
protected:
    SkinConfMgrTest() : drives_("C") {}

    // Writes the table under C:\app\skin\Image\ (nothing for a null text) and reads it.
    std::unique_ptr<SkinConfMgr> tableOf(const char* text) {
        makeFolders(drives_.path('C', "app/skin/Image"));
        if (text) testkit::writeFile(drives_.path('C', "app/skin/Image/skinConf.ini"), text);
        return Vessa::createSkinConfMgr(L"C:\\app\\");
    }
    static void makeFolders(const std::string& path) {
        for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
            ::mkdir(path.substr(0, at).c_str(), 0755);
        ::mkdir(path.c_str(), 0755);
    }
    static std::wstring image(const std::wstring& relative) { return L"C:\\app\\skin\\Image\\" + relative; }

    testkit::TempDrives drives_;
};

// One look-up: which operation, its arguments and the icon below the image folder.
struct LookUp {
    enum Operation { SmallByNode, SmallByExt, LargeByNode, LargeByExt } operation;
    int isFile;
    const wchar_t* name;
    int flagsOrKindCode;
    const wchar_t* kind;
    const wchar_t* expected;
};

std::wstring run(SkinConfMgr& table, const LookUp& l) {
    switch (l.operation) {
        case LookUp::SmallByNode: return table.getSmallIconByNode(l.isFile, l.name, l.flagsOrKindCode, l.kind);
        case LookUp::SmallByExt: return table.getSmallIconByExt(l.isFile, l.name, l.flagsOrKindCode);
        case LookUp::LargeByNode: return table.getLargeIconByNode(l.isFile, l.name, l.flagsOrKindCode, l.kind);
        case LookUp::LargeByExt: return table.getLargeIconByExt(l.isFile, l.name);
    }
    return std::wstring();
}

TEST_F(SkinConfMgrTest, LookUpsOnAFixtureTable) {
    std::unique_ptr<SkinConfMgr> table = tableOf(kFixtureTable);
    const LookUp cases[] = {
        // Extensions are looked up in lower case; the last dot counts.
        {LookUp::SmallByNode, 1, L"Report.DOCX", 0, L"", L"icon\\docx.png"},
        {LookUp::LargeByNode, 1, L"Report.DOCX", 0, L"", L"icon\\docx_big.png"},
        {LookUp::SmallByExt, 1, L"Report.DOCX", 0, L"", L"icon\\docx.png"},
        {LookUp::LargeByExt, 1, L"Report.DOCX", 0, L"", L"icon\\docx_big.png"},
        {LookUp::SmallByNode, 1, L"archive.tar.gz", 0, L"", L"icon\\gz.png"},
        {LookUp::LargeByExt, 1, L"archive.tar.gz", 0, L"", L"icon\\gz_big.png"},
        // No dot, a trailing dot, an entry written in capitals: the default icon.
        {LookUp::SmallByNode, 1, L"README", 0, L"", L"icon\\icon_defualt.png"},
        {LookUp::LargeByNode, 1, L"README", 0, L"", L"icon\\icon_defualt_large.png"},
        {LookUp::SmallByExt, 1, L"notes.", 0, L"", L"icon\\icon_defualt.png"},
        {LookUp::SmallByNode, 1, L"scan.pdf", 0, L"", L"icon\\icon_defualt.png"},
        {LookUp::LargeByExt, 1, L"SCAN.PDF", 0, L"", L"icon\\icon_defualt_large.png"},
        // "IconPath" is found inside a "BigIconPath" written before it.
        {LookUp::SmallByNode, 1, L"a.swap", 0, L"", L"icon\\swap_big.png"},
        {LookUp::LargeByNode, 1, L"a.swap", 0, L"", L"icon\\swap_big.png"},
        // The first of two entries of a type; empty paths give the bare image folder.
        {LookUp::SmallByExt, 1, L"x.dup", 0, L"", L"icon\\first.png"},
        {LookUp::LargeByExt, 1, L"x.dup", 0, L"", L"icon\\first_big.png"},
        {LookUp::SmallByExt, 1, L"x.bare", 0, L"", L""},
        {LookUp::LargeByExt, 1, L"x.bare", 0, L"", L""},
        // UTF-8 is this system's ANSI code page.
        {LookUp::SmallByExt, 1, L"x.\x6587", 0, L"", L"icon\\\x6587.png"},
        // Entries outside a block are never read; a second block is.
        {LookUp::SmallByExt, 1, L"x.outside", 0, L"", L"icon\\icon_defualt.png"},
        {LookUp::SmallByExt, 1, L"x.between", 0, L"", L"icon\\icon_defualt.png"},
        {LookUp::SmallByExt, 1, L"x.tar", 0, L"", L"icon\\tar.png"},
        {LookUp::LargeByExt, 1, L"x.last", 0, L"", L"icon\\last_big.png"},
        // Folders by node: fixed icons for computer and disk, the table's "folder" otherwise.
        {LookUp::SmallByNode, 0, L"Docs", 0, L"", L"icon\\folder.png"},
        {LookUp::SmallByNode, 0, L"PC", 0, L"computer", L"icon\\icon_folderpc32.png"},
        {LookUp::LargeByNode, 0, L"PC", 0, L"computer", L"icon\\icon_folderpc72.png"},
        {LookUp::SmallByNode, 0, L"D", 0, L"disk", L"icon\\icon_folderdisk32.png"},
        {LookUp::LargeByNode, 0, L"D", 0, L"disk", L"icon\\icon_folderdisk72.png"},
        {LookUp::SmallByNode, 0, L"D", 0, L"Disk", L"icon\\folder.png"},  // kinds are exact
        // "batch" has a fixed icon only in the large size.
        {LookUp::SmallByNode, 0, L"B", 0, L"batch", L"icon\\folder.png"},
        {LookUp::LargeByNode, 0, L"B", 0, L"batch", L"icon\\icon_folder_backup72.png"},
        // Shared folders (flag 4).
        {LookUp::SmallByNode, 0, L"S", 4, L"", L"icon\\icon_folder_share.png"},
        {LookUp::LargeByNode, 0, L"S", 4, L"", L"icon\\icon_folder_share_large.png"},
        {LookUp::SmallByNode, 0, L"S", 4, L"disk", L"icon\\icon_share_folderdisk32.png"},
        {LookUp::LargeByNode, 0, L"S", 4 | 2, L"disk", L"icon\\icon_share_folderdisk72.png"},
        {LookUp::SmallByNode, 0, L"S", 4, L"computer", L"icon\\icon_share_folderpc32.png"},
        {LookUp::LargeByNode, 0, L"S", 4, L"computer", L"icon\\icon_share_folderpc72.png"},
        {LookUp::LargeByNode, 0, L"S", 4, L"batch", L"icon\\icon_folder_share_large.png"},
        // A shared file gets its extension's icon.
        {LookUp::SmallByNode, 1, L"shared.docx", 4, L"", L"icon\\docx.png"},
        {LookUp::LargeByNode, 1, L"shared.docx", 4, L"", L"icon\\docx_big.png"},
        // Any other is-file value: a shared folder in the small size, a file (not of type 1, so
        // the table's "folder") in the large one.
        {LookUp::SmallByNode, 2, L"odd.docx", 4, L"", L"icon\\icon_folder_share.png"},
        {LookUp::LargeByNode, 2, L"odd.docx", 4, L"", L"icon\\folder_big.png"},
        // Folders by kind code: 0 folder, 1 computer, 2 disk, 4 auth, 5 batch; 3 is no kind.
        {LookUp::SmallByExt, 0, L"F", 0, L"", L"icon\\folder.png"},
        {LookUp::SmallByExt, 0, L"F", 4, L"", L"icon\\auth.png"},
        {LookUp::SmallByExt, 0, L"F", 3, L"", L"icon\\icon_defualt.png"},
        {LookUp::SmallByExt, 0, L"F", 1, L"", L"icon\\icon_defualt.png"},  // no "computer" entry
        {LookUp::LargeByExt, 0, L"F.docx", 0, L"", L"icon\\folder_big.png"},
        {LookUp::LargeByExt, 2, L"F.docx", 0, L"", L"icon\\docx_big.png"},
    };
    for (const LookUp& l : cases)
        EXPECT_EQ(run(*table, l), image(l.expected))
            << l.operation << " " << l.isFile << " " << zplat::wideToUtf8(l.name) << " " << l.flagsOrKindCode
            << " " << zplat::wideToUtf8(l.kind);

    EXPECT_FALSE(table->isUnknownExt(L"docx"));
    EXPECT_FALSE(table->isUnknownExt(L"DocX"));
    EXPECT_TRUE(table->isUnknownExt(L"pdf"));  // its entry is written in capitals
    EXPECT_TRUE(table->isUnknownExt(L""));    // nameless entries are skipped
    EXPECT_TRUE(table->isUnknownExt(L"outside"));
    EXPECT_FALSE(table->isUnknownExt(L"last"));  // a block the file ends in still counts
}

TEST_F(SkinConfMgrTest, WithoutATableEveryExtensionIsUnknown) {
    std::unique_ptr<SkinConfMgr> table = tableOf(nullptr);
    EXPECT_EQ(table->getSmallIconByNode(1, L"Report.docx", 0, L""), image(L"icon\\icon_defualt.png"));
    EXPECT_EQ(table->getLargeIconByExt(0, L"Docs"), image(L"icon\\icon_defualt_large.png"));
    EXPECT_EQ(table->getSmallIconByNode(0, L"D", 0, L"disk"), image(L"icon\\icon_folderdisk32.png"));
    EXPECT_TRUE(table->isUnknownExt(L"docx"));
    EXPECT_TRUE(table->isUnknownExt(L"folder"));
}

// Every icon the shipped skin names, fixed or in its table, is there under that name.
TEST_F(SkinConfMgrTest, TheShippedIconsExist) {
    const std::string shipped = testkit::readFile(std::string(ZIVRA_SHIPPED_SKIN) + "/Image/skinConf.ini");
    ASSERT_FALSE(shipped.empty());
    std::unique_ptr<SkinConfMgr> table = tableOf(shipped.c_str());
    std::vector<std::wstring> icons;
    for (const wchar_t* kind : {L"", L"computer", L"disk", L"batch"})
        for (int flags : {0, 4}) {
            icons.push_back(table->getSmallIconByNode(0, L"F", flags, kind));
            icons.push_back(table->getLargeIconByNode(0, L"F", flags, kind));
        }
    for (int code : {0, 1, 2, 3, 4, 5}) icons.push_back(table->getSmallIconByExt(0, L"F", code));
    icons.push_back(table->getSmallIconByExt(1, L"README", 0));
    icons.push_back(table->getLargeIconByExt(1, L"README"));
    // Each table entry's two icons.
    size_t entries = 0;
    for (size_t at = shipped.find("FileType=\""); at != std::string::npos; at = shipped.find("FileType=\"", at + 1)) {
        const size_t end = shipped.find('"', at + 10);
        const std::wstring name = L"x." + zplat::utf8ToWide(shipped.substr(at + 10, end - at - 10));
        icons.push_back(table->getSmallIconByExt(1, name, 0));
        icons.push_back(table->getLargeIconByExt(1, name));
        EXPECT_FALSE(table->isUnknownExt(name.substr(2))) << zplat::wideToUtf8(name);
        ++entries;
    }
    EXPECT_GT(entries, 20u);
    for (const std::wstring& icon : icons) {
        ASSERT_EQ(icon.rfind(L"C:\\app\\skin\\Image\\icon\\", 0), 0u) << zplat::wideToUtf8(icon);
        const std::string file = std::string(ZIVRA_SHIPPED_SKIN) + "/Image/icon/" +
                                 zplat::wideToUtf8(icon.substr(std::wstring(L"C:\\app\\skin\\Image\\icon\\").size()));
        struct stat st {};
        EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
    }
}

// Threads that ask for the process's table together all get the one table.
TEST_F(SkinConfMgrTest, TheProcessTableIsMadeOnce) {
    testkit::TempDir registry;
    testkit::ScopedEnv registryEnv("ZIVRA_REGISTRY_DIR", registry.path());
    zplat::reopenRegistry();
    tableOf(kFixtureTable);
    ASSERT_EQ(Vessa::writeRegistryValue(Vessa::kSettingKey, L"AppPath", std::wstring(L"C:\\app")), 0);
    std::atomic<int> ready{0};
    std::vector<SkinConfMgr*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] {
            ++ready;
            while (ready.load() < static_cast<int>(seen.size())) std::this_thread::yield();
            seen[i] = SkinConfMgr::getInstance();
        });
    for (std::thread& t : threads) t.join();
    for (SkinConfMgr* s : seen) EXPECT_EQ(s, seen[0]);
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(SkinConfMgr::getInstance(), seen[0]);
    EXPECT_EQ(seen[0]->getSmallIconByNode(1, L"Report.DOCX", 0, L""), image(L"icon\\docx.png"));
}

}  // namespace
