/*
 * Maps file names and folder kinds to the paths of their icons. The constructor reads the skin
 * table line by line and fills two maps, small and large, keyed by file type; after that they are
 * only read. The look-ups first settle shared, computer and disk folders with fixed images, then
 * search a map by extension or "folder", and fall back to a default image. The program shares one
 * instance, while createSkinConfMgr builds a separate one for a given folder.
 */
#include "zivra/controls/SkinConfMgr.h"

#include <map>
#include <string>
#include <vector>

#include "cloudwire/model/FileItem.h"
#include "common/foundation/Utility.h"
#include "platform/fs/FileSystem.h"
#include "zivra/ui_kit/InstallPath.h"
#include "zivra/ui_kit/TextUtility.h"

namespace Vessa {

namespace {

const wchar_t kDefaultSmall[] = L"icon\\icon_defualt.png";
const wchar_t kDefaultLarge[] = L"icon\\icon_defualt_large.png";

// Calls back each line of a text file (ended by a line feed, or by the end of the file). A read
// that fails ends the reading; the lines handed on before stay handed on.
template <typename LineHandler>
void forEachLine(const std::wstring& path, LineHandler handle) {
    // The sharing flags let the table be opened while another program has it open for reading or
    // writing.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    std::string pending;
    std::vector<char> chunk(64 * 1024);
    bool failed = false;
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file, chunk.data(), static_cast<DWORD>(chunk.size()), &read, nullptr)) {
            failed = true;
            break;
        }
        if (read == 0) break;
        // A line can be split between two chunks, so bytes are collected here and a line is handed
        // on only once its line feed has arrived.
        pending.append(chunk.data(), read);
        size_t start = 0;
        for (size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n', start)) {
            // A handler that returns false ends the reading at once, without the rest of the file.
            if (!handle(pending.substr(start, end - start))) {
                CloseHandle(file);
                return;
            }
            start = end + 1;
        }
        // Drops the lines already handed on and keeps the unfinished one for the next chunk.
        pending.erase(0, start);
    }
    CloseHandle(file);
    // The last line may lack a line feed. After a failed read the rest may be half a line, so it
    // is dropped.
    if (!failed && !pending.empty()) handle(pending);
}

class SkinConfMgrImpl : public SkinConfMgr {
public:
    // The folder must end with a backslash, because the paths are joined to it directly.
    explicit SkinConfMgrImpl(const std::wstring& installFolder)
        : tablePath_(installFolder + L"skin\\Image\\skinConf.ini"), imageFolder_(installFolder + L"skin\\Image\\") {
        // Without the table both maps stay empty: map look-ups give the default icon and
        // isUnknownExt is true for every key.
        if (!isPathExist(tablePath_)) return;
        bool inBlock = false;
        forEachLine(tablePath_, [this, &inBlock](const std::string& bytes) {
            const std::wstring line = ansiToWString(bytes);
            if (!inBlock) {
                // The line with the opening tag only switches the block on; an entry on that same
                // line is not read.
                inBlock = line.find(L"<FileIconInfos>") != std::wstring::npos;
            } else if (line.find(L"</FileIconInfos>") != std::wstring::npos) {
                inBlock = false;
            } else {
                addEntry(line);
            }
            return true;
        });
    }

    std::wstring getSmallIconByNode(int isFile, const std::wstring& name, int flags,
                                    const std::wstring& kind) override {
        // Without the share flag the kind is tested before isFile, so it wins even for a file. A
        // shared file skips both branches and gets the icon of its extension.
        if ((flags & FILE_DIR_INFO::FLAG_SHARE) == 0) {
            if (kind == L"computer") return imageFolder_ + L"icon\\icon_folderpc32.png";
            if (kind == L"disk") return imageFolder_ + L"icon\\icon_folderdisk32.png";
        } else if (isFile != 1) {
            if (kind == L"computer") return imageFolder_ + L"icon\\icon_share_folderpc32.png";
            if (kind == L"disk") return imageFolder_ + L"icon\\icon_share_folderdisk32.png";
            return imageFolder_ + L"icon\\icon_folder_share.png";
        }
        return lookUp(smallIcons_, isFile == 1 ? getFileExtension(name) : L"folder", kDefaultSmall);
    }

    std::wstring getSmallIconByExt(int isFile, const std::wstring& name, int kindCode) override {
        std::wstring key;
        if (isFile == 1) {
            key = getFileExtension(name);
        } else {
            switch (kindCode) {
                case 0: key = L"folder"; break;
                case 1: key = L"computer"; break;
                case 2: key = L"disk"; break;
                case 4: key = L"auth"; break;
                case 5: key = L"batch"; break;
                // Other codes, such as 3, leave the key empty. addEntry stores no empty type, so
                // the default icon results.
                default: break;
            }
        }
        return lookUp(smallIcons_, key, kDefaultSmall);
    }

    std::wstring getLargeIconByNode(int isFile, const std::wstring& name, int flags,
                                    const std::wstring& kind) override {
        if ((flags & FILE_DIR_INFO::FLAG_SHARE) == 0) {
            if (kind == L"computer") return imageFolder_ + L"icon\\icon_folderpc72.png";
            if (kind == L"disk") return imageFolder_ + L"icon\\icon_folderdisk72.png";
            // Only this large, unshared case has a fixed image for "batch"; a shared folder of
            // that kind gets the general shared folder image below.
            if (kind == L"batch") return imageFolder_ + L"icon\\icon_folder_backup72.png";
        } else if (isFile == 0) {
            if (kind == L"computer") return imageFolder_ + L"icon\\icon_share_folderpc72.png";
            if (kind == L"disk") return imageFolder_ + L"icon\\icon_share_folderdisk72.png";
            return imageFolder_ + L"icon\\icon_folder_share_large.png";
        }
        return lookUp(largeIcons_, isFile == 1 ? getFileExtension(name) : L"folder", kDefaultLarge);
    }

    std::wstring getLargeIconByExt(int isFile, const std::wstring& name) override {
        // Any value but 0 counts as a file here, while getSmallIconByExt takes only 1 as one.
        return lookUp(largeIcons_, isFile != 0 ? getFileExtension(name) : L"folder", kDefaultLarge);
    }

    bool isUnknownExt(const std::wstring& key) override { return smallIcons_.count(toLowerW(key)) == 0; }

private:
    void addEntry(const std::wstring& line) {
        const std::wstring type = findAttributeValue(line, L"FileType");
        if (type.empty()) return;
        // emplace keeps the first entry when a type is listed twice. Look-ups search with a
        // lower-case key, so a type has to be stored in lower case to be found.
        smallIcons_.emplace(type, imageFolder_ + findAttributeValue(line, L"IconPath"));
        largeIcons_.emplace(type, imageFolder_ + findAttributeValue(line, L"BigIconPath"));
    }

    std::wstring lookUp(const std::map<std::wstring, std::wstring>& icons, const std::wstring& key,
                        const wchar_t* fallback) const {
        const auto it = icons.find(toLowerW(key));
        return it != icons.end() ? it->second : imageFolder_ + fallback;
    }

    std::wstring tablePath_;
    std::wstring imageFolder_;
    std::map<std::wstring, std::wstring> smallIcons_;
    std::map<std::wstring, std::wstring> largeIcons_;
};

}  // namespace

SkinConfMgr* SkinConfMgr::getInstance() {
    // A function-local static is made once, also when two threads get here together.
    static SkinConfMgr* const instance = new SkinConfMgrImpl(getInstallPath());
    return instance;
}

std::unique_ptr<SkinConfMgr> createSkinConfMgr(const std::wstring& installFolder) {
    // Reads the table again into an object of its own, which the caller owns; getInstance is not
    // affected.
    return std::make_unique<SkinConfMgrImpl>(installFolder);
}

}  // namespace Vessa
