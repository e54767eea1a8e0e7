#pragma once
#include "platform/com/Guid.h"
#include "platform/com/HResult.h"

#include <atomic>
#include <cstdint>

namespace qcom {

// The root of every interface: reference counting and asking an object for
// another of its interfaces. Objects live in one thread (the loop thread
// that created them); counts are atomic only so that a stray reference
// from another thread cannot corrupt them.
class IUnknown {
public:
    static constexpr IID iid{0xce223cef, 0x9a81, 0x4e30, {0xb3, 0x7e, 0xd7, 0x7f, 0x8d, 0x11, 0xb9, 0xa8}};

    // On success *object holds a new reference; otherwise it is null.
    virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    // Objects go through Release, never through delete on an interface.
    ~IUnknown() = default;
};

inline constexpr const IID& IID_IUnknown = IUnknown::iid;

// The counter an object embeds to implement AddRef and Release.
class RefCount {
public:
    uint32_t add() { return ++count_; }
    // The count left; the owner deletes itself at zero.
    uint32_t release() { return --count_; }
    uint32_t value() const { return count_; }

private:
    std::atomic<uint32_t> count_{1};
};

} // namespace qcom
