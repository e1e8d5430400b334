#pragma once
// The office add-in object: loaded by Word, Excel and PowerPoint at start-up, it adds one large
// button to the Home tab of the ribbon that saves the open document (the file as last saved on
// disk) into a folder under the signed-in user's My Files, through the running client. Everything
// it does runs on the host's UI thread.
#include <atomic>
#include <string>

#include "platform/com/OleAuto.h"
#include "platform/com/PlugInterfaces.h"
#include "platform/com/TypeLibrary.h"

namespace VessaDocplug {
class HostEventsSink;
}

// {2A91A4AC-0C65-4C67-895C-181447733643}
constexpr CLSID CLSID_DocplugImpl = {0x2A91A4AC, 0x0C65, 0x4C67, {0x89, 0x5C, 0x18, 0x14, 0x47, 0x73, 0x36, 0x43}};
// {C66DD079-BDF2-4A57-933B-AECECB0E3933}
constexpr GUID LIBID_DocplugLib = {0xC66DD079, 0xBDF2, 0x4A57, {0x93, 0x3B, 0xAE, 0xCE, 0xCB, 0x0E, 0x39, 0x33}};
// {96EBA1A4-8430-4223-9576-C790E59C01F1}
constexpr GUID APPID_Docplug = {0x96EBA1A4, 0x8430, 0x4223, {0x95, 0x76, 0xC7, 0x90, 0xE5, 0x9C, 0x01, 0xF1}};
// {5B8B3068-D4C5-4B0A-BD08-2DC94E5876D9}
constexpr IID IID_IDocplugImpl = {0x5B8B3068, 0xD4C5, 0x4B0A, {0xBD, 0x08, 0x2D, 0xC9, 0x4E, 0x58, 0x76, 0xD9}};
// {E999331B-53C0-4086-BDF5-6A29EF89A736}
constexpr IID IID_IDocplugRibbonCallback = {
    0xE999331B, 0x53C0, 0x4086, {0xBD, 0xF5, 0x6A, 0x29, 0xEF, 0x89, 0xA7, 0x36}};

// A dual interface with no methods of its own.
struct IDocplugImpl : IDispatch {};

namespace VessaDocplug {
// The ribbon's callbacks, reached by name (DISPIDs 42 to 47 of the type library).
struct IRibbonCallback : IDispatch {
    virtual HRESULT OnButtonClicked(IDispatch* ribbonControl) = 0;
    virtual HRESULT OnLoadImage(IDispatch* ribbonControl, IDispatch** ppdispImage) = 0;
    virtual HRESULT OnGetLable(IDispatch* ribbonControl, BSTR* pbstrReturnedVal) = 0;
    virtual HRESULT OnGetEnabled(IDispatch* ribbonControl, VARIANT_BOOL* pvarReturnedVal) = 0;
    virtual HRESULT OnGetDiscription(IDispatch* ribbonControl, BSTR* pbstrReturnedVal) = 0;
    virtual HRESULT OnGetKeyTip(IDispatch* ribbonControl, BSTR* pbstrReturnedVal) = 0;
};
}  // namespace VessaDocplug

class CDocplugImpl : public IDocplugImpl,
                     public _IDTExtensibility2,
                     public IRibbonExtensibility,
                     public VessaDocplug::IRibbonCallback {
public:
    CDocplugImpl();
    virtual ~CDocplugImpl();
    CDocplugImpl(const CDocplugImpl&) = delete;
    CDocplugImpl& operator=(const CDocplugImpl&) = delete;

    // ---- IUnknown and IDispatch (the ribbon's callbacks) ----
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetTypeInfoCount(UINT* count) override;
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return DISP_E_BADINDEX; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
    HRESULT Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override;

    // ---- _IDTExtensibility2 ----
    // 0; the failure of the first host call that failed; -1 when the event subscription fails;
    // E_NOTIMPL when the application is none of the three office programs.
    HRESULT OnConnection(IDispatch* Application, ext_ConnectMode ConnectMode, IDispatch* AddInInst,
                         SAFEARRAY** custom) override;
    HRESULT OnDisconnection(ext_DisconnectMode RemoveMode, SAFEARRAY** custom) override;
    HRESULT OnAddInsUpdate(SAFEARRAY**) override { return S_OK; }
    HRESULT OnStartupComplete(SAFEARRAY**) override { return S_OK; }
    HRESULT OnBeginShutdown(SAFEARRAY**) override { return S_OK; }

    // ---- IRibbonExtensibility ----
    HRESULT GetCustomUI(BSTR RibbonID, BSTR* RibbonXml) override;

    // ---- the ribbon's callbacks ----
    // The save-to-cloud flow; -1 after the never-saved notice, else 0.
    HRESULT OnButtonClicked(IDispatch* ribbonControl) override;
    HRESULT OnLoadImage(IDispatch* ribbonControl, IDispatch** ppdispImage) override;
    HRESULT OnGetLable(IDispatch* ribbonControl, BSTR* pbstrReturnedVal) override;
    HRESULT OnGetEnabled(IDispatch* ribbonControl, VARIANT_BOOL* pvarReturnedVal) override;
    HRESULT OnGetDiscription(IDispatch* ribbonControl, BSTR* pbstrReturnedVal) override;
    HRESULT OnGetKeyTip(IDispatch* ribbonControl, BSTR* pbstrReturnedVal) override;

    // The active document's folder, a backslash and its name; empty when it was never saved or
    // nothing can be read.
    std::wstring getActiveDocumentPath();

    static HRESULT create(IUnknown* outer, REFIID riid, void** ppv);

private:
    template <class Application, class Sink>
    HRESULT connect(Application* application);
    void saveToCloud();
    void showErrorNotice(HWND owner, int code);

    std::atomic<ULONG> refs_{1};
    zplat::TypeLibrary library_;
    Word::_Application* word_ = nullptr;
    Excel::_Application* excel_ = nullptr;
    PowerPoint::_Application* powerPoint_ = nullptr;
    VessaDocplug::HostEventsSink* sink_ = nullptr;
};
