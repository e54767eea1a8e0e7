/*
 * The gate counts as taken while any Hold points at it. A Hold frees it through its shared
 * pointer, which also keeps the gate alive.
 */
#include "dialogs/framework/RequestGate.h"

RequestGate::Hold& RequestGate::Hold::operator=(Hold&& other) noexcept
{
    if (this != &other) {
        release();
        gate_ = std::move(other.gate_);
    }
    return *this;
}

void RequestGate::Hold::release()
{
    if (gate_)
        gate_->taken_ = false;
    gate_.reset();
}

RequestGate::Hold RequestGate::tryTake()
{
    if (taken_)
        return {};
    taken_ = true;
    // shared_from_this needs the gate to be owned by a shared_ptr, which create() ensures.
    return Hold(shared_from_this());
}
