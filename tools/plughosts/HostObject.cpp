/*
 * Tracks the COM objects and event sources that hosts hand out, and does the name lookup and
 * result packing behind their IDispatch. HostObject's constructor, AddRef and Release report to
 * the single Ledger, which one mutex guards, so objects may be counted from several threads. An
 * EventSource enters its connection points there too, and advisedSinks adds up their sinks. The
 * pointers in the Ledger are borrowed: it adds no reference, so each must be taken out before its
 * object is deleted.
 */
#include "tools/plughosts/HostObject.h"

#include <algorithm>
#include <cwchar>

namespace plughosts {

Ledger& Ledger::get() {
    static Ledger* ledger = new Ledger;  // objects may still go at exit
    return *ledger;
}

void Ledger::born(IUnknown* object, const char* kind) {
    std::lock_guard<std::mutex> guard(lock_);
    // The count starts at 1 because HostObject's refs_ does; the constructor makes no refsChanged
    // call for that first reference.
    entries_.push_back(Entry{object, kind, 1, made_++});
}

void Ledger::died(IUnknown* object) {
    std::lock_guard<std::mutex> guard(lock_);
    auto it =
        std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.object == object; });
    if (it != entries_.end()) entries_.erase(it);
}

void Ledger::refsChanged(IUnknown* object, ULONG refs) {
    std::lock_guard<std::mutex> guard(lock_);
    // The newest objects change most often: look from the back.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (it->object == object) {
            it->refs = refs;
            return;
        }
    }
}

void Ledger::addSource(zplat::ConnectionPoint* point) {
    std::lock_guard<std::mutex> guard(lock_);
    sources_.insert(point);
}

void Ledger::removeSource(zplat::ConnectionPoint* point) {
    std::lock_guard<std::mutex> guard(lock_);
    sources_.erase(point);
}

std::vector<Ledger::Left> Ledger::live() const {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<Left> left;
    for (const Entry& e : entries_) left.push_back(Left{e.kind, e.refs});
    return left;
}

size_t Ledger::liveCount() const {
    std::lock_guard<std::mutex> guard(lock_);
    return entries_.size();
}

size_t Ledger::advisedSinks() const {
    std::lock_guard<std::mutex> guard(lock_);
    size_t n = 0;
    for (zplat::ConnectionPoint* point : sources_) n += point->advisedCount();
    return n;
}

// With count 2 and a known first name, ids[0] gets its DISPID, ids[1] becomes DISPID_UNKNOWN and
// the result is DISP_E_UNKNOWNNAME: named arguments aren't resolved.
HRESULT dispatchIdsOf(const std::vector<DispatchMember>& members, LPOLESTR* names, UINT count, DISPID* ids) {
    if (names == nullptr || ids == nullptr) return E_POINTER;
    HRESULT result = S_OK;
    for (UINT i = 0; i < count; ++i) {
        ids[i] = DISPID_UNKNOWN;
        if (i == 0 && names[0] != nullptr) {
            for (const DispatchMember& m : members) {
                // The search goes on after a match, so of two members with the same name the later
                // one wins.
                if (wcscasecmp(m.name, names[0]) == 0) ids[0] = m.id;
            }
        }
        if (ids[i] == DISPID_UNKNOWN) result = DISP_E_UNKNOWNNAME;
    }
    return result;
}

void toVariant(BSTR value, VARIANT* out) {
    out->vt = VT_BSTR;
    out->bstrVal = value;  // the getter's text is handed over
}

void toVariant(VARIANT_BOOL value, VARIANT* out) {
    out->vt = VT_BOOL;
    out->boolVal = value;
}

void toVariant(LONG value, VARIANT* out) {
    out->vt = VT_I4;
    out->lVal = value;
}

void toVariant(IDispatch* value, VARIANT* out) {
    out->vt = VT_DISPATCH;
    out->pdispVal = value;  // the getter's reference is handed over
}

EventSource::EventSource(IUnknown* owner, std::initializer_list<IID> events) : owner_(owner) {
    for (const IID& id : events) {
        points_.push_back(new zplat::ConnectionPoint(this, id));
        Ledger::get().addSource(points_.back());
    }
}

EventSource::~EventSource() {
    for (zplat::ConnectionPoint* point : points_) {
        // Leaves the ledger before the delete, or advisedSinks on another thread could walk into a
        // freed point. The sinks are let go in between, while the point still exists.
        Ledger::get().removeSource(point);
        point->disconnectAll();
        delete point;
    }
}

HRESULT EventSource::EnumConnectionPoints(IEnumConnectionPoints** ppEnum) {
    return zplat::enumConnectionPoints(points_, ppEnum);
}

HRESULT EventSource::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
    return zplat::findConnectionPoint(points_, riid, ppCP);
}

void EventSource::refuseAdvise(HRESULT failure) {
    for (zplat::ConnectionPoint* point : points_) point->refuseAdvise(failure);
}

size_t EventSource::advised() const {
    size_t n = 0;
    for (zplat::ConnectionPoint* point : points_) n += point->advisedCount();
    return n;
}

}  // namespace plughosts
