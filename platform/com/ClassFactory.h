#pragma once
#include "platform/com/Unknown.h"

#include <functional>
#include <new>

namespace qcom {

// Makes objects of one class; what a server hands out from
// DllGetClassObject.
class IClassFactory : public IUnknown {
public:
    static constexpr IID iid{0xbfe30ec6, 0xb1d7, 0x4f0f, {0xb6, 0x27, 0x74, 0x4d, 0xac, 0x9f, 0x1a, 0x31}};

    // `outer` must be null: no class here supports aggregation.
    virtual HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) = 0;
    // Keeps the server loaded while `lock` holds.
    virtual HRESULT LockServer(bool lock) = 0;

protected:
    ~IClassFactory() = default;
};

inline constexpr const IID& IID_IClassFactory = IClassFactory::iid;

// The factory of a class whose objects are made with `new Object` and start
// with one reference (released here once the caller holds its own).
// `onLock` follows LockServer.
template <typename Object>
class SimpleClassFactory final : public IClassFactory {
public:
    explicit SimpleClassFactory(std::function<void(bool)> onLock = {}) : onLock_(std::move(onLock)) {}

    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *object = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return refs_.add(); }
    uint32_t Release() override
    {
        const uint32_t n = refs_.release();
        if (n == 0)
            delete this;
        return n;
    }
    HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        Object* created = new (std::nothrow) Object;
        if (!created)
            return E_OUTOFMEMORY;
        const HRESULT status = created->QueryInterface(iid, object);
        created->Release(); // the caller's reference is the one left, if any
        return status;
    }
    HRESULT LockServer(bool lock) override
    {
        if (onLock_)
            onLock_(lock);
        return S_OK;
    }

private:
    ~SimpleClassFactory() = default;
    RefCount refs_;
    std::function<void(bool)> onLock_;
};

} // namespace qcom
