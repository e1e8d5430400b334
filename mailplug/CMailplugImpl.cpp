/*
 * Connects the add-in to the mail program and answers its ribbon and form region requests.
 * OnConnection keeps the application object and starts an InspectorsEventsSink, which follows mail
 * windows from then on. The ribbon and form region handlers reach that tracking through the key
 * stored in the mail, using wrapperOf and windowOf. Ribbon calls arrive by name through
 * GetIDsOfNames and Invoke, which checks the arguments before passing them on. A click can add
 * files only after BeforeFormRegionShow has given the mail its upload window.
 */
#include "mailplug/CMailplugImpl.h"

#include <cstring>

#include "filemenu/shared/RibbonImage.h"
#include "mailplug/AddinState.h"
#include "mailplug/MailplugEvents.h"
#include "mailplug/MailplugFrame.h"
#include "platform/com/ComModule.h"
#include "platform/dui/Bitmap.h"
#include "platform/dui/Menu.h"
#include "platform/dui/OlePicture.h"
#include "platform/shelldlg/ShellDialogs.h"
#include "platform/win/LastError.h"

namespace {

using namespace VessaMailplug;

// Must equal the id of the button in the ribbon XML (resource 203); the handlers compare against
// it exactly, including case.
const wchar_t kButtonId[] = L"ButtonAddAttaches";

// A successful QueryInterface adds a reference, so the caller must release the result. A null
// object gives null, which spares callers a separate test.
template <class T>
T* queryAs(IUnknown* object, const IID& iid) {
    T* result = nullptr;
    if (object == nullptr || FAILED(object->QueryInterface(iid, reinterpret_cast<void**>(&result)))) return nullptr;
    return result;
}

// Returns an empty string for null or for an object that is no ribbon control. That never equals
// kButtonId, so such a caller is treated as an unknown control.
std::wstring controlId(IDispatch* control) {
    auto* ribbon = queryAs<IRibbonControl>(control, IID_IRibbonControl);
    if (ribbon == nullptr) return std::wstring();
    zplat::Bstr id;
    ribbon->get_Id(id.out());
    ribbon->Release();
    return id.str();
}

// Reads from this module rather than from the host program, whose resources know nothing of these
// ids.
std::wstring resourceText(UINT id) { return zplat::moduleResourceText(zplat::thisModule().module(), id, L"XML"); }

}  // namespace

// The object is born with one reference, which create() gives up. The module lock is held until
// the destructor, and the type library is loaded here because GetIDsOfNames needs it.
CMailplugImpl::CMailplugImpl() {
    outlookLanguageId = 0;
    zplat::thisModule().Lock();
    zplat::loadModuleTypeLibrary(zplat::thisModule().module(), 1, &library_);
}

// The sink goes first, so that no inspector event arrives while the application is being let go.
// Both steps do nothing after OnDisconnection, which leaves null pointers behind.
CMailplugImpl::~CMailplugImpl() {
    delete inspectorsSink_;
    releaseApplication();
    zplat::thisModule().Unlock();
}

// The new object starts with a count of 1. If QueryInterface succeeds the count goes to 2 and
// Release brings it back to 1, the caller's own reference; if it fails, Release takes it to 0 and
// the object deletes itself.
HRESULT CMailplugImpl::create(IUnknown* outer, REFIID riid, void** ppv) {
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    auto* object = new CMailplugImpl();
    const HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
}

// ---- IUnknown and IDispatch ----

HRESULT CMailplugImpl::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    // Several bases derive from IDispatch, so each branch casts to one named base. IUnknown must
    // give the same pointer on every request, as COM compares identities by it.
    if (riid == IID_IUnknown || riid == IID_IMailplugImpl) {
        *ppv = static_cast<IMailplugImpl*>(this);
    } else if (riid == IID_IDispatch || riid == IID_IRibbonCallback) {
        // The ribbon calls its callbacks by name through IDispatch.
        *ppv = static_cast<IRibbonCallback*>(this);
    } else if (riid == IID__IDTExtensibility2) {
        *ppv = static_cast<_IDTExtensibility2*>(this);
    } else if (riid == IID_IRibbonExtensibility) {
        *ppv = static_cast<IRibbonExtensibility*>(this);
    } else if (riid == Outlook::IID__FormRegionStartup) {
        *ppv = static_cast<Outlook::_FormRegionStartup*>(this);
    } else {
        return E_NOINTERFACE;
    }
    // The reference belongs to the caller and is added only once a pointer has been handed out;
    // the E_NOINTERFACE path adds none.
    AddRef();
    return S_OK;
}

ULONG CMailplugImpl::AddRef() { return ++refs_; }

ULONG CMailplugImpl::Release() {
    // The count is copied because refs_ no longer exists once the object has deleted itself.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

// Zero tells callers that there is no type information to ask for, in step with GetTypeInfo. Names
// are still resolved by GetIDsOfNames.
HRESULT CMailplugImpl::GetTypeInfoCount(UINT* count) {
    if (count != nullptr) *count = 0;
    return S_OK;
}

// Whichever IDispatch base the call came through, names are looked up in IRibbonCallback, the one
// interface that Invoke serves.
HRESULT CMailplugImpl::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    return library_.dispatchIds(IID_IRibbonCallback, names, count, ids);
}

HRESULT CMailplugImpl::Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                              UINT*) {
    // These are the type library's ids for IRibbonCallback. A callback added there needs this
    // range and the switch below changed together.
    if (member < 42 || member > 47) return DISP_E_MEMBERNOTFOUND;
    if (params == nullptr || params->cArgs < 1) return DISP_E_BADPARAMCOUNT;
    // The control is the first argument, so the last in the array; an out argument comes first.
    const VARIANT& first = params->rgvarg[params->cArgs - 1];
    // An argument of another type becomes null, which the handlers treat as an unknown control
    // instead of reading the wrong member of the union.
    IDispatch* control = first.vt == VT_DISPATCH ? first.pdispVal : nullptr;
    // With one argument, element 0 is the control itself, so there is no out argument. With two,
    // as for id 45, element 1 is the control and element 0 receives the answer.
    const VARIANT* out = params->cArgs > 1 ? &params->rgvarg[0] : nullptr;
    switch (member) {
        case 42:
            return OnButtonClicked(control);
        case 43:
            // The type is checked before the union is read, since the handler writes through this
            // pointer.
            if (out == nullptr || out->vt != (VT_BYREF | VT_DISPATCH)) return DISP_E_TYPEMISMATCH;
            return OnLoadImage(control, out->ppdispVal);
        case 45:
            if (out == nullptr || out->vt != (VT_BYREF | VT_BOOL)) return DISP_E_TYPEMISMATCH;
            return OnGetEnabled(control, out->pboolVal);
        default:
            // Ids 44, 46 and 47 are left here, and all three return a string.
            if (out == nullptr || out->vt != (VT_BYREF | VT_BSTR)) return DISP_E_TYPEMISMATCH;
            return member == 44   ? OnGetLable(control, out->pbstrVal)
                   : member == 46 ? OnGetDiscription(control, out->pbstrVal)
                                  : OnGetKeyTip(control, out->pbstrVal);
    }
}

// ---- the connection ----

HRESULT CMailplugImpl::OnConnection(IDispatch* Application, ext_ConnectMode, IDispatch*, SAFEARRAY**) {
    // A repeated connection would otherwise leak the reference taken by the earlier one.
    releaseApplication();
    application_ = queryAs<Outlook::_Application>(Application, Outlook::IID__Application);
    if (application_ == nullptr) return S_OK;  // not the mail program: nothing to do
    Outlook::_Inspectors* inspectors = nullptr;
    const HRESULT hr = application_->get_Inspectors(&inspectors);
    if (FAILED(hr) || inspectors == nullptr) return FAILED(hr) ? hr : E_FAIL;
    // The sink takes its own reference to the collection, so the local one can be released at
    // once.
    auto* sink = new InspectorsEventsSink(inspectors);
    inspectors->Release();
    // The old sink is replaced only when the new one exists; deleting null on the first connection
    // does nothing.
    delete inspectorsSink_;
    inspectorsSink_ = sink;
    // Reset first, so that a failed language query leaves 0 and not the value of an earlier
    // connection.
    outlookLanguageId = 0;
    Office::LanguageSettings* settings = nullptr;
    if (SUCCEEDED(application_->get_LanguageSettings(&settings)) && settings != nullptr) {
        int id = 0;
        if (SUCCEEDED(settings->get_LanguageID(Office::msoLanguageIDUI, &id))) outlookLanguageId = id;
        settings->Release();
    }
    return S_OK;
}

HRESULT CMailplugImpl::OnDisconnection(ext_DisconnectMode, SAFEARRAY**) {
    delete inspectorsSink_;
    // Cleared so that the destructor or a later OnConnection does not delete the sink twice.
    inspectorsSink_ = nullptr;
    releaseApplication();
    return S_OK;
}

void CMailplugImpl::releaseApplication() {
    if (application_ != nullptr) application_->Release();
    application_ = nullptr;
}

HRESULT CMailplugImpl::GetCustomUI(BSTR, BSTR* RibbonXml) {
    if (RibbonXml == nullptr) return E_POINTER;
    // The ribbon id is ignored, so every window type that asks gets the same XML. A missing or
    // empty resource gives a null string with S_OK.
    const std::wstring text = resourceText(203);
    *RibbonXml = text.empty() ? nullptr : SysAllocString(text.c_str());
    return S_OK;
}

// ---- the ribbon's callbacks ----

HRESULT CMailplugImpl::OnButtonClicked(IDispatch* ribbonControl) {
    // Checks run from the connection to the service, the button and the mail. Apart from the two
    // cases with a message, a failed check ends the click silently with S_OK.
    if (application_ == nullptr) return S_OK;
    if (!isServiceAvailable()) {
        showMessage(L"msg_service_abnormal", MB_OK | MB_ICONWARNING);
        return S_OK;
    }
    if (controlId(ribbonControl) != kButtonId) return S_OK;
    Outlook::_Inspector* inspector = nullptr;
    if (FAILED(application_->ActiveInspector(&inspector)) || inspector == nullptr) return S_OK;
    Outlook::_MailItem* item = mailItemOf(inspector);
    inspector->Release();
    if (item == nullptr) return S_OK;
    const std::wstring key = readMailKey(item);
    item->Release();
    // A mail without the key is not tracked, for example one already sent when it was opened,
    // which ItemEvents_10Sink::attach leaves unmarked.
    if (key.empty()) return S_OK;

    zplat::FileDialogRequest request;
    request.kind = zplat::FileDialogRequest::OpenFiles;
    request.filters = {{L"All Files (*.*)", L"*.*"}};
    request.fileMustExist = true;
    zplat::FileDialogResult chosen;
    if (!zplat::runFileDialog(nullptr, request, &chosen) || chosen.paths.empty()) return S_OK;
    // Looked up only after the dialog has closed: the mail may have been closed while the dialog
    // was open, and a pointer taken earlier could be stale.
    MailplugFrame* window = windowOf(key);
    if (window == nullptr) {
        showMessage(L"outlook_msg_add_attachements_failed", MB_OK | MB_ICONERROR);
        return S_OK;
    }
    window->addFiles(chosen.paths);
    return S_OK;
}

HRESULT CMailplugImpl::OnLoadImage(IDispatch* ribbonControl, IDispatch** ppdispImage) {
    if (ppdispImage == nullptr) return E_POINTER;
    *ppdispImage = nullptr;
    // Gives the next line an error code to turn into a failure result for an unknown control.
    SetLastError(ERROR_NOT_FOUND);
    if (controlId(ribbonControl) != kButtonId) return HRESULT_FROM_WIN32(GetLastError());
    return plugin::loadIconPicture(zplat::thisModule().module(), 201, 32, ppdispImage);
}

HRESULT CMailplugImpl::OnGetLable(IDispatch* ribbonControl, BSTR* pbstrReturnedVal) {
    if (pbstrReturnedVal == nullptr) return E_POINTER;
    *pbstrReturnedVal = nullptr;
    // For another control the string stays null and the call still succeeds.
    if (controlId(ribbonControl) == kButtonId) {
        const std::wstring text = loadCommonText(L"outlook_add_attachements");
        *pbstrReturnedVal = SysAllocString(text.c_str());
    }
    return S_OK;
}

HRESULT CMailplugImpl::OnGetDiscription(IDispatch* ribbonControl, BSTR* pbstrReturnedVal) {
    return OnGetLable(ribbonControl, pbstrReturnedVal);
}

HRESULT CMailplugImpl::OnGetEnabled(IDispatch*, VARIANT_BOOL* pvarReturnedVal) {
    // The control is not looked at. OnButtonClicked asks for the service again, because it can
    // stop between this answer and the click.
    if (pvarReturnedVal == nullptr) return E_POINTER;
    *pvarReturnedVal = isServiceAvailable() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CMailplugImpl::OnGetKeyTip(IDispatch*, BSTR* pbstrReturnedVal) {
    if (pbstrReturnedVal == nullptr) return E_POINTER;
    *pbstrReturnedVal = SysAllocString(L"Zivra");
    return S_OK;
}

// ---- the form region ----

HRESULT CMailplugImpl::GetFormRegionStorage(BSTR, IDispatch*, LONG, Outlook::OlFormRegionMode,
                                            Outlook::OlFormRegionSize, VARIANT* Storage) {
    if (Storage == nullptr) return E_POINTER;
    // Leaves the result empty, which is what the caller gets with S_OK when the resource is
    // missing or the array cannot be made.
    VariantInit(Storage);
    HMODULE module = zplat::thisModule().module();
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(204), L"OFS");
    // The pointer refers to the loaded module's own data, so it is not freed, and the bytes are
    // copied into an array the caller can own.
    const void* bytes = found != nullptr ? LockResource(LoadResource(module, found)) : nullptr;
    if (bytes == nullptr) return S_OK;
    const DWORD size = SizeofResource(module, found);
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, size);
    if (array == nullptr) return S_OK;
    void* data = nullptr;
    SafeArrayAccessData(array, &data);
    std::memcpy(data, bytes, size);
    SafeArrayUnaccessData(array);
    // Type and pointer are set only after the copy is complete; from here the caller owns the
    // array.
    Storage->vt = VT_ARRAY | VT_UI1;
    Storage->parray = array;
    return S_OK;
}

HRESULT CMailplugImpl::BeforeFormRegionShow(Outlook::_FormRegion* FormRegion) {
    if (FormRegion == nullptr) return -1;
    Outlook::_Inspector* inspector = nullptr;
    if (FAILED(FormRegion->get_Inspector(&inspector)) || inspector == nullptr) return -1;
    Outlook::_MailItem* item = mailItemOf(inspector);
    inspector->Release();
    // An item that is no mail is not an error, so the region shows without an upload window. The
    // other failures return -1.
    if (item == nullptr) return S_OK;
    const std::wstring key = readMailKey(item);
    item->Release();
    if (key.empty()) return -1;
    // The wrapper was registered when the inspector opened, so NewInspector must have been handled
    // before the region is shown.
    MailItemInspectorWrapper* wrapper = wrapperOf(key);
    if (wrapper == nullptr) return -1;
    // Until setFormRegion takes it over, the pointer owns the region, so a failed init destroys it
    // along with its event sink.
    std::unique_ptr<VessaMailplug::FormRegion> region(new VessaMailplug::FormRegion());
    if (region->init(wrapper, FormRegion, key) != 0) return -1;
    wrapper->setFormRegion(std::move(region));
    return S_OK;
}

HRESULT CMailplugImpl::GetFormRegionManifest(BSTR, LONG, VARIANT* Manifest) {
    if (Manifest == nullptr) return E_POINTER;
    VariantInit(Manifest);
    Manifest->vt = VT_BSTR;
    Manifest->bstrVal = SysAllocString(resourceText(205).c_str());
    return S_OK;
}

// Leaves the result untouched, so no icon is supplied.
HRESULT CMailplugImpl::GetFormRegionIcon(BSTR, LONG, Outlook::OlFormRegionIcon, VARIANT*) { return S_OK; }
