/*
 * Declares one COM object that implements the five interfaces the mail program uses to talk to the
 * add-in. A single set of IUnknown and IDispatch methods serves all the bases, so they share one
 * reference count and one name lookup. The object is made by create() and is useful between
 * OnConnection and OnDisconnection; outside that time application_ is null and a button click does
 * nothing.
 */
#pragma once
// The mail add-in object: its connection to the mail program, the ribbon and its callbacks, and
// the form region's start-up. Everything it does runs on the mail program's thread.
#include <atomic>

#include "platform/com/OleAuto.h"
#include "platform/com/PlugInterfaces.h"
#include "platform/com/TypeLibrary.h"

namespace VessaMailplug {
// Declared only, because this header needs no more than a pointer. Code that deletes the sink must
// include the full definition.
class InspectorsEventsSink;
}

// {9A329592-15D8-4597-B298-7CB722BDEE5D}
constexpr CLSID CLSID_MailplugImpl = {0x9A329592, 0x15D8, 0x4597, {0xB2, 0x98, 0x7C, 0xB7, 0x22, 0xBD, 0xEE, 0x5D}};
// {C21B900D-EA33-4A0D-9DE7-91F898D1B662}
constexpr GUID LIBID_MailplugLib = {0xC21B900D, 0xEA33, 0x4A0D, {0x9D, 0xE7, 0x91, 0xF8, 0x98, 0xD1, 0xB6, 0x62}};
// {A93EA4B7-C44D-4795-9570-CEF6CC7F4AF0}
constexpr GUID APPID_Mailplug = {0xA93EA4B7, 0xC44D, 0x4795, {0x95, 0x70, 0xCE, 0xF6, 0xCC, 0x7F, 0x4A, 0xF0}};
// {5D0F3A6E-2C41-4B8F-9E27-81C4D6A3B5F2}
constexpr IID IID_IMailplugImpl = {0x5D0F3A6E, 0x2C41, 0x4B8F, {0x9E, 0x27, 0x81, 0xC4, 0xD6, 0xA3, 0xB5, 0xF2}};
// {E3B7C915-6A2D-4F08-B1D4-9C5E7A2F6B13}
constexpr IID IID_IRibbonCallback = {0xE3B7C915, 0x6A2D, 0x4F08, {0xB1, 0xD4, 0x9C, 0x5E, 0x7A, 0x2F, 0x6B, 0x13}};

// A dual interface with no methods of its own.
struct IMailplugImpl : IDispatch {};

// The ribbon's callbacks, reached by name (DISPIDs 42 to 47 of the type library).
struct IRibbonCallback : IDispatch {
    // The ids follow the order of declaration: 42 for this method up to 47 for OnGetKeyTip. Invoke
    // relies on that mapping, and the names must match the type library as they are spelled.
    virtual HRESULT OnButtonClicked(IDispatch* ribbonControl) = 0;
    // The caller receives the picture through ppdispImage, which is null when the control is not
    // the add-in's button.
    virtual HRESULT OnLoadImage(IDispatch* ribbonControl, IDispatch** ppdispImage) = 0;
    // The returned string is newly allocated and belongs to the caller, as with the other two
    // string callbacks.
    virtual HRESULT OnGetLable(IDispatch* ribbonControl, BSTR* pbstrReturnedVal) = 0;
    virtual HRESULT OnGetEnabled(IDispatch* ribbonControl, VARIANT_BOOL* pvarReturnedVal) = 0;
    virtual HRESULT OnGetDiscription(IDispatch* ribbonControl, BSTR* pbstrReturnedVal) = 0;
    virtual HRESULT OnGetKeyTip(IDispatch* ribbonControl, BSTR* pbstrReturnedVal) = 0;
};

// Lifetime is by reference count: Release deletes the object at zero, so it must live on the heap
// and must not be deleted directly.
class CMailplugImpl : public IMailplugImpl,
                      public _IDTExtensibility2,
                      public IRibbonExtensibility,
                      public IRibbonCallback,
                      public Outlook::_FormRegionStartup {
public:
    CMailplugImpl();
    virtual ~CMailplugImpl();
    // A copy would share the application reference and the sink pointer, and both objects would
    // then release them.
    CMailplugImpl(const CMailplugImpl&) = delete;
    CMailplugImpl& operator=(const CMailplugImpl&) = delete;

    // ---- IUnknown and IDispatch (the ribbon's callbacks first) ----
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetTypeInfoCount(UINT* count) override;
    // Goes with a type info count of 0: no index is valid.
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return DISP_E_BADINDEX; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
    HRESULT Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override;

    // ---- _IDTExtensibility2 ----
    HRESULT OnConnection(IDispatch* Application, ext_ConnectMode ConnectMode, IDispatch* AddInInst,
                         SAFEARRAY** custom) override;
    HRESULT OnDisconnection(ext_DisconnectMode RemoveMode, SAFEARRAY** custom) override;
    // Setup and teardown are done wholly in OnConnection and OnDisconnection, so the remaining
    // notifications have nothing to do.
    HRESULT OnAddInsUpdate(SAFEARRAY**) override { return E_NOTIMPL; }
    HRESULT OnStartupComplete(SAFEARRAY**) override { return E_NOTIMPL; }
    HRESULT OnBeginShutdown(SAFEARRAY**) override { return E_NOTIMPL; }

    // ---- IRibbonExtensibility ----
    HRESULT GetCustomUI(BSTR RibbonID, BSTR* RibbonXml) override;

    // ---- IRibbonCallback ----
    HRESULT OnButtonClicked(IDispatch* ribbonControl) override;
    HRESULT OnLoadImage(IDispatch* ribbonControl, IDispatch** ppdispImage) override;
    HRESULT OnGetLable(IDispatch* ribbonControl, BSTR* pbstrReturnedVal) override;
    HRESULT OnGetEnabled(IDispatch* ribbonControl, VARIANT_BOOL* pvarReturnedVal) override;
    HRESULT OnGetDiscription(IDispatch* ribbonControl, BSTR* pbstrReturnedVal) override;
    HRESULT OnGetKeyTip(IDispatch* ribbonControl, BSTR* pbstrReturnedVal) override;

    // ---- _FormRegionStartup ----
    HRESULT GetFormRegionStorage(BSTR FormRegionName, IDispatch* Item, LONG LCID, Outlook::OlFormRegionMode Mode,
                                 Outlook::OlFormRegionSize Size, VARIANT* Storage) override;
    HRESULT BeforeFormRegionShow(Outlook::_FormRegion* FormRegion) override;
    HRESULT GetFormRegionManifest(BSTR FormRegionName, LONG LCID, VARIANT* Manifest) override;
    HRESULT GetFormRegionIcon(BSTR FormRegionName, LONG LCID, Outlook::OlFormRegionIcon Icon, VARIANT* Result) override;

    // Refuses aggregation. On success the caller holds the only reference; on failure nothing is
    // left behind.
    static HRESULT create(IUnknown* outer, REFIID riid, void** ppv);

private:
    // Can be called repeatedly, since it nulls the pointer after releasing it.
    void releaseApplication();

    // Starts at 1 for the creator, so that a QueryInterface and Release pair inside create()
    // cannot destroy the object too early.
    std::atomic<ULONG> refs_{1};
    // Loaded once in the constructor and used to turn callback names into ids.
    zplat::TypeLibrary library_;
    // A counted reference, null before connection, after disconnection, and when the host is not
    // the mail program.
    Outlook::_Application* application_ = nullptr;
    // Owned by this object. Deleting it ends the inspector events, which is why OnDisconnection
    // and the destructor both do so.
    VessaMailplug::InspectorsEventsSink* inspectorsSink_ = nullptr;
};
