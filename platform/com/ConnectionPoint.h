#pragma once
#include "platform/com/ComPtr.h"
#include "platform/com/Dispatch.h"

#include <initializer_list>
#include <vector>

namespace qcom {

class IConnectionPoint;

// An object with outgoing interfaces hands out one connection point per
// outgoing interface.
class IConnectionPointContainer : public IUnknown {
public:
    static constexpr IID iid{0x0a293024, 0x596a, 0x4092, {0xaa, 0x27, 0x66, 0x10, 0xfc, 0x46, 0x5e, 0xa0}};

    // CONNECT_E_NOCONNECTION when the object has no such outgoing interface.
    virtual HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** point) = 0;

protected:
    ~IConnectionPointContainer() = default;
};

// Where a client connects its sink for one outgoing interface.
class IConnectionPoint : public IUnknown {
public:
    static constexpr IID iid{0x1655253d, 0xc22c, 0x42fd, {0x9c, 0x67, 0xd9, 0xa4, 0xd0, 0x79, 0xdc, 0xd4}};

    virtual HRESULT GetConnectionInterface(IID* iid) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) = 0;
    // The sink must answer the outgoing interface's IID or IID_IDispatch.
    // *cookie identifies the connection for Unadvise (never 0).
    virtual HRESULT Advise(IUnknown* sink, uint32_t* cookie) = 0;
    virtual HRESULT Unadvise(uint32_t cookie) = 0;

protected:
    ~IConnectionPoint() = default;
};

inline constexpr const IID& IID_IConnectionPointContainer = IConnectionPointContainer::iid;
inline constexpr const IID& IID_IConnectionPoint = IConnectionPoint::iid;

// A connection point for a dispatch-based outgoing interface, embedded in
// the object that fires the events. Its lifetime is the container's: its
// AddRef and Release go to the container. Loop thread only.
class ConnectionPoint final : public IConnectionPoint {
public:
    // `container` is the embedding object (not referenced: it owns this).
    ConnectionPoint(IConnectionPointContainer* container, const IID& eventsIid, int maxSinks = 1);
    ~ConnectionPoint();
    ConnectionPoint(const ConnectionPoint&) = delete;
    ConnectionPoint& operator=(const ConnectionPoint&) = delete;

    HRESULT QueryInterface(const IID& iid, void** object) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    HRESULT GetConnectionInterface(IID* iid) override;
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override;
    HRESULT Advise(IUnknown* sink, uint32_t* cookie) override;
    HRESULT Unadvise(uint32_t cookie) override;

    bool hasSinks() const { return !sinks_.empty(); }
    const IID& eventsIid() const { return eventsIid_; }

    // Calls every connected sink's Invoke with `dispid` and the arguments in
    // the interface's order (they are passed last first, as dispatch calls
    // expect), synchronously. A sink that disconnects or releases the object
    // from inside its handler is safe. Returns the last failure of a sink, or
    // S_OK (also when no sink is connected).
    HRESULT fire(DISPID dispid, std::initializer_list<Variant> args);
    HRESULT fire(DISPID dispid, const std::vector<Variant>& args);
    HRESULT fire(DISPID dispid, const Variant* args, size_t count) { return fireOn(dispid, args, count); }
    // Arguments the caller keeps owning (shallow values, in order); nothing
    // is copied or freed.
    HRESULT fireValues(DISPID dispid, const VARIANT* args, size_t count);

    // Drops every sink (the object is going away).
    void disconnectAll();

private:
    struct Sink {
        uint32_t cookie;
        ComPtr<IDispatch> dispatch;
    };
    HRESULT fireOn(DISPID dispid, const Variant* args, size_t count);

    IConnectionPointContainer* container_;
    IID eventsIid_;
    int maxSinks_;
    uint32_t nextCookie_ = 1;
    std::vector<Sink> sinks_;
};

} // namespace qcom
