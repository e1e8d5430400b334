#pragma once
// Connection points: how an object with events (an application, an inspector, a mail item) lets
// sinks subscribe (Advise, a cookie back) and unsubscribe (Unadvise), and how it calls them: each
// event is an IDispatch::Invoke of the event's DISPID on every sink, arguments last first.
//
// zplat::ConnectionPoint is one event interface of a source object, kept inside that object: its
// references are the container's, it holds each advised sink with one reference (asked for the
// event interface, else IDispatch) and calls them in the order they were advised. A sink that
// unadvises itself (or another sink) while an event is delivered is not called afterwards.
#include <cstdint>
#include <map>
#include <vector>

#include "platform/Export.h"
#include "platform/com/OleAuto.h"

#define CONNECT_E_NOCONNECTION ((HRESULT)0x80040200u)
#define CONNECT_E_ADVISELIMIT ((HRESULT)0x80040201u)
#define CONNECT_E_CANNOTCONNECT ((HRESULT)0x80040202u)

struct CONNECTDATA {
    IUnknown* pUnk;
    DWORD dwCookie;
};

struct IEnumConnections : IUnknown {
    virtual HRESULT Next(ULONG cConnections, CONNECTDATA* rgcd, ULONG* pcFetched) = 0;
    virtual HRESULT Skip(ULONG cConnections) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnections** ppEnum) = 0;
};

struct IConnectionPointContainer;

struct IConnectionPoint : IUnknown {
    virtual HRESULT GetConnectionInterface(IID* pIID) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) = 0;
    virtual HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) = 0;
    virtual HRESULT Unadvise(DWORD dwCookie) = 0;
    virtual HRESULT EnumConnections(IEnumConnections** ppEnum) = 0;
};

struct IEnumConnectionPoints : IUnknown {
    virtual HRESULT Next(ULONG cConnections, IConnectionPoint** ppCP, ULONG* pcFetched) = 0;
    virtual HRESULT Skip(ULONG cConnections) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnectionPoints** ppEnum) = 0;
};

struct IConnectionPointContainer : IUnknown {
    virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) = 0;
    virtual HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) = 0;
};

// {B196B284-BAB4-101A-B69C-00AA00341D07}
constexpr IID IID_IConnectionPointContainer = {
    0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
// {B196B286-BAB4-101A-B69C-00AA00341D07}
constexpr IID IID_IConnectionPoint = {0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
// {B196B287-BAB4-101A-B69C-00AA00341D07}
constexpr IID IID_IEnumConnections = {0xB196B287, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
// {B196B285-BAB4-101A-B69C-00AA00341D07}
constexpr IID IID_IEnumConnectionPoints = {
    0xB196B285, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

namespace zplat {

class ZPLAT_API ConnectionPoint : public IConnectionPoint {
public:
    // container: the object the point belongs to (not held: it holds the point).
    ConnectionPoint(IConnectionPointContainer* container, REFIID events);
    ~ConnectionPoint() override;
    ConnectionPoint(const ConnectionPoint&) = delete;
    ConnectionPoint& operator=(const ConnectionPoint&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetConnectionInterface(IID* pIID) override;
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override;
    HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override;
    HRESULT Unadvise(DWORD dwCookie) override;
    HRESULT EnumConnections(IEnumConnections** ppEnum) override;

    const IID& events() const { return events_; }
    // Every later Advise answers this failure (S_OK again to accept), as a source that cannot
    // take a sink.
    void refuseAdvise(HRESULT failure) { refusal_ = failure; }
    size_t advisedCount() const { return sinks_.size(); }
    // Calls the event on every sink advised now, arguments given first to last (they are passed
    // last first); the first failure of a sink is returned, the others still called.
    HRESULT fire(DISPID event, std::vector<VARIANT> arguments = {});
    // Drops every sink (their references released), as a source that goes away.
    void disconnectAll();

private:
    IConnectionPointContainer* container_;
    IID events_;
    HRESULT refusal_ = S_OK;
    DWORD nextCookie_ = 1;
    std::map<DWORD, IDispatch*> sinks_;
};

// FindConnectionPoint's answer over a set of points: the one for the interface with one reference
// more, else CONNECT_E_NOCONNECTION.
ZPLAT_API HRESULT findConnectionPoint(const std::vector<ConnectionPoint*>& points, REFIID riid,
                                      IConnectionPoint** found);
// EnumConnectionPoints' answer over a set of points (each held while the enumerator lives).
ZPLAT_API HRESULT enumConnectionPoints(const std::vector<ConnectionPoint*>& points,
                                       IEnumConnectionPoints** out);

}  // namespace zplat
