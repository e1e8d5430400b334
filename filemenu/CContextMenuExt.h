#pragma once
// The file manager's menu handler of files and folders: for one selected local item it offers the
// upload verb (the cloud folder chooser, then an upload through the running client) and, for a
// folder an administrator may back up, the backup verb (the folder added to the full backup).
// It keeps no sign-in of its own: everything comes from the running client over its IPC service,
// and while the client is not running (or not online) the menu gets nothing.
//
// Objects are apartment-threaded and hold one lock on the module while they live. The object
// aggregates: made with an outer object, its interfaces delegate to that object and the outer one
// gets the inner IUnknown.
#include <atomic>
#include <string>
#include <vector>

#include "platform/com/ComModule.h"
#include "platform/com/OleAuto.h"
#include "platform/com/PlugInterfaces.h"
#include "platform/dui/Bitmap.h"
#include "platform/dui/MenuHandle.h"

// {DA4E3E4E-A9FB-460B-853C-BC48062E966A}: the class's dual interface; it has no members of its own.
struct IContextMenuExt : IDispatch {};
constexpr IID IID_IContextMenuExt = {0xDA4E3E4E, 0xA9FB, 0x460B, {0x85, 0x3C, 0xBC, 0x48, 0x06, 0x2E, 0x96, 0x6A}};
// {C0113280-1CDF-11EC-8EB4-00D861F4FDA5}
constexpr CLSID CLSID_ContextMenuExt = {
    0xC0113280, 0x1CDF, 0x11EC, {0x8E, 0xB4, 0x00, 0xD8, 0x61, 0xF4, 0xFD, 0xA5}};

// Bitmap resources of the menu items (16 x 16, 24 bits, white is transparent).
constexpr UINT kBackupBitmapResource = 207;
constexpr UINT kUploadBitmapResource = 208;

class CContextMenuExt : public IShellExtInit, public IContextMenu, public IContextMenuExt {
public:
    // The class factory's creator: an object for riid (outer non-null: aggregated, riid must be
    // IID_IUnknown, and the inner unknown comes back).
    static HRESULT create(IUnknown* outer, REFIID riid, void** ppv);

    // ---- IUnknown (delegating to the outer object when aggregated) ----
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // ---- IShellExtInit ----
    HRESULT Initialize(PCIDLIST_ABSOLUTE pidlFolder, IDataObject* pdtobj, HKEY hkeyProgID) override;

    // ---- IContextMenu ----
    HRESULT QueryContextMenu(HMENU hmenu, UINT indexMenu, UINT idCmdFirst, UINT idCmdLast, UINT uFlags) override;
    HRESULT InvokeCommand(LPCMINVOKECOMMANDINFO pici) override;
    HRESULT GetCommandString(UINT_PTR idCmd, UINT uType, UINT* pReserved, char* pszName, UINT cchMax) override;

    // ---- IDispatch of IContextMenuExt (no members) ----
    HRESULT GetTypeInfoCount(UINT* pctinfo) override;
    HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) override;
    HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                   VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

    // ---- what tests read ----
    const std::vector<std::wstring>& selection() const { return selection_; }
    int uploadOffset() const { return uploadOffset_; }
    int backupOffset() const { return backupOffset_; }

private:
    // The non-delegating unknown: the object's own reference count and interface table.
    class InnerUnknown : public IUnknown {
    public:
        explicit InnerUnknown(CContextMenuExt& owner) : owner_(owner) {}
        HRESULT QueryInterface(REFIID riid, void** ppv) override;
        ULONG AddRef() override;
        ULONG Release() override;
        virtual ~InnerUnknown() = default;

    private:
        CContextMenuExt& owner_;
    };

    explicit CContextMenuExt(IUnknown* outer);
    virtual ~CContextMenuExt();

    // One menu item at the position with its bitmap (loaded again when an earlier menu took it);
    // the failures are logged with the texts given.
    void insertItem(HMENU menu, UINT position, UINT command, const std::wstring& text, HBITMAP& source,
                    UINT resource, const char* insertFailed, const char* bitmapFailed, const char* loadFailed);
    static HBITMAP loadBitmap(UINT resource);

    zplat::ModuleLock lock_;
    InnerUnknown inner_;
    IUnknown* outer_;
    std::atomic<ULONG> refs_{0};

    std::vector<std::wstring> selection_;
    uint64_t selectionCount_ = 0;
    HBITMAP uploadBitmap_ = nullptr;
    HBITMAP backupBitmap_ = nullptr;
    // The white-transparent bitmaps handed to menus: a menu does not own its bitmaps, so they go
    // with this object.
    std::vector<HBITMAP> menuBitmaps_;
    int uploadOffset_ = -1;
    int backupOffset_ = -1;
};

// The bitmap drawn over the button face with its white left out, as a menu shows it. The source
// belongs to this function (it is deleted in every case); null when a step fails (logged).
HBITMAP WhiteToTransparent(HBITMAP source);
