#pragma once
#include <memory>

// One request at a time on a shared transport: the configuration dialogs
// of one control share one gate (kept with the control's shared remote
// handle), the serial tool has its own. A dialog takes the gate for a whole
// operation (read-all, write, reset, defaults); while it is taken the
// others start nothing and the reply monitors skip their reads, so no one
// takes the reply a running wait is waiting for. GUI thread.
class RequestGate : public std::enable_shared_from_this<RequestGate> {
public:
    class Hold {
    public:
        Hold() = default;
        Hold(Hold&& other) noexcept = default;
        Hold& operator=(Hold&& other) noexcept;
        ~Hold() { release(); }
        explicit operator bool() const { return bool(gate_); }
        void release();

    private:
        friend class RequestGate;
        explicit Hold(std::shared_ptr<RequestGate> gate) : gate_(std::move(gate)) {}
        // Keeps the gate alive while held, also when its owner goes away
        // during the operation's wait.
        std::shared_ptr<RequestGate> gate_;
    };

    static std::shared_ptr<RequestGate> create() { return std::shared_ptr<RequestGate>(new RequestGate); }

    bool busy() const { return taken_; }
    // The gate when it is free; an empty hold while another operation has it.
    Hold tryTake();

private:
    RequestGate() = default;
    bool taken_ = false;
};
