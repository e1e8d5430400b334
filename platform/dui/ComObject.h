#pragma once
// The reference count and the QueryInterface answer of the small COM objects this library and the
// file choosers hand out: each offers one interface (and those it derives from), starts with one
// reference for its maker and deletes itself on the last Release.
#include <atomic>
#include <initializer_list>

#include "platform/com/Com.h"

namespace dui {

template <class Interface>
class ComObject : public Interface {
public:
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

protected:
    // What QueryInterface answers: this object as Interface for IID_IUnknown and each of ids,
    // E_NOINTERFACE and a null pointer for anything else.
    HRESULT offer(REFIID riid, void** ppv, std::initializer_list<const IID*> ids) {
        if (ppv == nullptr) return E_POINTER;
        bool known = riid == IID_IUnknown;
        for (const IID* id : ids) known = known || riid == *id;
        if (known) {
            *ppv = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }

private:
    std::atomic<ULONG> refs_{1};
};

}  // namespace dui
