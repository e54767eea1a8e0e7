#pragma once
#include "platform/com/Unknown.h"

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

} // namespace qcom
