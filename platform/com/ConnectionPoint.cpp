#include "platform/com/ConnectionPoint.h"

namespace qcom {

ConnectionPoint::ConnectionPoint(IConnectionPointContainer* container, const IID& eventsIid, int maxSinks)
    : container_(container), eventsIid_(eventsIid), maxSinks_(maxSinks)
{
}

ConnectionPoint::~ConnectionPoint() = default;

HRESULT ConnectionPoint::QueryInterface(const IID& iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IConnectionPoint) {
        *object = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

uint32_t ConnectionPoint::AddRef() { return container_->AddRef(); }

uint32_t ConnectionPoint::Release() { return container_->Release(); }

HRESULT ConnectionPoint::GetConnectionInterface(IID* iid)
{
    if (!iid)
        return E_POINTER;
    *iid = eventsIid_;
    return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container)
{
    if (!container)
        return E_POINTER;
    *container = container_;
    container_->AddRef();
    return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* sink, uint32_t* cookie)
{
    if (!cookie)
        return E_POINTER;
    *cookie = 0;
    if (!sink)
        return E_POINTER;
    if (maxSinks_ > 0 && int(sinks_.size()) >= maxSinks_)
        return CONNECT_E_ADVISELIMIT;
    // The events are dispatch calls either way; a sink answering the events
    // IID is a dispatch interface too.
    ComPtr<IDispatch> dispatch;
    if (FAILED(sink->QueryInterface(eventsIid_, dispatch.outVoid())) || !dispatch) {
        if (FAILED(sink->QueryInterface(IID_IDispatch, dispatch.outVoid())) || !dispatch)
            return CONNECT_E_CANNOTCONNECT;
    }
    const uint32_t c = nextCookie_++;
    if (nextCookie_ == 0)
        nextCookie_ = 1;
    sinks_.push_back({c, std::move(dispatch)});
    *cookie = c;
    return S_OK;
}

HRESULT ConnectionPoint::Unadvise(uint32_t cookie)
{
    for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
        if (it->cookie == cookie) {
            // Release after erasing: the sink's destructor may call back.
            ComPtr<IDispatch> gone = std::move(it->dispatch);
            sinks_.erase(it);
            return S_OK;
        }
    }
    return CONNECT_E_NOCONNECTION;
}

void ConnectionPoint::disconnectAll()
{
    std::vector<Sink> gone;
    gone.swap(sinks_);
}

HRESULT ConnectionPoint::fire(DISPID dispid, std::initializer_list<Variant> args)
{
    return fireOn(dispid, args.begin(), args.size());
}

HRESULT ConnectionPoint::fire(DISPID dispid, const std::vector<Variant>& args)
{
    return fireOn(dispid, args.data(), args.size());
}

HRESULT ConnectionPoint::fireOn(DISPID dispid, const Variant* args, size_t count)
{
    if (sinks_.empty())
        return S_OK;
    // Shallow copies: the arguments stay owned by `args`.
    constexpr size_t kInlineArgs = 16;
    VARIANT inlineArgs[kInlineArgs];
    std::vector<VARIANT> moreArgs;
    VARIANT* values = inlineArgs;
    if (count > kInlineArgs) {
        moreArgs.resize(count);
        values = moreArgs.data();
    }
    for (size_t i = 0; i < count; ++i)
        values[i] = args[i].get();
    return fireValues(dispid, values, count);
}

HRESULT ConnectionPoint::fireValues(DISPID dispid, const VARIANT* args, size_t count)
{
    if (sinks_.empty())
        return S_OK;
    // The sinks' handlers may Advise, Unadvise or release the container:
    // call a snapshot, each sink kept alive for its call. Events fire for
    // every packet, so the usual single sink and short argument lists cost
    // no allocation.
    constexpr size_t kInline = 4;
    ComPtr<IDispatch> inlineTargets[kInline];
    std::vector<ComPtr<IDispatch>> moreTargets;
    ComPtr<IDispatch>* targets = inlineTargets;
    const size_t sinkCount = sinks_.size();
    if (sinkCount > kInline) {
        moreTargets.resize(sinkCount);
        targets = moreTargets.data();
    }
    for (size_t i = 0; i < sinkCount; ++i)
        targets[i] = sinks_[i].dispatch;

    constexpr size_t kInlineArgs = 16;
    VARIANT inlineArgs[kInlineArgs];
    std::vector<VARIANT> moreArgs;
    VARIANT* reversed = inlineArgs;
    if (count > kInlineArgs) {
        moreArgs.resize(count);
        reversed = moreArgs.data();
    }

    HRESULT last = S_OK;
    for (size_t t = 0; t < sinkCount; ++t) {
        // Shallow copies, last first, again for each sink: a sink may not
        // free what it is given by value, but it may change its copies.
        for (size_t i = 0; i < count; ++i)
            reversed[count - 1 - i] = args[i];
        DISPPARAMS params;
        params.rgvarg = count ? reversed : nullptr;
        params.cArgs = uint32_t(count);
        Variant result;
        EXCEPINFO excep;
        uint32_t argErr = 0;
        const HRESULT status = targets[t]->Invoke(dispid, IID_NULL, 0, DISPATCH_METHOD, &params, result.ptr(), &excep, &argErr);
        ClearExcepInfo(&excep);
        if (FAILED(status))
            last = status;
    }
    return last;
}

} // namespace qcom
