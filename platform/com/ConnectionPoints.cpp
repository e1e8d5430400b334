/*
 * Connects event sinks to an object and calls them. Advise stores a sink's interface in sinks_
 * under a new cookie, fire calls Invoke on the stored sinks, and Unadvise or disconnectAll
 * releases them. A connection point has no reference count of its own: AddRef and Release go to
 * its container, so a client that holds a point keeps the container alive. Enumerators work on a
 * list copied when they are made, so later changes to the connections do not show in them.
 */
#include "platform/com/ConnectionPoints.h"

#include <atomic>
#include <utility>

namespace {

IUnknown* unknownOf(const CONNECTDATA& item) { return item.pUnk; }
IUnknown* unknownOf(IConnectionPoint* item) { return item; }

// A snapshot of connections or of connection points, each item held while the enumerator lives
// and handed out with a reference of its own.
template <class Interface, class Item>
class Enumerator : public Interface {
public:
    Enumerator(std::vector<Item> items, const IID& iid) : items_(std::move(items)), iid_(iid) {
        // Reads items_, not the parameter, which has been moved from by now.
        for (const Item& item : items_) unknownOf(item)->AddRef();
    }
    ~Enumerator() {
        for (const Item& item : items_) unknownOf(item)->Release();
    }
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        if (riid == IID_IUnknown || riid == iid_) {
            *ppv = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT Next(ULONG count, Item* out, ULONG* fetched) override {
        if (out == nullptr || (count > 1 && fetched == nullptr)) return E_POINTER;
        ULONG n = 0;
        while (n < count && at_ < items_.size()) {
            out[n] = items_[at_++];
            unknownOf(out[n])->AddRef();
            ++n;
        }
        if (fetched != nullptr) *fetched = n;
        // With three items, position 2 and a count of 2, one item is handed out, fetched becomes 1
        // and the result is S_FALSE.
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override {
        const size_t left = items_.size() - at_;
        // The count is compared with what is left, so that no sum can overflow. With 5 items at
        // position 3, skipping 2 ends at 5 with S_OK, and skipping 3 also ends at 5 but with
        // S_FALSE.
        at_ = count >= left ? items_.size() : at_ + count;
        return count <= left ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        at_ = 0;
        return S_OK;
    }
    HRESULT Clone(Interface** out) override {
        if (out == nullptr) return E_POINTER;
        auto* copy = new Enumerator(items_, iid_);
        copy->at_ = at_;
        *out = copy;
        return S_OK;
    }

private:
    std::vector<Item> items_;
    // A reference, not a copy: the IID passed in must outlive the enumerator and its clones.
    const IID& iid_;
    size_t at_ = 0;
    std::atomic<ULONG> refs_{1};
};

using ConnectionEnum = Enumerator<IEnumConnections, CONNECTDATA>;

}  // namespace

namespace zplat {

ConnectionPoint::ConnectionPoint(IConnectionPointContainer* container, REFIID events)
    : container_(container), events_(events) {}

ConnectionPoint::~ConnectionPoint() { disconnectAll(); }

HRESULT ConnectionPoint::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IConnectionPoint) {
        *ppv = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG ConnectionPoint::AddRef() { return container_->AddRef(); }
ULONG ConnectionPoint::Release() { return container_->Release(); }

HRESULT ConnectionPoint::GetConnectionInterface(IID* pIID) {
    if (pIID == nullptr) return E_POINTER;
    *pIID = events_;
    return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** ppCPC) {
    if (ppCPC == nullptr) return E_POINTER;
    *ppCPC = container_;
    container_->AddRef();
    return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
    if (cookie != nullptr) *cookie = 0;
    if (sink == nullptr || cookie == nullptr) return E_POINTER;
    if (FAILED(refusal_)) return refusal_;
    IDispatch* events = nullptr;
    if (FAILED(sink->QueryInterface(events_, reinterpret_cast<void**>(&events))) || events == nullptr) {
        // A sink that does not answer to the event interface's id is still accepted when it offers
        // IDispatch, because fire reaches sinks through Invoke alone.
        if (FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&events))) || events == nullptr)
            return CONNECT_E_CANNOTCONNECT;
    }
    *cookie = nextCookie_++;
    // The reference QueryInterface gave passes to the map, and Unadvise or disconnectAll releases
    // it.
    sinks_[*cookie] = events;
    return S_OK;
}

HRESULT ConnectionPoint::Unadvise(DWORD cookie) {
    auto found = sinks_.find(cookie);
    if (found == sinks_.end()) return CONNECT_E_NOCONNECTION;
    IDispatch* sink = found->second;
    // Removed from the map before Release, which may destroy the sink and run code that calls back
    // into this point.
    sinks_.erase(found);
    sink->Release();
    return S_OK;
}

HRESULT ConnectionPoint::EnumConnections(IEnumConnections** ppEnum) {
    if (ppEnum == nullptr) return E_POINTER;
    std::vector<CONNECTDATA> items;
    for (const auto& s : sinks_) items.push_back(CONNECTDATA{s.second, s.first});
    *ppEnum = new ConnectionEnum(std::move(items), IID_IEnumConnections);
    return S_OK;
}

HRESULT ConnectionPoint::fire(DISPID event, std::vector<VARIANT> arguments) {
    // DISPPARAMS takes its arguments last first: for arguments a, b, c the sink gets the array c,
    // b, a.
    std::vector<VARIANT> lastFirst(arguments.rbegin(), arguments.rend());
    // A sink may change sinks_ during its call, which could invalidate an iterator, so the loop
    // goes by copied cookies. A sink added meanwhile does not get this event.
    std::vector<DWORD> cookies;
    for (const auto& s : sinks_) cookies.push_back(s.first);
    HRESULT first = S_OK;
    for (DWORD cookie : cookies) {
        auto found = sinks_.find(cookie);
        if (found == sinks_.end()) continue;  // unadvised by a sink called before it
        DISPPARAMS params{lastFirst.empty() ? nullptr : lastFirst.data(), nullptr,
                          static_cast<UINT>(lastFirst.size()), 0};
        // The sink may unadvise and delete itself inside: it is not touched after the call.
        const HRESULT hr = found->second->Invoke(event, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                                                 nullptr, nullptr, nullptr);
        // A failing sink does not stop the others, and the earliest failure is kept: results S_OK,
        // E_FAIL, E_ABORT give E_FAIL.
        if (FAILED(hr) && SUCCEEDED(first)) first = hr;
    }
    return first;
}

void ConnectionPoint::disconnectAll() {
    std::map<DWORD, IDispatch*> sinks;
    // Empties sinks_ before the first Release, so that a sink calling Unadvise while it is
    // released finds no connection and is not released twice.
    sinks.swap(sinks_);
    for (auto& s : sinks) s.second->Release();
}

HRESULT findConnectionPoint(const std::vector<ConnectionPoint*>& points, REFIID riid, IConnectionPoint** found) {
    if (found == nullptr) return E_POINTER;
    *found = nullptr;
    for (ConnectionPoint* point : points) {
        if (point->events() == riid) {
            point->AddRef();
            *found = point;
            return S_OK;
        }
    }
    return CONNECT_E_NOCONNECTION;
}

HRESULT enumConnectionPoints(const std::vector<ConnectionPoint*>& points, IEnumConnectionPoints** out) {
    if (out == nullptr) return E_POINTER;
    // The enumerator's constructor takes a reference on each point, which lands on its container,
    // so the points stay valid while the enumerator lives.
    std::vector<IConnectionPoint*> items(points.begin(), points.end());
    *out =
        new Enumerator<IEnumConnectionPoints, IConnectionPoint*>(std::move(items), IID_IEnumConnectionPoints);
    return S_OK;
}

}  // namespace zplat
