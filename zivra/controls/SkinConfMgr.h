#pragma once
// The file-type icon table: for an item shown in a list, a tile view or a folder tree, the full
// path of its small (32 px) or large (72 px) icon. Icons by extension come from the skin's table
// "skin\Image\skinConf.ini" of the install folder, read once; folder kinds have fixed icons.
//
// The table is plain text in the ANSI code page, one entry per line inside blocks that start after
// a line holding "<FileIconInfos>" and end at a line holding "</FileIconInfos>":
//     <Icon FileType="docx" IconPath="icon\doc.png" BigIconPath="icon\doc_large.png"/>
// An attribute is found by a plain search for its name (so "IconPath" is found inside a
// "BigIconPath" written before it); the first entry of a FileType wins. Keys are stored as
// written and looked up in lower case, so an entry written in capitals is never found.
#include <memory>
#include <string>

namespace Vessa {

class SkinConfMgr {
public:
    // The process-wide table, made (and the table read) by the first call, also when two threads
    // make that call at once; never released.
    static SkinConfMgr* getInstance();

    virtual ~SkinConfMgr() = default;

    // flags: the node flags of the record (4: shared); kind: the folder's extra type ("computer",
    // "disk", "batch" or empty), compared exactly.
    virtual std::wstring getSmallIconByNode(int isFile, const std::wstring& name, int flags,
                                            const std::wstring& kind) = 0;
    // kindCode for folders: 0 folder, 1 computer, 2 disk, 4 auth, 5 batch.
    virtual std::wstring getSmallIconByExt(int isFile, const std::wstring& name, int kindCode) = 0;
    virtual std::wstring getLargeIconByNode(int isFile, const std::wstring& name, int flags,
                                            const std::wstring& kind) = 0;
    virtual std::wstring getLargeIconByExt(int isFile, const std::wstring& name) = 0;
    // True when the small-icon table has no entry for the key in lower case.
    virtual bool isUnknownExt(const std::wstring& key) = 0;
};

// A table read from the skin of the given install folder (ending with a backslash); getInstance
// makes the process's own from the installed program's folder.
std::unique_ptr<SkinConfMgr> createSkinConfMgr(const std::wstring& installFolder);

}  // namespace Vessa
