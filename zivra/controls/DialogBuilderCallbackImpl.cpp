/*
 * Turns a skin class name into a new control by searching one constant table of names and creator
 * functions. The creators share one signature, so that plain controls and the sub-layout, which
 * needs the factory itself, fit the same table. CreateControl passes its own object to the creator
 * it finds; a ChildLayoutEx keeps that pointer and builds its own skin file with it later, so
 * nested files get the same controls. The factory must therefore outlive the layouts it makes,
 * which getInstance ensures by never deleting it.
 */
#include "zivra/controls/DialogBuilderCallbackImpl.h"

#include <cwchar>
#include <new>

#include "zivra/controls/ButtonControls.h"
#include "zivra/controls/CCustomListUI.h"
#include "zivra/controls/CEditSelfUI.h"
#include "zivra/controls/CGroupButtonUI.h"
#include "zivra/controls/CTileLayoutListUI.h"
#include "zivra/controls/CUserListControlUI.h"
#include "zivra/controls/CheckBoxes.h"
#include "zivra/controls/ChildLayoutEx.h"
#include "zivra/controls/DropAreaUI.h"
#include "zivra/controls/InputControls.h"
#include "zivra/controls/MyFilesRows.h"
#include "zivra/controls/PageRows.h"
#include "zivra/controls/TreeNodes.h"
#include "zivra/ui_kit/CCustomComboUI.h"
#include "zivra/ui_kit/CRenameRichEditUI.h"
#include "zivra/ui_kit/CRoundGifUI.h"
#include "zivra/ui_kit/CScaleButtonUI.h"

using DuiLib::CControlUI;

namespace Vessa {

namespace {

// Serves the controls that have a default constructor; the address of each instantiation goes into
// the table. The parameter has no name because these controls make no use of the factory, but the
// signature must match Entry::create.
template <typename Control>
CControlUI* make(DialogBuilderCallbackImpl*) {
    // A failed allocation of the object gives null here instead of an exception; an exception
    // thrown by the constructor itself would still pass through.
    return new (std::nothrow) Control();
}

// The sub-layout builds its own skin file with this factory.
CControlUI* makeChildLayout(DialogBuilderCallbackImpl* factory) {
    return new (std::nothrow) ChildLayoutEx(factory);
}

// One table row. The name goes straight to wcscmp, so it must not be null. Several names may share
// a creator: "MyShareListContainerElement" and "MyShareElement" both make a CMyShareElementUI.
struct Entry {
    const wchar_t* name;
    CControlUI* (*create)(DialogBuilderCallbackImpl*);
};

// In the order in which the names are compared.
const Entry kEntries[] = {
    {L"ChildLayoutEx", makeChildLayout},
    {L"MyFilesListContainerElement", make<MyFilesListContainerElement>},
    {L"MyFilesTileLayoutListContainerElement", make<MyFilesTileLayoutListContainerElement>},
    {L"MyShareListContainerElement", make<CMyShareElementUI>},
    {L"Share2MeListContainerElement", make<Share2MeListContainerElement>},
    {L"Share2MeTileLayoutListContainerElement", make<Share2MeTileLayoutListContainerElement>},
    {L"MyShareTileLayoutListContainerElement", make<MyShareTileLayoutListContainerElement>},
    {L"TeamSpaceTileLayoutListContainerElement", make<TeamSpaceTileLayoutListContainerElement>},
    {L"TransTaskListContainerElement", make<TransTaskListContainerElement>},
    {L"TransTaskCompleteListContainerElement", make<TransTaskListContainerElement>},
    {L"TileLayoutList", make<CTileLayoutListUI>},
    {L"CustomList", make<CCustomListUI>},
    {L"SearchTxt", make<CSearchTxtUI>},
    {L"UploadFrameTreeNode", make<UploadFrameTreeNode>},
    {L"ShareFrameTileLayoutListContainerElement", make<ShareFrameTileLayoutListContainerElement>},
    {L"ShareFrameListContainerElement", make<ShareFrameListContainerElement>},
    {L"MyFilesRichEditUI", make<CRenameRichEditUI>},
    {L"ItemCheckBox", make<CItemCheckBoxUI>},
    {L"SelectallCheckBox", make<CSelectallCheckBoxUI>},
    {L"MyShareElement", make<CMyShareElementUI>},
    {L"FileVersionListContainerElement", make<FileVersionListContainerElement>},
    {L"TeamspaceListFileContainerElement", make<TeamspaceListFileElement>},
    {L"TeamspaceMemberElement", make<TeamspaceMemberElement>},
    {L"UserListContainerElement", make<UserListContainerElement>},
    {L"TeamSpaceFilesTileLayoutListContainerElement", make<TeamspaceTileFileElement>},
    {L"TeamspaceTopListElement", make<TeamspaceTopListElement>},
    {L"TeamSpaceManageListContainerElement", make<TeamSpaceManageListContainerElement>},
    {L"TeamSpaceManageTileLayoutListContainerElement", make<TeamSpaceManageTileLayoutListContainerElement>},
    {L"TeamSpaceManageListUserContainerElement", make<TeamSpaceManageListUserContainerElement>},
    {L"MsgFrameListContainerElement", make<MsgFrameListContainerElement>},
    {L"CustomCombo", make<CCustomComboUI>},
    {L"ScaleButton", make<CScaleButtonUI>},
    {L"LeftOption", make<CLeftOptionUI>},
    {L"ScaleImgButton", make<CScaleImgButtonUI>},
    {L"MouseButton", make<CMouseButtonUI>},
    {L"UserPhoto", make<CUserPhotoUI>},
    {L"ScaleIconButton", make<CScaleIconButtonUI>},
    {L"RoundGif", make<CRoundGifUI>},
    {L"GroupButton", make<CGroupButtonUI>},
    {L"UserListControl", make<CUserListControlUI>},
    {L"BackupTreeNode", make<BackupTreeNode>},
    {L"FavorTreeNode", make<FavorTreeNode>},
    {L"TransErrorListContainerElement", make<TransErrorListContainerElement>},
    {L"FullBackUpErrorListContainerElement", make<FullBackUpErrorListContainerElement>},
    {L"EditSelf", make<CEditSelfUI>},
    {L"TextEx", make<CTextExUI>},
    {L"TrashListContainerElement", make<TrashListContainerElement>},
    {L"DropArea", make<CDropAreaUI>},
};

}  // namespace

DialogBuilderCallbackImpl* DialogBuilderCallbackImpl::getInstance() {
    // Made once, under the guard of a function's static; never replaced.
    static DialogBuilderCallbackImpl* const instance = new DialogBuilderCallbackImpl();
    // The object is on the heap and has no owner, so no destructor runs at exit and a control
    // destroyed late can still hold the pointer.
    return instance;
}

CControlUI* DialogBuilderCallbackImpl::CreateControl(LPCTSTR pstrClass) {
    // wcscmp needs two valid strings, so a null name is turned away first.
    if (pstrClass == nullptr) return nullptr;
    for (const Entry& entry : kEntries) {
        // The first match ends the search, so a name listed twice would only reach its upper row.
        // "CustomList" gives a CCustomListUI, while "customlist" runs through the table and gives
        // null.
        if (std::wcscmp(entry.name, pstrClass) == 0) return entry.create(this);
    }
    return nullptr;
}

bool DialogBuilderCallbackImpl::acceptsControl(LPVOID) { return true; }

}  // namespace Vessa
