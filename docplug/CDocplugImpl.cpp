/*
 * Runs a ribbon button inside Word, Excel or PowerPoint that uploads the active document.
 * OnConnection finds out which host it is in, keeps that one application pointer and subscribes an
 * event sink, both of which later calls rely on. The ribbon gets its markup from GetCustomUI, then
 * resolves callback names through GetIDsOfNames and calls them through Invoke, which checks the
 * arguments and forwards to the typed methods. A click reads the document's path from the host,
 * lets the user pick a target folder, runs the upload in a modal progress window and shows a
 * notice for a non-zero result.
 */
#include "docplug/CDocplugImpl.h"

#include <memory>

#include "docplug/DocplugEvents.h"
#include "docplug/DocplugProgressFrame.h"
#include "docplug/DocplugSettings.h"
#include "docplug/DocplugUploadPath.h"
#include "filemenu/shared/NoticeFrame.h"
#include "filemenu/shared/PluginUtility.h"
#include "filemenu/shared/RibbonImage.h"
#include "platform/com/ComModule.h"
#include "platform/messages/Window.h"
#include "platform/win/LastError.h"
#include "zivra/ui_kit/ErrorConfMgr.h"

using namespace VessaDocplug;

namespace {

// The one control Id served here: under another Id a click does nothing, the label is empty and
// the image request fails.
const wchar_t kButtonId[] = L"ButtonSaveToCloud";
constexpr UINT kRibbonXml = 201;
constexpr UINT kButtonIcon = 202;
constexpr int kIconSize = 32;

// The control's Id; the failure of reading it, when it fails.
HRESULT controlId(IDispatch* control, std::wstring* id) {
    // Cleared before the first check, so a failed call leaves an empty id and never the caller's
    // old text.
    id->clear();
    if (control == nullptr) return E_POINTER;
    IRibbonControl* ribbon = nullptr;
    HRESULT hr = control->QueryInterface(IID_IRibbonControl, reinterpret_cast<void**>(&ribbon));
    // A call that succeeds yet hands back no pointer is turned into a failure, because callers
    // test only the HRESULT.
    if (FAILED(hr) || ribbon == nullptr) return FAILED(hr) ? hr : E_NOINTERFACE;
    zplat::Bstr text;
    hr = ribbon->get_Id(text.out());
    // Released before the result is looked at, so the success and failure paths both give the
    // reference back.
    ribbon->Release();
    if (SUCCEEDED(hr)) *id = text.str();
    return hr;
}

// The folder and name of a document as its program gives them.
std::wstring pathOf(OfficeDocument* document) {
    if (document == nullptr) return std::wstring();
    zplat::Bstr folder;
    zplat::Bstr name;
    const bool read = SUCCEEDED(document->get_Path(folder.out())) && SUCCEEDED(document->get_Name(name.out()));
    // Gives back the reference that the host's get_Active... call handed out, ahead of the early
    // return below. The caller must not use the document after this function.
    document->Release();
    // A document that was never saved has no folder: nothing on disk to upload.
    if (!read || folder.str().empty()) return std::wstring();
    // A folder "C:\Docs" and a name "a.docx" give "C:\Docs\a.docx".
    return folder.str() + L"\\" + name.str();
}

// Stores the host's user interface language in addinLanguageId, which is left as it was when a
// call fails. It is a template because the three application interfaces share no base that
// declares get_LanguageSettings.
template <class Application>
HRESULT readLanguage(Application* application) {
    Office::LanguageSettings* settings = nullptr;
    HRESULT hr = application->get_LanguageSettings(&settings);
    if (FAILED(hr)) return hr;
    if (settings == nullptr) return E_POINTER;
    int language = 0;
    hr = settings->get_LanguageID(Office::msoLanguageIDUI, &language);
    settings->Release();
    if (SUCCEEDED(hr)) addinLanguageId = language;
    return hr;
}

void showNotice(HWND owner, int type, const std::wstring& textKey, const std::vector<Vessa::MsgArgument>& arguments = {}) {
    Vessa::NoticeFrame::getInstance(owner)->showModal(0, type, L"Vessa", textKey, arguments);
}

}  // namespace

// The module lock is held for the object's whole life and pairs with the Unlock in the destructor,
// so the module counts as in use while the host holds the add-in. The type library loaded here is
// the one GetIDsOfNames looks names up in.
CDocplugImpl::CDocplugImpl() {
    zplat::thisModule().Lock();
    zplat::loadModuleTypeLibrary(zplat::thisModule().module(), 1, &library_);
}

// Runs from Release when the last reference goes. The sink is deleted before the application it
// was built with is released, and the module is unlocked last. At most one of the three
// application pointers is set.
CDocplugImpl::~CDocplugImpl() {
    delete sink_;
    if (word_ != nullptr) word_->Release();
    if (excel_ != nullptr) excel_->Release();
    if (powerPoint_ != nullptr) powerPoint_->Release();
    zplat::thisModule().Unlock();
}

// A new object starts with one reference, owned by this function. When QueryInterface succeeds the
// count goes 1, 2, 1 and the caller holds the last one; when it fails the count goes 1, 0 and
// Release destroys the object, so neither path needs its own cleanup.
HRESULT CDocplugImpl::create(IUnknown* outer, REFIID riid, void** ppv) {
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    auto* object = new CDocplugImpl();
    const HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
}

// ---- IUnknown and IDispatch ----

HRESULT CDocplugImpl::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    // The class has several bases that each derive from IUnknown. COM compares objects by their
    // IUnknown pointer, so this request must give the same base each time.
    if (riid == IID_IUnknown || riid == IID_IDocplugImpl) {
        *ppv = static_cast<IDocplugImpl*>(this);
    } else if (riid == IID__IDTExtensibility2) {
        *ppv = static_cast<_IDTExtensibility2*>(this);
    } else if (riid == IID_IRibbonExtensibility) {
        *ppv = static_cast<IRibbonExtensibility*>(this);
    } else if (riid == IID_IDocplugRibbonCallback || riid == IID_IDispatch) {
        // The ribbon calls the callbacks by name through IDispatch.
        *ppv = static_cast<VessaDocplug::IRibbonCallback*>(this);
    } else {
        return E_NOINTERFACE;
    }
    // The returned pointer carries its own reference, which the caller has to release.
    AddRef();
    return S_OK;
}

ULONG CDocplugImpl::AddRef() { return ++refs_; }

ULONG CDocplugImpl::Release() {
    // The new count is kept in a local because refs_ no longer exists after delete this.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
}

HRESULT CDocplugImpl::GetTypeInfoCount(UINT* count) {
    if (count != nullptr) *count = 0;
    return S_OK;
}

HRESULT CDocplugImpl::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    // Only the callback interface's names are looked up, which matches the id range that Invoke
    // accepts.
    return library_.dispatchIds(IID_IDocplugRibbonCallback, names, count, ids);
}

HRESULT CDocplugImpl::Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) {
    // IDocplugImpl has no members of its own: every id outside the callbacks' is unknown.
    if (member < 42 || member > 47) return DISP_E_MEMBERNOTFOUND;
    // The control is needed by every callback, so one argument is the minimum; all but the click
    // (42) also need an out argument, checked further down.
    if (params == nullptr || params->cArgs < 1) return DISP_E_BADPARAMCOUNT;
    // Arguments come last first: the control is the last, the out value the first.
    const VARIANT& control = params->rgvarg[params->cArgs - 1];
    // A control of another type becomes null rather than an error here. The callbacks that read
    // its Id then return E_POINTER through controlId.
    IDispatch* ribbonControl = control.vt == VT_DISPATCH ? control.pdispVal : nullptr;
    if (member == 42) return OnButtonClicked(ribbonControl);
    if (params->cArgs < 2) return DISP_E_BADPARAMCOUNT;
    const VARIANT& out = params->rgvarg[0];
    // Member 43 returns a picture object, 45 a boolean, and 44, 46 and 47 a string. The type must
    // match exactly, because the switch below hands the variant's raw pointer to a method that
    // writes through it.
    const VARTYPE wanted = member == 43 ? (VT_BYREF | VT_DISPATCH) : member == 45 ? (VT_BYREF | VT_BOOL) : (VT_BYREF | VT_BSTR);
    if (out.vt != wanted) return DISP_E_TYPEMISMATCH;
    switch (member) {
        case 43:
            return OnLoadImage(ribbonControl, out.ppdispVal);
        case 44:
            return OnGetLable(ribbonControl, out.pbstrVal);
        case 45:
            return OnGetEnabled(ribbonControl, out.pboolVal);
        case 46:
            return OnGetDiscription(ribbonControl, out.pbstrVal);
        default:
            return OnGetKeyTip(ribbonControl, out.pbstrVal);
    }
}

// ---- the connection ----

template <class Application, class Sink>
HRESULT CDocplugImpl::connect(Application* application) {
    // Links a recognised host: reads its language, then subscribes the sink. A failure on the way
    // leaves sink_ as it was.
    HRESULT hr = readLanguage(application);
    if (FAILED(hr)) return hr;
    auto* sink = new Sink(application);
    if (FAILED(sink->advise())) {
        delete sink;
        return -1;
    }
    // The earlier sink is replaced only once the new one is subscribed.
    delete sink_;
    sink_ = sink;
    // Replaces the host language stored by readLanguage, so showErrorNotice picks its table by
    // this value.
    addinLanguageId = loadLanguageId();
    return S_OK;
}

HRESULT CDocplugImpl::OnConnection(IDispatch* Application, ext_ConnectMode, IDispatch*, SAFEARRAY**) {
    if (Application == nullptr) return E_NOTIMPL;
    // The host is probed once. On a later connection the pointer already held is used again, so no
    // second reference is taken.
    if (word_ == nullptr && excel_ == nullptr && powerPoint_ == nullptr) {
        if (FAILED(Application->QueryInterface(Word::IID__Application, reinterpret_cast<void**>(&word_)))) word_ = nullptr;
        // Each further program is tried only while none has matched, which keeps at most one
        // pointer set; getActiveDocumentPath and the destructor build on that.
        if (word_ == nullptr &&
            FAILED(Application->QueryInterface(Excel::IID__Application, reinterpret_cast<void**>(&excel_))))
            excel_ = nullptr;
        if (word_ == nullptr && excel_ == nullptr &&
            FAILED(Application->QueryInterface(PowerPoint::IID__Application, reinterpret_cast<void**>(&powerPoint_))))
            powerPoint_ = nullptr;
    }
    if (word_ != nullptr) return connect<Word::_Application, WordEventsSink>(word_);
    if (excel_ != nullptr) return connect<Excel::_Application, ExcelEventsSink>(excel_);
    if (powerPoint_ != nullptr) return connect<PowerPoint::_Application, PowerPointEventsSink>(powerPoint_);
    return E_NOTIMPL;
}

HRESULT CDocplugImpl::OnDisconnection(ext_DisconnectMode, SAFEARRAY**) {
    // The application stays referenced until the object goes.
    if (sink_ != nullptr) sink_->unadvise();
    delete sink_;
    sink_ = nullptr;
    return S_OK;
}

HRESULT CDocplugImpl::GetCustomUI(BSTR, BSTR* RibbonXml) {
    if (RibbonXml == nullptr) return E_POINTER;
    // Missing or empty markup still reports success, with a null string.
    const std::wstring text = zplat::moduleResourceText(zplat::thisModule().module(), kRibbonXml, L"XML");
    *RibbonXml = text.empty() ? nullptr : SysAllocString(text.c_str());
    return S_OK;
}

// Asks whichever host was found for its active document and hands the reference to pathOf, which
// releases it. Before a connection, or when the host has no active document to give, the result is
// empty.
std::wstring CDocplugImpl::getActiveDocumentPath() {
    if (word_ != nullptr) {
        Word::_Document* document = nullptr;
        return SUCCEEDED(word_->get_ActiveDocument(&document)) ? pathOf(document) : std::wstring();
    }
    if (excel_ != nullptr) {
        Excel::_Workbook* workbook = nullptr;
        return SUCCEEDED(excel_->get_ActiveWorkbook(&workbook)) ? pathOf(workbook) : std::wstring();
    }
    if (powerPoint_ != nullptr) {
        PowerPoint::_Presentation* presentation = nullptr;
        return SUCCEEDED(powerPoint_->get_ActivePresentation(&presentation)) ? pathOf(presentation) : std::wstring();
    }
    return std::wstring();
}

// ---- the ribbon's callbacks ----

HRESULT CDocplugImpl::OnButtonClicked(IDispatch* ribbonControl) {
    std::wstring id;
    const HRESULT hr = controlId(ribbonControl, &id);
    if (FAILED(hr)) return hr;
    // Checked at the click itself, since the answer OnGetEnabled gave the ribbon may be out of
    // date by now.
    if (!isServiceAvailable()) {
        showServiceAbnormal();
        return S_OK;
    }
    if (id != kButtonId) return S_OK;
    const std::wstring path = getActiveDocumentPath();
    if (path.empty()) {
        showNotice(nullptr, 1, L"msg_office_savefile");
        return -1;
    }
    // The host's window the click came from.
    const HWND owner = GetForegroundWindow();
    // Shared with the dialog because the dialog object is gone once its window is destroyed, while
    // the chosen folder is still needed for the progress window.
    auto info = std::make_shared<OfficeUploadInfo>();
    // Both windows delete themselves when they are destroyed; only the record is read afterwards.
    auto* dialog = new DocplugUploadPath(path, owner, info);
    if (dialog->GetHWND() == nullptr) {
        delete dialog;  // no window was made, so none will delete it
        return S_OK;
    }
    dialog->loadTarget();
    if (dialog->showDialog() != DocplugUploadPath::kUpload) return S_OK;
    // The service may have stopped while the folder dialog was open, so it is asked again before
    // the upload starts.
    if (!isServiceAvailable()) {
        showServiceAbnormal();
        return S_OK;
    }
    const std::wstring group = plugin::createGuid();
    auto* progress = new DocplugProgressFrame(path, info->folderPath, info->folderId, group,
                                              static_cast<int>(info->folderKind));
    if (progress->Create(owner, loadCommonText(L"comment_upload").c_str(), WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                         WS_EX_TOPMOST) == nullptr) {
        // As with the dialog, an object without a window has to be deleted by hand.
        delete progress;
        return S_OK;
    }
    progress->CenterWindow();
    const int code = static_cast<int>(progress->ShowModal());
    // Zero is the one result that shows no notice.
    if (code != 0) showErrorNotice(owner, code);
    return S_OK;
}

// Turns an upload code into a notice. The table is loaded on each call, so the texts follow the
// current addinLanguageId: 2052 takes the Chinese file, any other value the English one.
void CDocplugImpl::showErrorNotice(HWND owner, int code) {
    const std::wstring errors = plugin::getInstallPath() +
                                (addinLanguageId == 2052 ? L"Language\\ChineseError.ini" : L"Language\\EnglishError.ini");
    Vessa::ErrorConfMgr* table = Vessa::ErrorConfMgr::getInstance();
    table->load(errors);
    const std::wstring description = table->getDescription(code);
    const std::wstring advice = table->getAdvice(code);
    if (!advice.empty()) {
        showNotice(owner, 3, L"msg_error", {code, description, advice});
    } else {
        // The text takes three values like "msg_error"; the advice it would show is empty.
        showNotice(owner, 3, L"msg_error_no_advice", {code, description, std::wstring()});
    }
}

HRESULT CDocplugImpl::OnLoadImage(IDispatch* ribbonControl, IDispatch** ppdispImage) {
    if (ppdispImage == nullptr) return E_POINTER;
    *ppdispImage = nullptr;
    std::wstring id;
    const HRESULT hr = controlId(ribbonControl, &id);
    if (FAILED(hr)) return hr;
    if (id != kButtonId) {
        // ERROR_NOT_FOUND is 1168, so a control with another Id gets 0x80070490.
        SetLastError(ERROR_NOT_FOUND);
        return HRESULT_FROM_WIN32(GetLastError());
    }
    return plugin::loadIconPicture(zplat::thisModule().module(), kButtonIcon, kIconSize, ppdispImage);
}

HRESULT CDocplugImpl::OnGetLable(IDispatch* ribbonControl, BSTR* pbstrReturnedVal) {
    if (pbstrReturnedVal == nullptr) return E_POINTER;
    *pbstrReturnedVal = nullptr;
    std::wstring id;
    const HRESULT hr = controlId(ribbonControl, &id);
    if (FAILED(hr)) return hr;
    // Another control still receives an allocated string of length zero and S_OK, not a null
    // pointer.
    const std::wstring text = id == kButtonId ? loadCommonText(L"comment_office_uploadtovessa") : std::wstring();
    *pbstrReturnedVal = SysAllocString(text.c_str());
    return S_OK;
}

// The description is the same text as the label, with the same failures.
HRESULT CDocplugImpl::OnGetDiscription(IDispatch* ribbonControl, BSTR* pbstrReturnedVal) {
    return OnGetLable(ribbonControl, pbstrReturnedVal);
}

// Does not read the control, so the answer is the same for whichever one asks.
HRESULT CDocplugImpl::OnGetEnabled(IDispatch*, VARIANT_BOOL* pvarReturnedVal) {
    if (pvarReturnedVal == nullptr) return E_POINTER;
    *pvarReturnedVal = isServiceAvailable() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CDocplugImpl::OnGetKeyTip(IDispatch*, BSTR* pbstrReturnedVal) {
    if (pbstrReturnedVal == nullptr) return E_POINTER;
    *pbstrReturnedVal = SysAllocString(L"Zivra");
    return S_OK;
}
