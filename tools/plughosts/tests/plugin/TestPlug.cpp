// The hosts' tests' own plug-in (TestPlug.dll), made the way the product's plug-ins are: a module
// object on the platform's module base with the five exports, registration scripts, a type
// library and images among its resources, and two classes:
//   - a menu handler of files and folders: "Upload" (and "Back up" for a folder), each with its
//     bitmap made white-transparent over the button face; invoking one writes a line to the log;
//   - an add-in of the three office programs and the mail program: connects to the application
//     (failing with -1 when its event sink cannot be advised, E_NOTIMPL for any other program),
//     gives its ribbon XML, answers the ribbon's callbacks by name, and in the mail program wraps
//     each new mail: a key in a user property, sinks on the item and the inspector, Send cancelled
//     while the body holds no links paragraph (the button writes one), and its own child window
//     put into the form region's "ProgressContainer".
// What it does goes to the file TESTPLUG_LOG names, one line per event, so tests can read it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/com/ComModule.h"
#include "platform/com/PlugInterfaces.h"
#include "platform/com/TypeLibrary.h"
#include "platform/dui/Bitmap.h"
#include "platform/dui/DragDrop.h"
#include "platform/dui/MenuHandle.h"
#include "platform/dui/OlePicture.h"
#include "platform/fs/FileSystem.h"
#include "platform/messages/Window.h"
#include "platform/registry/Registry.h"
#include "platform/text/Text.h"
#include "platform/win/LastError.h"

#define TESTPLUG_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// {5E1F0C9A-7B2D-4C61-9E3A-2F8D6B1C4A70}
constexpr GUID kAppId = {0x5E1F0C9A, 0x7B2D, 0x4C61, {0x9E, 0x3A, 0x2F, 0x8D, 0x6B, 0x1C, 0x4A, 0x70}};
// {7A3E9C21-4B5D-4E8F-A1C3-6D2B8F0E4A95}
constexpr CLSID kMenuClass = {0x7A3E9C21, 0x4B5D, 0x4E8F, {0xA1, 0xC3, 0x6D, 0x2B, 0x8F, 0x0E, 0x4A, 0x95}};
// {3C8B1E47-D92A-4F05-B6E1-8A4C7D3F2B19}
constexpr CLSID kAddInClass = {0x3C8B1E47, 0xD92A, 0x4F05, {0xB6, 0xE1, 0x8A, 0x4C, 0x7D, 0x3F, 0x2B, 0x19}};
// {E6F2A8D4-1B3C-4D5E-9F70-A2B4C6D8E0F1}
constexpr IID kRibbonCallback = {
    0xE6F2A8D4, 0x1B3C, 0x4D5E, {0x9F, 0x70, 0xA2, 0xB4, 0xC6, 0xD8, 0xE0, 0xF1}};

const wchar_t kKeyProperty[] = L"TestPlugKey";
const wchar_t kLinksHeading[] = L"Zivra test links:";
const wchar_t kPanelClass[] = L"TestPlugPanel";
const wchar_t kSettingsKey[] = L"Software\\ZivraTestPlug";

void note(const std::string& line) {
    const char* path = std::getenv("TESTPLUG_LOG");
    if (path == nullptr || *path == '\0') return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

void note(const std::string& what, const std::wstring& detail) {
    note(what + " " + zplat::wideToUtf8(detail));
}

class TestPlugModule : public zplat::ComModule {
public:
    TestPlugModule();
};

// A number the tests set to change the plug-in's answers: HKCU\Software\ZivraTestPlug\<name>.
DWORD setting(const wchar_t* name, DWORD fallback) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return fallback;
    DWORD value = fallback, size = sizeof value, type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD) {
        value = fallback;
    }
    RegCloseKey(key);
    return value;
}

// The reference count every object here keeps, and the module lock it holds while it lives.
class Counted {
public:
    virtual ~Counted() = default;
    ULONG addRef() { return ++refs_; }
    ULONG release() {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

private:
    std::atomic<ULONG> refs_{1};
    zplat::ModuleLock lock_;
};

// ---------------------------------------------------------------------------------------------
// The menu handler
// ---------------------------------------------------------------------------------------------

// The bitmap on a button-face background with its white left out, as a menu shows it; the source
// is deleted. Null (source deleted too) when any step fails.
HBITMAP whiteToTransparent(HBITMAP source) {
    if (source == nullptr) return nullptr;
    BITMAP info{};
    HBITMAP result = nullptr;
    HWND desktop = GetDesktopWindow();
    HDC screen = GetObjectW(source, sizeof info, &info) != 0 ? GetDC(desktop) : nullptr;
    HDC target = screen != nullptr ? CreateCompatibleDC(screen) : nullptr;
    HDC from = target != nullptr ? CreateCompatibleDC(screen) : nullptr;
    if (from != nullptr) result = CreateCompatibleBitmap(screen, info.bmWidth, info.bmHeight);
    if (result != nullptr) {
        HGDIOBJ oldTarget = SelectObject(target, result);
        HGDIOBJ oldFrom = SelectObject(from, source);
        SetBkColor(target, GetSysColor(COLOR_BTNFACE));
        const RECT all{0, 0, info.bmWidth, info.bmHeight};
        ExtTextOutW(target, 0, 0, ETO_OPAQUE, &all, nullptr, 0, nullptr);
        TransparentBlt(target, 0, 0, info.bmWidth, info.bmHeight, from, 0, 0, info.bmWidth, info.bmHeight,
                       RGB(255, 255, 255));
        SelectObject(target, oldTarget);
        SelectObject(from, oldFrom);
    }
    DeleteObject(source);
    if (from != nullptr) DeleteDC(from);
    if (target != nullptr) DeleteDC(target);
    if (screen != nullptr) ReleaseDC(desktop, screen);
    return result;
}

class MenuHandler : public IShellExtInit, public IContextMenu, public Counted {
public:
    ~MenuHandler() override {
        for (HBITMAP b : bitmaps_) DeleteObject(b);
    }
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IShellExtInit) {
            *ppv = static_cast<IShellExtInit*>(this);
        } else if (riid == IID_IContextMenu) {
            *ppv = static_cast<IContextMenu*>(this);
        } else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        addRef();
        return S_OK;
    }
    ULONG AddRef() override { return addRef(); }
    ULONG Release() override { return release(); }

    HRESULT Initialize(PCIDLIST_ABSOLUTE folder, IDataObject* data, HKEY) override {
        if (folder != nullptr || data == nullptr) return E_INVALIDARG;
        FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium{};
        if (FAILED(data->GetData(&format, &medium))) return E_INVALIDARG;
        HDROP drop = static_cast<HDROP>(GlobalLock(medium.hGlobal));
        if (drop == nullptr) {
            ReleaseStgMedium(&medium);
            return E_INVALIDARG;
        }
        const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
            wchar_t path[260] = {};
            if (DragQueryFileW(drop, i, path, 260) > 0) selection_.push_back(path);
        }
        GlobalUnlock(medium.hGlobal);
        ReleaseStgMedium(&medium);
        return selection_.empty() ? E_INVALIDARG : S_OK;
    }

    HRESULT QueryContextMenu(HMENU menu, UINT index, UINT first, UINT, UINT flags) override {
        if ((flags & (CMF_DEFAULTONLY | CMF_VERBSONLY)) != 0 || selection_.size() != 1)
            return MAKE_HRESULT(0, 0, 0);
        const DWORD attributes = GetFileAttributesW(selection_[0].c_str());
        const bool folder =
            attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const bool chinese = setting(L"Language", 1033) == 2052;
        add(menu, index, first, chinese ? L"上传到云" : L"Upload to cloud", 208);
        UINT used = 1;
        if (folder) {
            add(menu, index + 1, first + 1, chinese ? L"备份文件夹" : L"Back up", 207);
            used = 2;
        }
        folder_ = folder;
        return MAKE_HRESULT(0, 0, used);
    }

    HRESULT InvokeCommand(LPCMINVOKECOMMANDINFO info) override {
        if (info == nullptr) return E_INVALIDARG;
        UINT offset = 0;
        if (HIWORD(info->lpVerb) != 0) {
            // A verb as text: the upload item's.
            if (std::string(info->lpVerb) != "upload") return E_INVALIDARG;
            offset = 0;
        } else {
            offset = LOWORD(info->lpVerb);
        }
        if (selection_.empty()) return E_INVALIDARG;
        if (offset == 0) {
            note("upload", selection_[0]);
            return S_OK;
        }
        if (offset == 1 && folder_) {
            note("backup", selection_[0]);
            return S_OK;
        }
        return E_INVALIDARG;
    }

    HRESULT GetCommandString(UINT_PTR command, UINT type, UINT*, char* name, UINT size) override {
        if (command > 1 || name == nullptr || size == 0) return E_INVALIDARG;
        const char* verb = command == 0 ? "upload" : "backup";
        if ((type & GCS_UNICODE) != 0) {
            auto* wide = reinterpret_cast<wchar_t*>(name);
            size_t i = 0;
            for (; verb[i] != '\0' && i + 1 < size; ++i) wide[i] = static_cast<wchar_t>(verb[i]);
            wide[i] = L'\0';
        } else {
            std::snprintf(name, size, "%s", verb);
        }
        return S_OK;
    }

private:
    void add(HMENU menu, UINT position, UINT id, const wchar_t* text, UINT bitmapId) {
        if (!InsertMenuW(menu, position, MF_BYPOSITION | MF_STRING, id, text)) {
            note("insert failed");
            return;
        }
        HBITMAP source =
            static_cast<HBITMAP>(LoadImageW(zplat::thisModule().module(), MAKEINTRESOURCEW(bitmapId),
                                            IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
        HBITMAP shown = whiteToTransparent(source);
        if (shown == nullptr) {
            note("bitmap failed");
            return;
        }
        bitmaps_.push_back(shown);  // a menu does not own its bitmaps: they go with the handler
        SetMenuItemBitmaps(menu, position, MF_BYPOSITION, shown, nullptr);
    }

    std::vector<std::wstring> selection_;
    std::vector<HBITMAP> bitmaps_;
    bool folder_ = false;
};

// ---------------------------------------------------------------------------------------------
// The add-in
// ---------------------------------------------------------------------------------------------

struct IRibbonCallback : IDispatch {
    virtual HRESULT OnButtonClicked(IDispatch* control) = 0;
    virtual HRESULT OnLoadImage(IDispatch* control, IDispatch** image) = 0;
    virtual HRESULT OnGetLabel(IDispatch* control, BSTR* text) = 0;
    virtual HRESULT OnGetEnabled(IDispatch* control, VARIANT_BOOL* enabled) = 0;
    virtual HRESULT OnGetDescription(IDispatch* control, BSTR* text) = 0;
    virtual HRESULT OnGetKeyTip(IDispatch* control, BSTR* text) = 0;
};

// An event sink: calls back with the DISPID and the arguments (last first) of each event.
class Sink : public IDispatch, public Counted {
public:
    using Handler = std::function<void(DISPID, DISPPARAMS*)>;
    Sink(const IID& events, Handler handler) : events_(events), handler_(std::move(handler)) {}

    // Advises on the source's point for the sink's events; false when that fails.
    bool advise(IUnknown* source) {
        IConnectionPointContainer* container = nullptr;
        if (FAILED(source->QueryInterface(IID_IConnectionPointContainer,
                                          reinterpret_cast<void**>(&container)))) {
            return false;
        }
        const HRESULT found = container->FindConnectionPoint(events_, &point_);
        container->Release();
        if (FAILED(found)) return false;
        if (FAILED(point_->Advise(static_cast<IDispatch*>(this), &cookie_))) {
            point_->Release();
            point_ = nullptr;
            return false;
        }
        return true;
    }
    void unadvise() {
        if (point_ == nullptr) return;
        point_->Unadvise(cookie_);
        point_->Release();
        point_ = nullptr;
    }
    bool advised() const { return point_ != nullptr; }

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == events_) {
            *ppv = static_cast<IDispatch*>(this);
            addRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return addRef(); }
    ULONG Release() override { return release(); }
    HRESULT GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return DISP_E_BADINDEX; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                   UINT*) override {
        addRef();  // the handler may unadvise this sink
        if (handler_) handler_(member, params);
        release();
        return S_OK;
    }

private:
    IID events_;
    Handler handler_;
    IConnectionPoint* point_ = nullptr;
    DWORD cookie_ = 0;
};

enum class Program { None, Word, Excel, PowerPoint, Outlook };

template <class T>
T* queryAs(IUnknown* object, const IID& iid) {
    T* result = nullptr;
    if (object == nullptr || FAILED(object->QueryInterface(iid, reinterpret_cast<void**>(&result))))
        return nullptr;
    return result;
}

std::wstring controlId(IDispatch* control) {
    auto* ribbon = queryAs<IRibbonControl>(control, IID_IRibbonControl);
    if (ribbon == nullptr) return std::wstring();
    zplat::Bstr id;
    ribbon->get_Id(id.out());
    ribbon->Release();
    return id.str();
}

std::wstring mailKey(Outlook::_MailItem* item) {
    Outlook::UserProperties* properties = nullptr;
    if (FAILED(item->get_UserProperties(&properties))) return std::wstring();
    Outlook::UserProperty* property = nullptr;
    zplat::Variant custom;
    custom->vt = VT_BOOL;
    custom->boolVal = VARIANT_TRUE;
    properties->Find(zplat::Bstr(kKeyProperty).get(), *custom.get(), &property);
    properties->Release();
    if (property == nullptr) return std::wstring();
    zplat::Variant value;
    property->get_Value(value.out());
    property->Release();
    return value->vt == VT_BSTR ? zplat::bstrText(value->bstrVal) : std::wstring();
}

// One open mail the add-in looks after.
struct MailWrap {
    std::wstring key;
    Outlook::_Inspector* inspector = nullptr;
    Outlook::_MailItem* item = nullptr;
    Sink* itemSink = nullptr;
    Sink* inspectorSink = nullptr;
    Sink* regionSink = nullptr;
    HWND panel = nullptr;
};

class AddIn : public _IDTExtensibility2,
              public IRibbonExtensibility,
              public Outlook::_FormRegionStartup,
              public IRibbonCallback,
              public Counted {
public:
    AddIn() { zplat::loadModuleTypeLibrary(zplat::thisModule().module(), 1, &library_); }
    ~AddIn() override { disconnect(); }

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID__IDTExtensibility2) {
            *ppv = static_cast<_IDTExtensibility2*>(this);
        } else if (riid == IID_IRibbonExtensibility) {
            *ppv = static_cast<IRibbonExtensibility*>(this);
        } else if (riid == Outlook::IID__FormRegionStartup) {
            *ppv = static_cast<Outlook::_FormRegionStartup*>(this);
        } else if (riid == kRibbonCallback || riid == IID_IDispatch) {
            // The ribbon's calls by name reach the callbacks.
            *ppv = static_cast<IRibbonCallback*>(this);
        } else {
            return E_NOINTERFACE;
        }
        addRef();
        return S_OK;
    }
    ULONG AddRef() override { return addRef(); }
    ULONG Release() override { return release(); }

    // ---- IDispatch, through the type library ----
    HRESULT GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return DISP_E_BADINDEX; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        return library_.dispatchIds(kRibbonCallback, names, count, ids);
    }
    HRESULT Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                   UINT*) override {
        if (params == nullptr || params->cArgs < 1) return DISP_E_BADPARAMCOUNT;
        // The control comes first, so it is the last argument; the out argument (if any) is first.
        const VARIANT& first = params->rgvarg[params->cArgs - 1];
        IDispatch* control = first.vt == VT_DISPATCH ? first.pdispVal : nullptr;
        const VARIANT* out = params->cArgs > 1 ? &params->rgvarg[0] : nullptr;
        switch (member) {
            case 42:
                return OnButtonClicked(control);
            case 43:
                if (out == nullptr || out->vt != (VT_BYREF | VT_DISPATCH)) return DISP_E_TYPEMISMATCH;
                return OnLoadImage(control, out->ppdispVal);
            case 44:
            case 46:
            case 47:
                if (out == nullptr || out->vt != (VT_BYREF | VT_BSTR)) return DISP_E_TYPEMISMATCH;
                return member == 44   ? OnGetLabel(control, out->pbstrVal)
                       : member == 46 ? OnGetDescription(control, out->pbstrVal)
                                      : OnGetKeyTip(control, out->pbstrVal);
            case 45:
                if (out == nullptr || out->vt != (VT_BYREF | VT_BOOL)) return DISP_E_TYPEMISMATCH;
                return OnGetEnabled(control, out->pboolVal);
            default:
                return DISP_E_MEMBERNOTFOUND;
        }
    }

    // ---- the connection ----
    HRESULT OnConnection(IDispatch* application, ext_ConnectMode, IDispatch*, SAFEARRAY**) override {
        disconnect();
        struct Kind {
            Program program;
            const IID* app;
            const IID* events;
            const char* name;
        } kinds[] = {
            {Program::Word, &Word::IID__Application, &Word::DIID_ApplicationEvents4, "word"},
            {Program::Excel, &Excel::IID__Application, &Excel::DIID_AppEvents, "excel"},
            {Program::PowerPoint, &PowerPoint::IID__Application, &PowerPoint::DIID_EApplication,
             "powerpoint"},
            {Program::Outlook, &Outlook::IID__Application, &Outlook::DIID_InspectorsEvents, "outlook"}};
        for (const Kind& kind : kinds) {
            IDispatch* app = queryAs<IDispatch>(application, *kind.app);
            if (app == nullptr) continue;
            program_ = kind.program;
            application_ = app;
            language_ = readLanguage();
            IUnknown* source = application_;
            Outlook::_Inspectors* inspectors = nullptr;
            if (program_ == Program::Outlook) {
                static_cast<Outlook::_Application*>(application_)->get_Inspectors(&inspectors);
                source = inspectors;
            }
            appSink_ = new Sink(*kind.events,
                                [this](DISPID id, DISPPARAMS* params) { onApplicationEvent(id, params); });
            const bool advised = source != nullptr && appSink_->advise(source);
            if (inspectors != nullptr) inspectors->Release();
            if (!advised) {
                note(std::string("advise failed ") + kind.name);
                disconnect();
                return -1;
            }
            note(std::string("connected ") + kind.name + " " + std::to_string(language_));
            return S_OK;
        }
        note("not an office program");
        return E_NOTIMPL;
    }
    HRESULT OnDisconnection(ext_DisconnectMode, SAFEARRAY**) override {
        note("disconnected");
        disconnect();
        return S_OK;
    }
    HRESULT OnAddInsUpdate(SAFEARRAY**) override { return S_OK; }
    HRESULT OnStartupComplete(SAFEARRAY**) override { return S_OK; }
    HRESULT OnBeginShutdown(SAFEARRAY**) override { return S_OK; }

    HRESULT GetCustomUI(BSTR ribbonId, BSTR* xml) override {
        if (xml == nullptr) return E_POINTER;
        const bool mail = zplat::bstrText(ribbonId).rfind(L"Microsoft.Outlook", 0) == 0;
        const std::wstring text =
            zplat::moduleResourceText(zplat::thisModule().module(), mail ? 203 : 201, L"XML");
        *xml = text.empty() ? nullptr : SysAllocString(text.c_str());
        return S_OK;
    }

    // ---- the ribbon's callbacks ----
    HRESULT OnButtonClicked(IDispatch* control) override {
        const std::wstring id = controlId(control);
        if (id == L"ButtonSave") {
            const std::wstring path = activeDocumentPath();
            note("clicked", path.empty() ? std::wstring(L"(not saved)") : path);
            return S_OK;
        }
        if (id == L"ButtonAttach") return writeLinks(control);
        return S_OK;
    }
    HRESULT OnLoadImage(IDispatch*, IDispatch** image) override {
        if (image == nullptr) return E_POINTER;
        *image = nullptr;
        HICON icon = static_cast<HICON>(
            LoadImageW(zplat::thisModule().module(), MAKEINTRESOURCEW(202), IMAGE_ICON, 32, 32, 0));
        ICONINFO info{};
        if (icon == nullptr || !GetIconInfo(icon, &info)) {
            if (icon != nullptr) DestroyIcon(icon);
            return HRESULT_FROM_WIN32(GetLastError());
        }
        DeleteObject(info.hbmMask);
        DestroyIcon(icon);
        PICTDESC description{};
        description.cbSizeofstruct = sizeof description;
        description.picType = PICTYPE_BITMAP;
        description.bmp.hbitmap = info.hbmColor;
        const HRESULT hr =
            OleCreatePictureIndirect(&description, IID_IPictureDisp, TRUE, reinterpret_cast<void**>(image));
        if (FAILED(hr)) DeleteObject(info.hbmColor);
        return hr;
    }
    HRESULT OnGetLabel(IDispatch* control, BSTR* text) override {
        const std::wstring id = controlId(control);
        const bool chinese = language_ == 2052;
        std::wstring label;
        if (id == L"ButtonSave") label = chinese ? L"保存到云" : L"Save to cloud";
        if (id == L"ButtonAttach") label = chinese ? L"云附件" : L"Cloud attachment";
        *text = SysAllocString(label.c_str());
        return S_OK;
    }
    HRESULT OnGetEnabled(IDispatch*, VARIANT_BOOL* enabled) override {
        *enabled = setting(L"Enabled", 1) != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT OnGetDescription(IDispatch* control, BSTR* text) override { return OnGetLabel(control, text); }
    HRESULT OnGetKeyTip(IDispatch*, BSTR* text) override {
        *text = SysAllocString(L"Z");
        return S_OK;
    }

    // ---- form regions ----
    HRESULT GetFormRegionStorage(BSTR, IDispatch*, LONG, Outlook::OlFormRegionMode, Outlook::OlFormRegionSize,
                                 VARIANT* storage) override {
        if (storage == nullptr) return E_POINTER;
        VariantInit(storage);
        HMODULE module = zplat::thisModule().module();
        HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(204), L"OFS");
        const void* bytes = found != nullptr ? LockResource(LoadResource(module, found)) : nullptr;
        if (bytes == nullptr) return S_OK;  // null storage: no region
        const DWORD size = SizeofResource(module, found);
        SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, size);
        void* data = nullptr;
        SafeArrayAccessData(array, &data);
        std::memcpy(data, bytes, size);
        SafeArrayUnaccessData(array);
        storage->vt = VT_ARRAY | VT_UI1;
        storage->parray = array;
        return S_OK;
    }
    HRESULT BeforeFormRegionShow(Outlook::_FormRegion* region) override {
        Outlook::_Inspector* inspector = nullptr;
        if (region == nullptr || FAILED(region->get_Inspector(&inspector)) || inspector == nullptr) return -1;
        MailWrap* wrap = wrapOf(inspector);
        inspector->Release();
        if (wrap == nullptr) return -1;
        IDispatch* form = nullptr;
        region->get_Form(&form);
        auto* userForm = queryAs<MSForms::_UserForm>(form, MSForms::IID__UserForm);
        if (form != nullptr) form->Release();
        MSForms::Controls* controls = nullptr;
        if (userForm != nullptr) userForm->get_Controls(&controls);
        if (userForm != nullptr) userForm->Release();
        MSForms::IControl* container = nullptr;
        if (controls != nullptr)
            controls->_GetItemByName(zplat::Bstr(L"ProgressContainer").get(), &container);
        if (controls != nullptr) controls->Release();
        HWND parent = nullptr;
        if (container != nullptr) container->_GethWnd(&parent);
        if (container != nullptr) container->Release();
        if (parent == nullptr) return -1;
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = kPanelClass;
        RegisterClassExW(&wc);
        wrap->panel =
            CreateWindowExW(0, kPanelClass, wrap->key.c_str(), WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
                            0, 0, parent, nullptr, nullptr, nullptr);
        if (wrap->panel == nullptr) return -1;
        const std::wstring key = wrap->key;
        wrap->regionSink = new Sink(Outlook::DIID_FormRegionEvents, [this, key](DISPID id, DISPPARAMS*) {
            if (id != Outlook::DISPID_FormRegionClose) return;
            MailWrap* w = wrapOf(key);
            if (w == nullptr || w->regionSink == nullptr) return;
            note("region closed", key);
            w->regionSink->unadvise();
            w->regionSink->release();
            w->regionSink = nullptr;
        });
        if (!wrap->regionSink->advise(region)) return -1;
        note("region shown", wrap->key);
        return S_OK;
    }
    HRESULT GetFormRegionManifest(BSTR, LONG, VARIANT* manifest) override {
        if (manifest == nullptr) return E_POINTER;
        VariantInit(manifest);
        manifest->vt = VT_BSTR;
        manifest->bstrVal =
            SysAllocString(zplat::moduleResourceText(zplat::thisModule().module(), 205, L"XML").c_str());
        return S_OK;
    }
    HRESULT GetFormRegionIcon(BSTR, LONG, Outlook::OlFormRegionIcon, VARIANT*) override { return S_OK; }

private:
    int readLanguage() {
        Office::LanguageSettings* settings = nullptr;
        int id = 0;
        HRESULT hr = E_FAIL;
        switch (program_) {
            case Program::Word:
                hr = static_cast<Word::_Application*>(application_)->get_LanguageSettings(&settings);
                break;
            case Program::Excel:
                hr = static_cast<Excel::_Application*>(application_)->get_LanguageSettings(&settings);
                break;
            case Program::PowerPoint:
                hr = static_cast<PowerPoint::_Application*>(application_)->get_LanguageSettings(&settings);
                break;
            case Program::Outlook:
                hr = static_cast<Outlook::_Application*>(application_)->get_LanguageSettings(&settings);
                break;
            case Program::None:
                break;
        }
        if (SUCCEEDED(hr) && settings != nullptr) {
            settings->get_LanguageID(Office::msoLanguageIDUI, &id);
            settings->Release();
        }
        return id;
    }

    std::wstring activeDocumentPath() {
        OfficeDocument* document = nullptr;
        switch (program_) {
            case Program::Word: {
                Word::_Document* d = nullptr;
                static_cast<Word::_Application*>(application_)->get_ActiveDocument(&d);
                document = d;
                break;
            }
            case Program::Excel: {
                Excel::_Workbook* d = nullptr;
                static_cast<Excel::_Application*>(application_)->get_ActiveWorkbook(&d);
                document = d;
                break;
            }
            case Program::PowerPoint: {
                PowerPoint::_Presentation* d = nullptr;
                static_cast<PowerPoint::_Application*>(application_)->get_ActivePresentation(&d);
                document = d;
                break;
            }
            default:
                break;
        }
        if (document == nullptr) return std::wstring();
        zplat::Bstr folder, name;
        document->get_Path(folder.out());
        document->get_Name(name.out());
        document->Release();
        return folder.str().empty() ? std::wstring() : folder.str() + L"\\" + name.str();
    }

    void onApplicationEvent(DISPID id, DISPPARAMS* params) {
        if (program_ != Program::Outlook || id != Outlook::DISPID_NewInspector || params->cArgs != 1) return;
        auto* inspector = queryAs<Outlook::_Inspector>(params->rgvarg[0].pdispVal, Outlook::IID__Inspector);
        if (inspector == nullptr) return;
        IDispatch* current = nullptr;
        inspector->get_CurrentItem(&current);
        auto* item = queryAs<Outlook::_MailItem>(current, Outlook::IID__MailItem);
        if (current != nullptr) current->Release();
        if (item == nullptr) {
            inspector->Release();
            return;
        }
        VARIANT_BOOL sent = VARIANT_FALSE;
        item->get_Sent(&sent);
        std::wstring key = mailKey(item);
        if (sent == VARIANT_FALSE && key.empty()) {
            key = L"mail-" + std::to_wstring(++mails_);
            Outlook::UserProperties* properties = nullptr;
            item->get_UserProperties(&properties);
            Outlook::UserProperty* property = nullptr;
            zplat::Variant no, format;
            properties->Add(zplat::Bstr(kKeyProperty).get(), Outlook::olText, *no.get(), *format.get(),
                            &property);
            zplat::Variant value;
            value.setText(key);
            property->put_Value(*value.get());
            property->Release();
            properties->Release();
        }
        if (sent != VARIANT_FALSE) {
            note("read only", key);  // a sent or received mail is left alone
            item->Release();
            inspector->Release();
            return;
        }
        MailWrap& wrap = wraps_[key];
        wrap.key = key;
        wrap.inspector = inspector;
        wrap.item = item;
        wrap.itemSink = new Sink(Outlook::DIID_ItemEvents_10,
                                 [this, key](DISPID event, DISPPARAMS* p) { onItemEvent(key, event, p); });
        wrap.inspectorSink =
            new Sink(Outlook::DIID_InspectorEvents_10, [this, key](DISPID event, DISPPARAMS*) {
                if (event == Outlook::DISPID_InspectorClose) closeWrap(key);
            });
        if (!wrap.itemSink->advise(item) || !wrap.inspectorSink->advise(inspector)) {
            closeWrap(key);
            return;
        }
        note("wrapped", key);
    }

    void onItemEvent(const std::wstring& key, DISPID event, DISPPARAMS* params) {
        MailWrap* wrap = wrapOf(key);
        if (wrap == nullptr || params->cArgs != 1 || params->rgvarg[0].vt != (VT_BYREF | VT_BOOL)) return;
        if (event == Outlook::DISPID_ItemSend) {
            zplat::Bstr body;
            wrap->item->get_HTMLBody(body.out());
            if (body.str().find(kLinksHeading) == std::wstring::npos) {
                *params->rgvarg[0].pboolVal = VARIANT_TRUE;
                note("send cancelled", key);
            } else {
                note("sent", key);
            }
        } else if (event == Outlook::DISPID_ItemClose) {
            note("item closed", key);
            wrap->itemSink->unadvise();
        }
    }

    // The links paragraph goes right after the first section's opening tag.
    HRESULT writeLinks(IDispatch* control) {
        IDispatch* context = nullptr;
        auto* ribbon = queryAs<IRibbonControl>(control, IID_IRibbonControl);
        if (ribbon != nullptr) ribbon->get_Context(&context);
        if (ribbon != nullptr) ribbon->Release();
        auto* inspector = queryAs<Outlook::_Inspector>(context, Outlook::IID__Inspector);
        if (context != nullptr) context->Release();
        MailWrap* wrap = inspector != nullptr ? wrapOf(inspector) : nullptr;
        if (inspector != nullptr) inspector->Release();
        if (wrap == nullptr) return -1;
        zplat::Bstr body;
        wrap->item->get_HTMLBody(body.out());
        std::wstring text = body.str();
        const std::wstring section = L"<div class=WordSection1>";
        const size_t at = text.find(section);
        if (at == std::wstring::npos) return -1;
        const std::wstring paragraph = L"<p id=" + wrap->key + L">" + kLinksHeading +
                                       L"<br>report.docx: <a href='https://cloud.example/s/" + wrap->key +
                                       L"'> https://cloud.example/s/" + wrap->key + L"</a> <br></p>";
        text.insert(at + section.size(), paragraph);
        const HRESULT hr = wrap->item->put_HTMLBody(zplat::Bstr(text).get());
        note("linked", wrap->key);
        return hr;
    }

    MailWrap* wrapOf(const std::wstring& key) {
        auto it = wraps_.find(key);
        return it == wraps_.end() ? nullptr : &it->second;
    }
    MailWrap* wrapOf(Outlook::_Inspector* inspector) {
        IDispatch* current = nullptr;
        inspector->get_CurrentItem(&current);
        auto* item = queryAs<Outlook::_MailItem>(current, Outlook::IID__MailItem);
        if (current != nullptr) current->Release();
        if (item == nullptr) return nullptr;
        const std::wstring key = mailKey(item);
        item->Release();
        return wrapOf(key);
    }

    void closeWrap(const std::wstring& key) {
        MailWrap* wrap = wrapOf(key);
        if (wrap == nullptr) return;
        for (Sink** sink : {&wrap->itemSink, &wrap->inspectorSink, &wrap->regionSink}) {
            if (*sink == nullptr) continue;
            (*sink)->unadvise();
            (*sink)->release();
            *sink = nullptr;
        }
        if (wrap->item != nullptr) wrap->item->Release();
        if (wrap->inspector != nullptr) wrap->inspector->Release();
        note("unwrapped", key);
        wraps_.erase(key);
    }

    void disconnect() {
        std::vector<std::wstring> keys;
        for (const auto& entry : wraps_) keys.push_back(entry.first);
        for (const std::wstring& key : keys) closeWrap(key);
        if (appSink_ != nullptr) {
            appSink_->unadvise();
            appSink_->release();
            appSink_ = nullptr;
        }
        if (application_ != nullptr) application_->Release();
        application_ = nullptr;
        program_ = Program::None;
    }

    zplat::TypeLibrary library_;
    Program program_ = Program::None;
    IDispatch* application_ = nullptr;
    Sink* appSink_ = nullptr;
    int language_ = 0;
    int mails_ = 0;
    std::map<std::wstring, MailWrap> wraps_;
};

template <class T, class I>
HRESULT make(IUnknown* outer, REFIID riid, void** ppv) {
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    T* object = new T;
    const HRESULT hr = static_cast<I*>(object)->QueryInterface(riid, ppv);
    object->release();
    return hr;
}

// With TESTPLUG_BROKEN set, the add-in's script names a resource the module lacks, so its
// registration fails after the menu handler's went in.
TestPlugModule::TestPlugModule()
    : ComModule(kAppId, 101,
                {{kMenuClass, &make<MenuHandler, IShellExtInit>, 106},
                 {kAddInClass, &make<AddIn, _IDTExtensibility2>,
                  std::getenv("TESTPLUG_BROKEN") != nullptr ? 109u : 107u}}) {}

TestPlugModule& module() {
    static TestPlugModule instance;
    return instance;
}

}  // namespace

namespace zplat {
ComModule& thisModule() { return module(); }
}  // namespace zplat

TESTPLUG_EXPORT BOOL DllMain(HMODULE instance, DWORD reason, LPVOID reserved) {
    return module().DllMain(instance, reason, reserved);
}
TESTPLUG_EXPORT HRESULT DllCanUnloadNow() { return module().DllCanUnloadNow(); }
TESTPLUG_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    return module().DllGetClassObject(clsid, riid, ppv);
}
TESTPLUG_EXPORT HRESULT DllRegisterServer() { return module().DllRegisterServer(); }
TESTPLUG_EXPORT HRESULT DllUnregisterServer() { return module().DllUnregisterServer(); }
TESTPLUG_EXPORT HRESULT DllInstall(BOOL install, LPCWSTR commandLine) {
    return module().DllInstall(install, commandLine);
}
