/*
 * Defines the constructors and destructors of the row and tile classes, all defaulted, so a new
 * row holds just the starting values its header gives its fields until a page fills it. The code
 * that builds and destroys the records, strings and lists inside the rows is generated here, at
 * one place. Every destructor overrides a virtual one of its base, so a list that deletes a row
 * through a base pointer still destroys the derived row's data. Rows that declare only a
 * destructor get their constructor from the compiler.
 */
#include "zivra/controls/PageRows.h"

namespace Vessa {

CTrashElementUI::CTrashElementUI() = default;
CTrashElementUI::~CTrashElementUI() = default;

// Creating this row runs the CTrashElementUI constructor, which leaves typeText empty and
// thumbnailPending false.
TrashListContainerElement::~TrashListContainerElement() = default;

CMyShareElementUI::CMyShareElementUI() = default;
CMyShareElementUI::~CMyShareElementUI() = default;

MyShareTileLayoutListContainerElement::~MyShareTileLayoutListContainerElement() = default;

CShare2MeElementUI::CShare2MeElementUI() = default;
CShare2MeElementUI::~CShare2MeElementUI() = default;

Share2MeListContainerElement::~Share2MeListContainerElement() = default;

Share2MeTileLayoutListContainerElement::~Share2MeTileLayoutListContainerElement() = default;

TeamSpaceTileLayoutListContainerElement::TeamSpaceTileLayoutListContainerElement() = default;
// The context is a plain pointer, so this destructor leaves the object behind it alone, and its
// maker has to free it. The same holds for TeamspaceTopListElement.
TeamSpaceTileLayoutListContainerElement::~TeamSpaceTileLayoutListContainerElement() = default;

// A new row has securityShown at -1 and no thumbnailTypes. A page that has read these settings
// once must store them before it calls a fill operation, or the row reads them itself.
CTeamspaceFileElementUI::CTeamspaceFileElementUI() = default;
CTeamspaceFileElementUI::~CTeamspaceFileElementUI() = default;

TeamspaceListFileElement::~TeamspaceListFileElement() = default;

TeamspaceTileFileElement::~TeamspaceTileFileElement() = default;

TeamspaceMemberElement::TeamspaceMemberElement() = default;
TeamspaceMemberElement::~TeamspaceMemberElement() = default;

TeamspaceTopListElement::TeamspaceTopListElement() = default;
TeamspaceTopListElement::~TeamspaceTopListElement() = default;

TeamSpaceManageListContainerElement::TeamSpaceManageListContainerElement() = default;
TeamSpaceManageListContainerElement::~TeamSpaceManageListContainerElement() = default;

TeamSpaceManageTileLayoutListContainerElement::TeamSpaceManageTileLayoutListContainerElement() = default;
TeamSpaceManageTileLayoutListContainerElement::~TeamSpaceManageTileLayoutListContainerElement() = default;

TeamSpaceManageListUserContainerElement::TeamSpaceManageListUserContainerElement() = default;
TeamSpaceManageListUserContainerElement::~TeamSpaceManageListUserContainerElement() = default;

ShareFrameListContainerElement::ShareFrameListContainerElement() = default;
ShareFrameListContainerElement::~ShareFrameListContainerElement() = default;

ShareFrameTileLayoutListContainerElement::ShareFrameTileLayoutListContainerElement() = default;
ShareFrameTileLayoutListContainerElement::~ShareFrameTileLayoutListContainerElement() = default;

UserListContainerElement::UserListContainerElement() = default;
UserListContainerElement::~UserListContainerElement() = default;

FileVersionListContainerElement::FileVersionListContainerElement() = default;
FileVersionListContainerElement::~FileVersionListContainerElement() = default;

MsgFrameListContainerElement::MsgFrameListContainerElement() = default;
MsgFrameListContainerElement::~MsgFrameListContainerElement() = default;

TransTaskListContainerElement::TransTaskListContainerElement() = default;
TransTaskListContainerElement::~TransTaskListContainerElement() = default;

TransErrorListContainerElement::TransErrorListContainerElement() = default;
TransErrorListContainerElement::~TransErrorListContainerElement() = default;

FullBackUpErrorListContainerElement::FullBackUpErrorListContainerElement() = default;
// Frees localNode's data, while remoteId and errorCode are plain numbers that need nothing.
FullBackUpErrorListContainerElement::~FullBackUpErrorListContainerElement() = default;

}  // namespace Vessa
