#pragma once
// The sinks the add-in attaches to its host's application events. Their handlers do nothing and
// leave Cancel alone: the subscription only has to succeed for the add-in to connect. A sink holds
// the application with a reference; AddRef and Release answer 1 and the add-in deletes it.
#include "platform/com/PlugInterfaces.h"

namespace VessaDocplug {

class HostEventsSink : public IDispatch {
public:
    HostEventsSink(IUnknown* application, const IID& events, DISPID closeEvent);
    virtual ~HostEventsSink();
    HostEventsSink(const HostEventsSink&) = delete;
    HostEventsSink& operator=(const HostEventsSink&) = delete;

    // Subscribes on the application's connection point of the events.
    HRESULT advise();
    void unadvise();
    bool advised() const { return advised_; }

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetTypeInfoCount(UINT* count) override;
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return DISP_E_BADINDEX; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override;

private:
    IUnknown* application_;
    const IID events_;
    const DISPID closeEvent_;
    IConnectionPoint* point_ = nullptr;
    DWORD cookie_ = 0;
    bool advised_ = false;
};

// Word's DocumentBeforeClose (Doc, Cancel).
class WordEventsSink : public HostEventsSink {
public:
    explicit WordEventsSink(Word::_Application* application)
        : HostEventsSink(application, Word::DIID_ApplicationEvents4, Word::DISPID_DocumentBeforeClose) {}
};

// Excel's WorkbookBeforeClose (Wb, Cancel).
class ExcelEventsSink : public HostEventsSink {
public:
    explicit ExcelEventsSink(Excel::_Application* application)
        : HostEventsSink(application, Excel::DIID_AppEvents, Excel::DISPID_WorkbookBeforeClose) {}
};

// PowerPoint's PresentationClose (Pres).
class PowerPointEventsSink : public HostEventsSink {
public:
    explicit PowerPointEventsSink(PowerPoint::_Application* application)
        : HostEventsSink(application, PowerPoint::DIID_EApplication, PowerPoint::DISPID_PresentationClose) {}
};

}  // namespace VessaDocplug
