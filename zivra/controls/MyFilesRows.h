#pragma once
// The rows and tiles of the My Files page: a list row ("myFileListItem.xml"), a search-result row
// ("tmyFileSearchListItem.xml", the same class) and a tile ("myFileTileLayoutListItem.xml"). The
// page makes a row from its skin, hands it the item's record and asks it to fill its controls:
//   - the icon: the thumbnail for a picture once the thumbnail cache has it (until then the
//     file-type icon, and the row waits for the cache's notice, setListIcon / setNameIcon), else
//     the file-type icon of the icon table;
//   - name, version badge ("V3"), size and modified time (list rows) or the folder (search rows);
//   - the state icons of a shared item and of one with share links, which become the open, share
//     and share-link buttons while the row is active (showOperations / showStateIcons);
//   - an infected file (status 5 or 6): red, disabled name with the virus tooltip, no icons.
// A page filling many rows at once holds a UserSettingsFill (UserConfig.h) while it does, so the
// thumbnail check of each row does not read the user's settings file again.
// Controls missing from a skin are skipped; a missing "myFile_listOperation" ends the filling of a
// row before its state icons.
#include <string>

#include "cloudwire/model/FileItem.h"
#include "zivra/controls/CShadeListContainerElement.h"

class UserContext;

namespace Vessa {

// What both row classes share: the item's type text and the two flags the page's fill sets.
class CMyFileElementUI : public CShadeListContainerElement {
public:
    CMyFileElementUI();
    ~CMyFileElementUI() override;

    // Copies the record and the context into the row's file node; the type text becomes "folder",
    // the extension as written, or "unknown" (no extension, or one the icon table does not know).
    void setFileNode(const FILE_DIR_INFO& info, UserContext* context);

    // A list row (showLink: whether this page shows the share-link state icon).
    void fillListItem(bool showLink);
    // A search-result row: path is the folder text shown in "myFile_path".
    void fillSearchItem(const std::wstring& path, bool showLink);
    // A tile: large icon, name, tooltip.
    void fillNameArea();

    // The row became active: its children take the mouse, the state icons become buttons.
    void showOperations();
    // The row became inactive: the buttons become state icons again.
    void showStateIcons();

    // A thumbnail arrived, reported under its cache key ("<cloud user>_<item>_<0 small|1 large>").
    // True when it was this row's and is now shown; false for another key, a row that does not
    // wait (the thumbnail is set already), a missing icon control or a key the cache lacks.
    bool setListIcon(const std::string& key);
    bool setNameIcon(const std::string& key);

    // Selects the row and opens its name edit; 0 when the row has no rename edit.
    int beginRename();

    const std::wstring& getTypeText() const { return typeText_; }
    bool isThumbnailPending() const { return thumbnailPending_; }
    bool isShowLink() const { return showLink_; }
    // The page's own write of the show-link flag (tiles are filled without one).
    void setShowLink(bool showLink) { showLink_ = showLink; }

private:
    enum class IconForm { Small, Large };
    // The thumbnail when the cache has it, else the icon table's icon; sets the pending flag while
    // the cache fetches the thumbnail.
    void chooseIcon(IconForm form, DuiLib::CControlUI* icon);
    bool setThumbnail(const std::string& key, IconForm form);
    // The part of a list or search fill before the state icons.
    void fillNameAndVersion(bool searchRow, DuiLib::CControlUI* version, DuiLib::CControlUI* name);
    void restyleVersion(DuiLib::CControlUI* version);
    bool isInfected() const;
    DuiLib::CControlUI* find(const wchar_t* name);

    std::wstring typeText_;
    bool thumbnailPending_ = false;
    bool showLink_ = false;
};

// A row of the list view and of the search results ("MyFilesListContainerElement").
class MyFilesListContainerElement : public CMyFileElementUI {
public:
    ~MyFilesListContainerElement() override;
};

// A tile of the tile view ("MyFilesTileLayoutListContainerElement").
class MyFilesTileLayoutListContainerElement : public CMyFileElementUI {
public:
    ~MyFilesTileLayoutListContainerElement() override;
};

}  // namespace Vessa
