#pragma once
// The list rows and tiles of the pages, as the control factory makes them from the item skins.
// They add nothing to the behaviour of their bases: each carries the data its page fills and
// reads directly. Where several row classes share one intermediate base, the data belongs to the
// base and the derived class only gives the row its own type. (The My Files rows, which fill
// themselves, are in MyFilesRows.h.)
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cloudwire/model/LoginInfo.h"
#include "cloudwire/model/MsgNode.h"
#include "cloudwire/model/ShareLinkNode.h"
#include "cloudwire/model/ShareNode.h"
#include "cloudwire/model/TeamspaceNode.h"
#include "common/transfer_tables/TransRecords.h"
#include "fullsave/db/FullsaveLocalNode.h"
#include "platform/dui/Dui.h"
#include "zivra/controls/BaseContainerElement.h"
#include "zivra/controls/CShadeListContainerElement.h"
#include "zivra/controls/ListRowRecords.h"
#include "zivra/pages/myfiles/VersionListItemInfo.h"
#include "zivra/pages/sharedwithme/Share2MeRowData.h"
#include "zivra/ui_kit/UIRecords.h"

namespace Vessa {

// ---- trash ----
class CTrashElementUI : public CShadeListContainerElement {
public:
    CTrashElementUI();
    ~CTrashElementUI() override;

    std::wstring typeText;
    // Written by the trash page each time it fills the row.
    bool thumbnailPending = false;
};

// A row of the recycle bin ("trashListItem.xml"): its item is the row's file node with the page's
// context. Rows are never renamed in place.
class TrashListContainerElement : public CTrashElementUI {
public:
    ~TrashListContainerElement() override;

    // Keeps the item and the context; typeText becomes "folder", the file's extension when the
    // file-type icon table knows it, or "unknown".
    void setFileNode(const FILE_DIR_INFO& record, UserContext* context);
    // Fills the icon (a thumbnail when one is on disk), the name, the path text and the time
    // (the modification time as Unix milliseconds).
    void fillListItem(const std::wstring& pathText);
    // The folder the item was deleted from; "NoSuchParent" shows the language's text for it.
    void setPathText(const std::wstring& path);
    // The text "trash_path" shows ("" when the row has no such label).
    std::wstring pathText() const;
};

// ---- my shares ----
// A row or tile of the my-shares and my-links views. It keeps the listed record and the item built
// from it; the controls a handler needs it from (the path, the link count) carry it as their tag.
// A row with links shows the "myLink_" set of controls, any other the "myShare_" set.
class CMyShareElementUI : public CShadeListContainerElement {
public:
    CMyShareElementUI();
    ~CMyShareElementUI() override;

    // Keeps the record and builds the item from it; the row is never renamed in place.
    void setShareNode(const MyShareNode& node);
    // The list row: icon (a thumbnail when one is on disk), name, path, size and, on a row with
    // links, " n " shown as showLinkCount says (never for a "batch" entry). Without a signed-in
    // user the row keeps its skin defaults.
    void fillListItem(bool showLinkCount);
    // The tile: large icon or thumbnail and name.
    void fillTileItem();
    // Places the finished thumbnail of the key ("<cloud user>_<node>_0") when this row waits for
    // it; true when it took it.
    bool isSameNode(const std::string& key);

    MyShareNode shareNode;
    UIFileNode fileNode;
    bool thumbnailPending = false;
};

class MyShareTileLayoutListContainerElement : public CMyShareElementUI {
public:
    ~MyShareTileLayoutListContainerElement() override;
};

// ---- shared with me ----
class CShare2MeElementUI : public CShadeListContainerElement {
public:
    CShare2MeElementUI();
    ~CShare2MeElementUI() override;

    Share2MeRowData shareData;
    std::wstring iconPath;
    bool thumbnailPending = false;
};

class Share2MeListContainerElement : public CShare2MeElementUI {
public:
    ~Share2MeListContainerElement() override;
};

class Share2MeTileLayoutListContainerElement : public CShare2MeElementUI {
public:
    ~Share2MeTileLayoutListContainerElement() override;
};

// ---- team spaces ----
// A tile of the list of team spaces; its base is the library's row, so it holds the membership in
// place of a file record.
class TeamSpaceTileLayoutListContainerElement : public DuiLib::CListContainerElementUI {
public:
    TeamSpaceTileLayoutListContainerElement();
    ~TeamSpaceTileLayoutListContainerElement() override;

    // A tile whose mouse is off hands its mouse events to its list; a press (left or right) on
    // an enabled tile selects it and reports "itemclick" (wParam 1) at once.
    void DoEvent(DuiLib::TEventUI& event) override;

    TeamspaceMembership membership;
    int32_t value = 0;
    // The team space's own context (not owned), made by the page when it builds the tile.
    UserContext* context = nullptr;
};

// A file or folder of a team space as a row of the file list or the search results, or as a tile.
// The page hands it the record, the enterprise's security levels and the team space's context,
// then calls one fill operation; texts from the server are shown as plain text.
class CTeamspaceFileElementUI : public CShadeListContainerElement {
public:
    CTeamspaceFileElementUI();
    ~CTeamspaceFileElementUI() override;

    // Keeps the three; typeText becomes "folder", the file's extension when the icon table knows
    // it, or "unknown".
    void setFileNode(const FILE_DIR_INFO& record, const std::vector<SecurityItem>& levels, UserContext* context);
    void fillListItem();
    void fillSearchItem(const std::wstring& pathText);
    void fillTileItem();
    // True when the item waited for this thumbnail ("<cloud user>_<file>_0" for rows, "_1" for
    // tiles) and now shows it.
    bool updateListThumbnail(const std::string& key);
    bool updateTileThumbnail(const std::string& key);
    // The key of the item's thumbnail of that size ("_0" rows, "_1" tiles).
    std::string thumbnailKey(bool large) const;

    std::wstring typeText;
    // Written by the page each time it fills the row.
    bool thumbnailPending = false;
    // The enterprise's security levels, handed over by the page when it fills the row.
    std::vector<SecurityItem> securityLevels;
    // Whether the row shows its security label (the SecretOnOff setting): 1 or 0 as the page read
    // the setting once for all the rows it fills, -1 to read it as the row fills.
    int securityShown = -1;
    // The thumbnail list of the settings as the page read it once for its rows; none: the row
    // reads it as it fills.
    std::optional<std::wstring> thumbnailTypes;

private:
    // The type icon or thumbnail of the icon control; search rows always ask for the plain
    // folder icon.
    void fillIcon(bool tile, bool searchRow);
    void fillNameAndBadges();
    void fillShareLink(bool withOperations);
    void fillLockAndSecurity();
    bool takeThumbnail(const wchar_t* iconName, bool large, const std::string& key);
};

class TeamspaceListFileElement : public CTeamspaceFileElementUI {
public:
    ~TeamspaceListFileElement() override;
};

class TeamspaceTileFileElement : public CTeamspaceFileElementUI {
public:
    ~TeamspaceTileFileElement() override;
};

class TeamspaceMemberElement : public CShadeListContainerElement {
public:
    TeamspaceMemberElement();
    ~TeamspaceMemberElement() override;

    TeamspaceMembership membership;
};

class TeamspaceTopListElement : public CShadeListContainerElement {
public:
    TeamspaceTopListElement();
    ~TeamspaceTopListElement() override;

    TeamspaceMembership membership;
    int32_t value = 0;
    // The team space's own context (not owned), made by the page when it builds the row.
    UserContext* context = nullptr;
};

class TeamSpaceManageListContainerElement : public BaseContainerElement {
public:
    TeamSpaceManageListContainerElement();
    ~TeamSpaceManageListContainerElement() override;

    TeamspaceMembership membership;
    int32_t value = 0;
};

class TeamSpaceManageTileLayoutListContainerElement : public BaseContainerElement {
public:
    TeamSpaceManageTileLayoutListContainerElement();
    ~TeamSpaceManageTileLayoutListContainerElement() override;

    TeamSpaceManageItemData itemData;
};

class TeamSpaceManageListUserContainerElement : public BaseContainerElement {
public:
    TeamSpaceManageListUserContainerElement();
    ~TeamSpaceManageListUserContainerElement() override;

    TeamSpaceManageItemData itemData;
};

// ---- sharing ----
class ShareFrameListContainerElement : public BaseContainerElement {
public:
    ShareFrameListContainerElement();
    ~ShareFrameListContainerElement() override;

    ShareUserInfo shareUserInfo;
    ShareNode shareNode;
    ShareMemberItem memberItem;
};

class ShareFrameTileLayoutListContainerElement : public BaseContainerElement {
public:
    ShareFrameTileLayoutListContainerElement();
    ~ShareFrameTileLayoutListContainerElement() override;

    ShareUserInfo shareUserInfo;
    ShareNode shareNode;
    ShareMemberItem memberItem;
};

class UserListContainerElement : public BaseContainerElement {
public:
    UserListContainerElement();
    ~UserListContainerElement() override;

    SystemUserInfo userInfo;
    ShareMemberItem memberItem;
};

// ---- versions, messages, transfers, full backup ----
class FileVersionListContainerElement : public BaseContainerElement {
public:
    FileVersionListContainerElement();
    ~FileVersionListContainerElement() override;

    VersionListItemInfo versionInfo;
    int32_t value = 0;
};

// A row of the message centre ("msgShowListItem.xml"): its own copy of the message, which the
// page sets before fillRow shows it.
class MsgFrameListContainerElement : public CShadeListContainerElement {
public:
    MsgFrameListContainerElement();
    ~MsgFrameListContainerElement() override;

    // The state icon, the text with its tooltip, the time and the buttons of the message's type.
    void fillRow();

    MsgNode message;
};

// The rich text and the plain tooltip of a message: the sentence of its type from the message
// texts, filled with the category, the sender and what the message is about (outside names
// escaped, so that they show as text and never as markup).
void formatMsgText(const MsgNode& message, std::wstring& text, std::wstring& tooltip);
// "{f 13|12}{c colour}" text "{/c}{/f}".
std::wstring makeRichText(bool bold, const std::wstring& text, const std::wstring& colour);

class TransTaskListContainerElement : public CShadeListContainerElement {
public:
    TransTaskListContainerElement();
    ~TransTaskListContainerElement() override;

    UITransTaskRootNode taskNode;
};

class TransErrorListContainerElement : public CShadeListContainerElement {
public:
    TransErrorListContainerElement();
    ~TransErrorListContainerElement() override;

    // All texts empty, numbers 0, no group.
    st_AsyncTransDetailNode detailNode;
};

class FullBackUpErrorListContainerElement : public CShadeListContainerElement {
public:
    FullBackUpErrorListContainerElement();
    ~FullBackUpErrorListContainerElement() override;

    FullsaveLocalNode localNode;
    // The failed entry's copy on the server and its failure.
    int64_t remoteId = -1;
    int32_t errorCode = 0;
};

}  // namespace Vessa
