/*
 * Connects an IDispatch sink to one event interface of a host application. advise() goes from the
 * application to its connection point container and on to the point for events_, then keeps that
 * point and the cookie, which unadvise() needs to end the subscription. The destructor ends the
 * subscription before it gives up the application.
 */
#include "docplug/DocplugEvents.h"

namespace VessaDocplug {

HostEventsSink::HostEventsSink(IUnknown* application, const IID& events, DISPID closeEvent)
    : application_(application), events_(events), closeEvent_(closeEvent) {
    if (application_ != nullptr) application_->AddRef();
}

HostEventsSink::~HostEventsSink() {
    unadvise();
    if (application_ != nullptr) application_->Release();
}

HRESULT HostEventsSink::advise() {
    if (advised_) return S_OK;
    if (application_ == nullptr) return E_POINTER;
    IConnectionPointContainer* points = nullptr;
    HRESULT hr = application_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&points));
    if (FAILED(hr) || points == nullptr) return FAILED(hr) ? hr : E_NOINTERFACE;
    hr = points->FindConnectionPoint(events_, &point_);
    points->Release();
    // point_ goes back to null on each failure from here on, because unadvise() takes a non-null
    // point_ as a reference it has to release.
    if (FAILED(hr) || point_ == nullptr) {
        point_ = nullptr;
        return FAILED(hr) ? hr : E_FAIL;
    }
    hr = point_->Advise(static_cast<IDispatch*>(this), &cookie_);
    if (FAILED(hr)) {
        point_->Release();
        point_ = nullptr;
        return hr;
    }
    advised_ = true;
    return S_OK;
}

void HostEventsSink::unadvise() {
    if (point_ == nullptr) return;
    if (advised_) point_->Unadvise(cookie_);
    point_->Release();
    point_ = nullptr;
    advised_ = false;
}

HRESULT HostEventsSink::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    // The event interface's own IID is accepted too, since a connection point asks the sink for
    // it; as a dispinterface it is served by the same IDispatch pointer.
    if (riid != IID_IUnknown && riid != IID_IDispatch && riid != events_) return E_NOINTERFACE;
    *ppv = static_cast<IDispatch*>(this);
    return S_OK;
}

HRESULT HostEventsSink::GetTypeInfoCount(UINT* count) {
    if (count != nullptr) *count = 0;
    return S_OK;
}

HRESULT HostEventsSink::Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
    // The close events are taken and nothing is done: Cancel stays as the host set it.
    return member == closeEvent_ ? S_OK : DISP_E_MEMBERNOTFOUND;
}

}  // namespace VessaDocplug
