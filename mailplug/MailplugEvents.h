#pragma once
// The mail add-in's per-mail objects: the wrappers that tie an open mail to its mail key, the
// event sinks on the inspectors, the inspector, the mail item and the form region, and the form
// region's object that holds the upload window. Everything here runs on the mail program's thread.
//
// The sinks answer AddRef and Release with 1 and are deleted explicitly: the inspector's and the
// form region's sink delete themselves when their Close has been handled, the item's when the
// close goes ahead.
#include <map>
#include <memory>
#include <string>

#include "mailplug/LinksParagraph.h"
#include "platform/com/PlugInterfaces.h"

namespace VessaMailplug {

class MailplugFrame;

// The property of a compose mail that holds its key.
extern const wchar_t kMailKeyProperty[];

// An IDispatch sink advised on one connection point of a source.
class EventSink : public IDispatch {
public:
    explicit EventSink(const IID& events);
    virtual ~EventSink();
    EventSink(const EventSink&) = delete;
    EventSink& operator=(const EventSink&) = delete;

    HRESULT advise(IUnknown* source);
    void detach();
    bool advised() const { return point_ != nullptr; }

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetTypeInfoCount(UINT* count) override;
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return DISP_E_BADINDEX; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override;

protected:
    virtual void onEvent(DISPID member, DISPPARAMS* params) = 0;
    // The sink is deleted once the event that asked for it has been handled.
    void deleteWhenDone() { deleteWhenDone_ = true; }

private:
    IID events_;
    IConnectionPoint* point_ = nullptr;
    DWORD cookie_ = 0;
    int depth_ = 0;
    bool deleteWhenDone_ = false;
};

class InspectorsEventsSink : public EventSink {
public:
    // Advises at once; unadvises when deleted.
    explicit InspectorsEventsSink(Outlook::_Inspectors* inspectors);
    ~InspectorsEventsSink() override;

protected:
    void onEvent(DISPID member, DISPPARAMS* params) override;

private:
    Outlook::_Inspectors* inspectors_;
};

class InspectorEvents_10Sink : public EventSink {
public:
    InspectorEvents_10Sink(Outlook::_Inspector* inspector, std::wstring key);
    ~InspectorEvents_10Sink() override;
    HRESULT attach() { return advise(inspector_); }

protected:
    void onEvent(DISPID member, DISPPARAMS* params) override;

private:
    Outlook::_Inspector* inspector_;
    std::wstring key_;
};

class ItemEvents_10Sink : public EventSink {
public:
    ItemEvents_10Sink(Outlook::_MailItem* item, std::wstring key);
    ~ItemEvents_10Sink() override;
    // Advises on a mail not sent, giving it the key property first when it has none.
    HRESULT attach();

protected:
    void onEvent(DISPID member, DISPPARAMS* params) override;

private:
    void onClose(VARIANT_BOOL* cancel);
    void onSend(VARIANT_BOOL* cancel);
    Outlook::_MailItem* item_;
    std::wstring key_;
};

class InspectorWrapper;

// The mail's form region and the upload window inside it.
class FormRegion {
public:
    FormRegion();
    ~FormRegion();
    FormRegion(const FormRegion&) = delete;
    FormRegion& operator=(const FormRegion&) = delete;

    // 0 with the window made inside the region's "ProgressContainer"; -1 otherwise.
    int init(InspectorWrapper* wrapper, Outlook::_FormRegion* region, const std::wstring& key);
    // The upload window, null once it has been destroyed.
    MailplugFrame* window() const;
    void regionClosed();

    class FormRegionEventsSink : public EventSink {
    public:
        explicit FormRegionEventsSink(FormRegion* owner);

    protected:
        void onEvent(DISPID member, DISPPARAMS* params) override;

    private:
        FormRegion* owner_;
    };

private:
    Outlook::_FormRegion* region_ = nullptr;
    FormRegionEventsSink* sink_ = nullptr;
    MailplugFrame* frame_ = nullptr;
    HWND frameWindow_ = nullptr;
};

class InspectorWrapper {
public:
    explicit InspectorWrapper(Outlook::_Inspector* inspector);
    virtual ~InspectorWrapper();
    InspectorWrapper(const InspectorWrapper&) = delete;
    InspectorWrapper& operator=(const InspectorWrapper&) = delete;

    virtual HRESULT Startup();
    virtual void Shutdown() { started_ = false; }

    const std::wstring& key() const { return key_; }
    Outlook::_Inspector* inspector() const { return inspector_; }

protected:
    bool started_ = false;
    Outlook::_Inspector* inspector_;
    std::wstring key_;
    InspectorEvents_10Sink* inspectorSink_ = nullptr;
};

class MailItemInspectorWrapper : public InspectorWrapper {
public:
    explicit MailItemInspectorWrapper(Outlook::_Inspector* inspector);
    ~MailItemInspectorWrapper() override;
    HRESULT Startup() override;

    FormRegion* formRegion() const { return formRegion_.get(); }
    void setFormRegion(std::unique_ptr<FormRegion> region) { formRegion_ = std::move(region); }
    // The upload window of the mail, null when its region was never shown or is gone.
    MailplugFrame* window() const { return formRegion_ ? formRegion_->window() : nullptr; }

private:
    std::unique_ptr<FormRegion> formRegion_;
};

// The wrappers of the open mails by their keys, owned by the map.
std::map<std::wstring, MailItemInspectorWrapper*>& mailWrappers();
MailItemInspectorWrapper* wrapperOf(const std::wstring& key);
// The window of the key's mail, when it has one.
MailplugFrame* windowOf(const std::wstring& key);

// The value of the mail's key property; empty when it has none. found tells whether it exists.
std::wstring readMailKey(Outlook::_MailItem* item, bool* found = nullptr);
// The inspector's item as a mail item (referenced), or null.
Outlook::_MailItem* mailItemOf(Outlook::_Inspector* inspector);

// Writes the links paragraph into the mail of that key: 0 when nothing had to be written or the
// body was written, the failure of writing the body, -1 when the mail or its body tag cannot be
// found. A mail whose wrapper has gone gets nothing.
int writeLinksParagraph(const std::wstring& key, const MailLinks& links);

// ---- the add-in's functions ----
bool isServiceAvailable();
std::wstring loadCommonText(const std::wstring& key);
// A message box with no owner and the caption "Vessa".
int showMessage(const std::wstring& textKey, UINT type);

}  // namespace VessaMailplug
