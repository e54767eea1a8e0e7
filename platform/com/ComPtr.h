#pragma once
#include "platform/com/Unknown.h"

#include <utility>

namespace qcom {

// Holds one reference to an interface (T has a static `iid`).
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes a new reference.
    explicit ComPtr(T* p) : p_(p) { if (p_) p_->AddRef(); }
    // Adopts a reference the caller already holds.
    static ComPtr attach(T* p) { ComPtr c; c.p_ = p; return c; }

    ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
    ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ComPtr& operator=(ComPtr o) noexcept { std::swap(p_, o.p_); return *this; }
    ~ComPtr() { if (p_) p_->Release(); }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    T* detach() { return std::exchange(p_, nullptr); }
    void reset() { ComPtr().swap(*this); }
    void swap(ComPtr& o) noexcept { std::swap(p_, o.p_); }
    // For an out argument of type T** / void**.
    T** out() { reset(); return &p_; }
    void** outVoid() { reset(); return reinterpret_cast<void**>(&p_); }

    // Asks the object for interface U; null when it has none.
    template <class U>
    ComPtr<U> as() const
    {
        ComPtr<U> r;
        if (p_)
            p_->QueryInterface(U::iid, r.outVoid());
        return r;
    }

private:
    T* p_ = nullptr;
};

} // namespace qcom
