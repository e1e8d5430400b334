/*
 * Adds an upload item, and for some folders a backup item, to the shell's context menu and carries
 * out the one chosen. The shell makes the object through create, hands it the selection in
 * Initialize, lets QueryContextMenu insert the items and calls InvokeCommand with the chosen
 * offset. The paths in selection_ and the two offsets link these steps, so they must run in that
 * order. The object can be aggregated: inner_ holds the real reference count, while the public
 * IUnknown methods go to outer_. Menu bitmaps are made by WhiteToTransparent and live as long as
 * the object.
 */
#include "filemenu/CContextMenuExt.h"

#include <memory>

#include "common/foundation/CLogAssist.h"
#include "filemenu/Upload.h"
#include "filemenu/shared/LogScope.h"
#include "filemenu/shared/PluginUtility.h"
#include "filemenu/shared/SyncServiceClientWrapper.h"
#include "platform/dui/DragDrop.h"
#include "platform/messages/Messages.h"
#include "platform/messages/Window.h"
#include "zivra/ui_kit/LanguageHelper.h"

namespace {

const char kModule[] = "ContextMenuExt";
constexpr int kEvent = 500;
constexpr int kError = 300;

// One log line in a scope of its own: reasons not to act at EVENT with 0, failures at ERROR with -1.
void logReason(const char* function, int line, const char* text) {
    plugin::LogScope scope(true);
    CLogAssist::WriteLog(function, line, kModule, kEvent, 0, "%s", text);
}
void logFailure(const char* function, int line, const char* text) {
    plugin::LogScope scope(true);
    CLogAssist::WriteLog(function, line, kModule, kError, -1, "%s", text);
}

const char kInitialize[] = "CContextMenuExt::Initialize";
const char kQuery[] = "CContextMenuExt::QueryContextMenu";
const char kInvoke[] = "CContextMenuExt::InvokeCommand";
const char kWhiteToTransparent[] = "WhiteToTransparent";

}  // namespace

// ---------------------------------------------------------------------------------------------
// Making, references and interfaces
// ---------------------------------------------------------------------------------------------

HRESULT CContextMenuExt::create(IUnknown* outer, REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    // Under aggregation the outer object must receive the inner IUnknown, the one that does not
    // delegate back to it, so a request for another interface is refused.
    if (outer != nullptr && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    auto* object = new CContextMenuExt(outer);
    // Holds the object during the query. On success the caller has its own reference and the
    // Release below drops this one; on failure that Release is the last and deletes the object.
    object->inner_.AddRef();
    const HRESULT hr = object->inner_.QueryInterface(riid, ppv);
    object->inner_.Release();
    return hr;
}

// Without an outer object outer_ points at inner_, so the delegating methods end at the object's
// own count. A bitmap that fails to load here is tried again in insertItem.
CContextMenuExt::CContextMenuExt(IUnknown* outer) : inner_(*this), outer_(outer != nullptr ? outer : &inner_) {
    uploadBitmap_ = loadBitmap(kUploadBitmapResource);
    backupBitmap_ = loadBitmap(kBackupBitmapResource);
}

CContextMenuExt::~CContextMenuExt() {
    if (uploadBitmap_ != nullptr) DeleteObject(uploadBitmap_);
    if (backupBitmap_ != nullptr) DeleteObject(backupBitmap_);
    // SetMenuItemBitmaps does not hand a bitmap over to the menu, so they are kept until here and
    // deleted by this object.
    for (HBITMAP bitmap : menuBitmaps_) DeleteObject(bitmap);
}

HRESULT CContextMenuExt::InnerUnknown::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown) {
        *ppv = static_cast<IUnknown*>(this);
    } else if (riid == IID_IShellExtInit) {
        *ppv = static_cast<IShellExtInit*>(&owner_);
    } else if (riid == IID_IContextMenu) {
        *ppv = static_cast<IContextMenu*>(&owner_);
    } else if (riid == IID_IContextMenuExt || riid == IID_IDispatch) {
        *ppv = static_cast<IContextMenuExt*>(&owner_);
    } else {
        return E_NOINTERFACE;
    }
    // Counts through the pointer being returned: for IUnknown that is the object's own count, for
    // the other interfaces it is outer_'s, so an aggregate is kept alive as a whole.
    static_cast<IUnknown*>(*ppv)->AddRef();
    return S_OK;
}

ULONG CContextMenuExt::InnerUnknown::AddRef() { return ++owner_.refs_; }

ULONG CContextMenuExt::InnerUnknown::Release() {
    // The count is kept in a local because the delete destroys this inner object along with its
    // owner.
    const ULONG left = --owner_.refs_;
    if (left == 0) delete &owner_;
    return left;
}

HRESULT CContextMenuExt::QueryInterface(REFIID riid, void** ppv) { return outer_->QueryInterface(riid, ppv); }
ULONG CContextMenuExt::AddRef() { return outer_->AddRef(); }
ULONG CContextMenuExt::Release() { return outer_->Release(); }

HRESULT CContextMenuExt::GetTypeInfoCount(UINT* pctinfo) {
    if (pctinfo == nullptr) return E_POINTER;
    *pctinfo = 0;
    return S_OK;
}
HRESULT CContextMenuExt::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
    if (ppTInfo != nullptr) *ppTInfo = nullptr;
    return DISP_E_BADINDEX;
}
HRESULT CContextMenuExt::GetIDsOfNames(REFIID, LPOLESTR*, UINT cNames, LCID, DISPID* rgDispId) {
    // Every requested name is marked unknown, so a caller that reads the ids despite the error
    // finds no stray values.
    for (UINT i = 0; rgDispId != nullptr && i < cNames; ++i) rgDispId[i] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
}
HRESULT CContextMenuExt::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
    return DISP_E_MEMBERNOTFOUND;
}

// ---------------------------------------------------------------------------------------------
// The selection
// ---------------------------------------------------------------------------------------------

HRESULT CContextMenuExt::Initialize(PCIDLIST_ABSOLUTE pidlFolder, IDataObject* pdtobj, HKEY) {
    // The shell passes a folder here for a click on a folder's background, where no selected file
    // exists to act on.
    if (pidlFolder != nullptr) {
        logFailure(kInitialize, __LINE__, "The pidlFolder is not NULL.");
        return E_INVALIDARG;
    }
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    // After a successful GetData the medium belongs to this method, so each later way out unlocks
    // it if locked and releases it.
    if (pdtobj == nullptr || FAILED(pdtobj->GetData(&format, &medium))) {
        logFailure(kInitialize, __LINE__, "Get data object failed.");
        return E_INVALIDARG;
    }
    HDROP drop = static_cast<HDROP>(GlobalLock(medium.hGlobal));
    if (drop == nullptr) {
        ReleaseStgMedium(&medium);
        logFailure(kInitialize, __LINE__, "Get global lock failed.");
        return E_INVALIDARG;
    }
    // The index 0xFFFFFFFF asks for the number of paths instead of a path.
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    if (count == 0) {
        GlobalUnlock(medium.hGlobal);
        ReleaseStgMedium(&medium);
        logFailure(kInitialize, __LINE__, "The file number is zero.");
        return E_INVALIDARG;
    }
    for (UINT i = 0; i < count; ++i) {
        // Each path read whole by its own length: a fixed buffer would cut a long path into another
        // one, which the verbs would then upload or back up.
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        if (length == 0) continue;
        std::wstring path(static_cast<size_t>(length) + 1, L'\0');
        const UINT copied = DragQueryFileW(drop, i, &path[0], length + 1);
        if (copied == 0) continue;
        path.resize(copied);
        selection_.push_back(path);
    }
    selectionCount_ = selection_.size();
    GlobalUnlock(medium.hGlobal);
    ReleaseStgMedium(&medium);
    // Paths that could not be read were skipped, so the selection may be empty even though the
    // count was not.
    return selection_.empty() ? E_INVALIDARG : S_OK;
}

// ---------------------------------------------------------------------------------------------
// The menu
// ---------------------------------------------------------------------------------------------

HBITMAP CContextMenuExt::loadBitmap(UINT resource) {
    // Size 0, 0 without LR_DEFAULTSIZE keeps the resource's own size. The caller owns the handle,
    // which is null on failure.
    return static_cast<HBITMAP>(LoadImageW(zplat::thisModule().module(), MAKEINTRESOURCEW(resource), IMAGE_BITMAP,
                                           0, 0, LR_CREATEDIBSECTION));
}

// Takes source by reference because WhiteToTransparent deletes the bitmap: the member has to be
// cleared, or the destructor would delete it a second time.
void CContextMenuExt::insertItem(HMENU menu, UINT position, UINT command, const std::wstring& text,
                                 HBITMAP& source, UINT resource, const char* insertFailed,
                                 const char* bitmapFailed, const char* loadFailed) {
    if (!InsertMenuW(menu, position, MF_BYPOSITION, command, text.c_str())) logFailure(kQuery, __LINE__, insertFailed);
    // A menu shown a second time from this object gets its bitmap again: the first one took it.
    if (source == nullptr) source = loadBitmap(resource);
    if (source == nullptr) {
        logFailure(kQuery, __LINE__, loadFailed);
        return;
    }
    HBITMAP shown = WhiteToTransparent(source);
    source = nullptr;  // the function took it
    // Stored before it is attached, so the destructor frees it even when SetMenuItemBitmaps fails.
    if (shown != nullptr) menuBitmaps_.push_back(shown);
    if (shown == nullptr || !SetMenuItemBitmaps(menu, position, MF_BYPOSITION, shown, nullptr))
        logFailure(kQuery, __LINE__, bitmapFailed);
}

// The code part of the result tells the shell how many command ids were used, counted from
// idCmdFirst. With idCmdFirst 100, upload gets 100 and backup 101, the code is 2 and the next
// handler may start at 102. Code 0 means nothing was added.
HRESULT CContextMenuExt::QueryContextMenu(HMENU hmenu, UINT indexMenu, UINT idCmdFirst, UINT, UINT uFlags) {
    const HRESULT none = MAKE_HRESULT(SEVERITY_SUCCESS, FACILITY_NULL, 0);
    if ((uFlags & CMF_VERBSONLY) != 0) return none;
    if (!plugin::isMainProgramRunning()) return none;
    if ((uFlags & CMF_DEFAULTONLY) != 0) {
        logReason(kQuery, __LINE__, "The uFlags is CMF_DEFAULTONLY");
        return none;
    }
    if (selection_.empty()) {
        logReason(kQuery, __LINE__, "The file size is zero.");
        return none;
    }
    const std::wstring& path = selection_.front();
    // Matches UNC paths such as \\server\share. A network share mapped to a drive letter passes
    // this test.
    if (path.compare(0, 2, L"\\\\") == 0) {
        logReason(kQuery, __LINE__, "The file is network file.");
        return none;
    }
    if (plugin::isInSyncRoot(path)) {
        logReason(kQuery, __LINE__, "The file is sync file or dir.");
        return none;
    }
    // Items are offered for a single path only, which is why InvokeCommand works with the front of
    // the selection alone.
    if (selection_.size() > 1) return none;

    // Both items' texts from one question to the client.
    const plugin::MenuTexts texts;
    insertItem(hmenu, indexMenu, idCmdFirst, texts.get(L"uploadtovessa"), uploadBitmap_,
               kUploadBitmapResource, "Insert  upload menu failed.",
               "Set Menu Item Bitmaps failed,add upload menu failed.", "Load upload image is failed.");
    uploadOffset_ = 0;
    UINT used = 1;

    SyncServiceClientWrapper* service = SyncServiceClientWrapper::getInstance();
    // Evaluated from left to right, so the service is asked about a backup of this path only when
    // the user is an administrator and the path is a directory.
    if (service->isAdministratorUser() && plugin::isDirectory(path) &&
        service->needAddFullBackup(plugin::unicodeToUtf8(path))) {
        insertItem(hmenu, indexMenu + 1, idCmdFirst + 1, texts.get(L"createbackup"), backupBitmap_,
                   kBackupBitmapResource, "Insert  backup menu failed.",
                   "Set Menu Item Bitmaps failed,add backup menu failed.", "Load backup image is failed.");
        // Offsets are relative to idCmdFirst, because that is the form in which InvokeCommand gets
        // the choice back.
        backupOffset_ = 1;
        used = 2;
    }
    return MAKE_HRESULT(SEVERITY_SUCCESS, FACILITY_NULL, used);
}

HRESULT CContextMenuExt::InvokeCommand(LPCMINVOKECOMMANDINFO pici) {
    if (pici == nullptr) return E_INVALIDARG;
    // A verb given as text: anything above the low word of the pointer is set (every bit counts,
    // so a text at a high address is never taken for an offset).
    if ((reinterpret_cast<uintptr_t>(pici->lpVerb) >> 16) != 0) {
        logFailure(kInvoke, __LINE__, "The pCmdInfo  HIWORD not equal zero.");
        return E_INVALIDARG;
    }
    if (selection_.empty()) return E_INVALIDARG;
    const std::wstring path = selection_.front();
    // The shell has already taken off idCmdFirst: with 100 as the first id, item 101 arrives as 1
    // and is compared with backupOffset_.
    const int offset = LOWORD(reinterpret_cast<uintptr_t>(pici->lpVerb));
    if (offset == uploadOffset_) {
        const Vessa::LanguageHelper language(0);
        // FindWindowW below needs class and title to match, so this text must equal the chooser's
        // caption. SendMessageW returns only after the old window has handled WM_CLOSE, before the
        // new one is shown.
        const std::wstring title = language.getCommonText(L"comment_selectcloud");
        // A chooser an earlier invocation left open goes first: the chooser is one per process and
        // a second one would take over its path.
        if (HWND open = FindWindowW(kUploadFrameClass, title.c_str())) SendMessageW(open, WM_CLOSE, 0, 0);
        Upload::getInstance()->show(path);
        return S_OK;
    }
    if (offset == backupOffset_) {
        SyncServiceClientWrapper* service = SyncServiceClientWrapper::getInstance();
        const int added = service->addFullBackup(plugin::unicodeToUtf8(path));
        // A result of 0 sends message 1001, any other 1002. The shell gets the outcome of sending,
        // not that of addFullBackup.
        return service->sendMessage(added == 0 ? 1001 : 1002, "", "", "", "", "");
    }
    return E_INVALIDARG;
}

HRESULT CContextMenuExt::GetCommandString(UINT_PTR idCmd, UINT uType, UINT*, char*, UINT) {
    // Help text and the Unicode verb and validation are answered without a text; the verb itself
    // is never told.
    if ((idCmd == 0 || idCmd == 1) && (uType & (GCS_HELPTEXTA | GCS_UNICODE)) != 0) return S_OK;
    // GCS_VERBA is 0 and GCS_VALIDATEA is 2, so neither has one of the tested bits 1 and 4 and
    // both end here, as does an idCmd above 1.
    return E_INVALIDARG;
}

// ---------------------------------------------------------------------------------------------
// The bitmaps of the menu
// ---------------------------------------------------------------------------------------------

HBITMAP WhiteToTransparent(HBITMAP source) {
    // Takes over source and deletes it on every path, so the caller must not use it again. The
    // result has no real transparency: white pixels are replaced by the button face colour in
    // force at the time of the call. The caller owns the returned bitmap; null means failure.
    BITMAP info{};
    GetObjectW(source, sizeof info, &info);
    HWND desktop = GetDesktopWindow();
    if (desktop == nullptr) {
        DeleteObject(source);
        logFailure(kWhiteToTransparent, __LINE__, "Get desktop windows failed.");
        return nullptr;
    }
    HDC screen = GetDC(desktop);
    if (screen == nullptr) {
        DeleteObject(source);
        logFailure(kWhiteToTransparent, __LINE__, "Get desktop DC failed.");
        return nullptr;
    }
    HDC target = CreateCompatibleDC(screen);
    HDC from = CreateCompatibleDC(screen);
    // One of the two may have been made, so each is checked before it is deleted.
    if (target == nullptr || from == nullptr) {
        if (target != nullptr) DeleteDC(target);
        if (from != nullptr) DeleteDC(from);
        ReleaseDC(desktop, screen);
        DeleteObject(source);
        logFailure(kWhiteToTransparent, __LINE__, "Create  Compatible DC failed.");
        return nullptr;
    }
    // Made from the screen DC, not from target: a new memory DC holds a monochrome bitmap, and one
    // compatible with it would lose the colours.
    HBITMAP result = CreateCompatibleBitmap(screen, info.bmWidth, info.bmHeight);
    if (result == nullptr) {
        DeleteDC(target);
        DeleteDC(from);
        ReleaseDC(desktop, screen);
        DeleteObject(source);
        logFailure(kWhiteToTransparent, __LINE__, "Create  Compatible Bitmap failed.");
        return nullptr;
    }
    HGDIOBJ oldTarget = SelectObject(target, result);
    HGDIOBJ oldFrom = SelectObject(from, source);
    SetBkColor(target, GetSysColor(COLOR_BTNFACE));
    const RECT all{0, 0, info.bmWidth, info.bmHeight};
    // With ETO_OPAQUE and no text this just fills the rectangle with the background colour,
    // without needing a brush.
    ExtTextOutW(target, 0, 0, ETO_OPAQUE, &all, nullptr, 0, nullptr);
    // Only exact white is left out; a pixel of 254, 255, 255 is copied, so softened edges keep
    // their light tint.
    TransparentBlt(target, 0, 0, info.bmWidth, info.bmHeight, from, 0, 0, info.bmWidth, info.bmHeight,
                   RGB(255, 255, 255));
    // Both bitmaps must leave their DCs first: a bitmap still selected cannot be deleted, and
    // result has to be free for use in the menu.
    SelectObject(target, oldTarget);
    SelectObject(from, oldFrom);
    DeleteObject(source);
    DeleteDC(target);
    DeleteDC(from);
    ReleaseDC(desktop, screen);
    return result;
}
