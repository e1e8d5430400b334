#pragma once
// The objects a host hands to plug-ins, counted: every one enters the ledger when it is made and
// leaves it when its last reference goes, so that at release the host can say which objects a
// plug-in still holds (and how many references), and which event sinks are still advised.
//
// A host object answers QueryInterface for IUnknown, IDispatch and the interface ids it is given,
// and IDispatch by name for the members it lists (GetIDsOfNames without regard to letter case,
// Invoke by DISPID), so that automation reaches its properties and methods as the vtable does.
#include <atomic>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/com/ConnectionPoints.h"
#include "platform/com/OleAuto.h"

namespace plughosts {

class Ledger {
public:
    static Ledger& get();

    void born(IUnknown* object, const char* kind);
    void died(IUnknown* object);
    void refsChanged(IUnknown* object, ULONG refs);
    void addSource(zplat::ConnectionPoint* point);
    void removeSource(zplat::ConnectionPoint* point);

    struct Left {
        std::string kind;
        ULONG refs = 0;
    };
    // Objects alive now, in the order they were made.
    std::vector<Left> live() const;
    size_t liveCount() const;
    // Sinks still advised on every event source of the host.
    size_t advisedSinks() const;
    // Objects made since the start (for stress figures).
    size_t madeCount() const { return made_; }

private:
    struct Entry {
        IUnknown* object;
        std::string kind;
        ULONG refs;
        size_t serial;
    };
    mutable std::mutex lock_;
    std::vector<Entry> entries_;
    std::set<zplat::ConnectionPoint*> sources_;
    size_t made_ = 0;
};

// One member reached through IDispatch: flags says how it was asked (DISPATCH_PROPERTYGET,
// DISPATCH_METHOD, ...); the arguments are in automation's order (last first).
struct DispatchMember {
    const wchar_t* name;
    DISPID id;
    std::function<HRESULT(WORD flags, DISPPARAMS* params, VARIANT* result)> call;
};

template <class Primary>
class HostObject : public Primary {
public:
    HostObject(const char* kind, std::initializer_list<IID> ids) : ids_(ids) {
        Ledger::get().born(this, kind);
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        bool mine = riid == IID_IUnknown || riid == IID_IDispatch;
        for (const IID& id : ids_) mine = mine || riid == id;
        if (mine) {
            *ppv = static_cast<Primary*>(this);
        } else if (void* other = otherInterface(riid)) {
            *ppv = other;
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override {
        const ULONG now = ++refs_;
        Ledger::get().refsChanged(this, now);
        return now;
    }
    ULONG Release() override {
        const ULONG now = --refs_;
        if (now == 0) {
            Ledger::get().died(this);
            delete this;
        } else {
            Ledger::get().refsChanged(this, now);
        }
        return now;
    }

    HRESULT GetTypeInfoCount(UINT* count) override {
        if (count == nullptr) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info != nullptr) *info = nullptr;
        return DISP_E_BADINDEX;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
    HRESULT Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                   UINT*) override {
        for (const DispatchMember& m : members_) {
            if (m.id == member) {
                DISPPARAMS none{nullptr, nullptr, 0, 0};
                return m.call(flags, params != nullptr ? params : &none, result);
            }
        }
        return DISP_E_MEMBERNOTFOUND;
    }

protected:
    virtual ~HostObject() = default;
    // Interfaces besides Primary (an event source's IConnectionPointContainer, say): the pointer
    // without a reference added, or null.
    virtual void* otherInterface(REFIID) { return nullptr; }
    void member(const wchar_t* name, DISPID id, std::function<HRESULT(WORD, DISPPARAMS*, VARIANT*)> call) {
        members_.push_back(DispatchMember{name, id, std::move(call)});
    }
    // A read-only property from a getter of the interface's own form.
    template <class T>
    void property(const wchar_t* name, DISPID id, std::function<HRESULT(T*)> getter);

private:
    std::atomic<ULONG> refs_{1};
    std::vector<IID> ids_;
    std::vector<DispatchMember> members_;
};

// GetIDsOfNames over a member list: the first name only (letter case aside).
HRESULT dispatchIdsOf(const std::vector<DispatchMember>& members, LPOLESTR* names, UINT count, DISPID* ids);
// The value of a property getter's out parameter as a VARIANT result (BSTR, VARIANT_BOOL, LONG,
// int, interface pointers).
void toVariant(BSTR value, VARIANT* out);
void toVariant(VARIANT_BOOL value, VARIANT* out);
void toVariant(LONG value, VARIANT* out);
void toVariant(IDispatch* value, VARIANT* out);
template <class I>
void toVariant(I* value, VARIANT* out) {
    toVariant(static_cast<IDispatch*>(value), out);
}

template <class Primary>
HRESULT HostObject<Primary>::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    return dispatchIdsOf(members_, names, count, ids);
}

template <class Primary>
template <class T>
void HostObject<Primary>::property(const wchar_t* name, DISPID id, std::function<HRESULT(T*)> getter) {
    member(name, id, [getter](WORD flags, DISPPARAMS*, VARIANT* result) -> HRESULT {
        if ((flags & DISPATCH_PROPERTYGET) == 0) return DISP_E_MEMBERNOTFOUND;
        T value{};
        const HRESULT hr = getter(&value);
        if (FAILED(hr)) return hr;
        VARIANT converted;
        VariantInit(&converted);
        toVariant(value, &converted);
        if (result == nullptr) return VariantClear(&converted);
        *result = converted;
        return S_OK;
    });
}

// An event source's connection points, answering IConnectionPointContainer for its owner (whose
// references it shares). Every point is known to the ledger while it lives.
class EventSource : public IConnectionPointContainer {
public:
    EventSource(IUnknown* owner, std::initializer_list<IID> events);
    ~EventSource();
    EventSource(const EventSource&) = delete;
    EventSource& operator=(const EventSource&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppv) override { return owner_->QueryInterface(riid, ppv); }
    ULONG AddRef() override { return owner_->AddRef(); }
    ULONG Release() override { return owner_->Release(); }
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override;
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;

    zplat::ConnectionPoint& point(size_t i = 0) { return *points_[i]; }
    // Every later Advise on every point of this source answers failure (S_OK accepts again).
    void refuseAdvise(HRESULT failure);
    size_t advised() const;

private:
    IUnknown* owner_;
    std::vector<zplat::ConnectionPoint*> points_;
};

}  // namespace plughosts
