#pragma once
#include <functional>
#include <memory>
#include <utility>

namespace quori::net {

// Counts the handlers of one socket object that are on the stack now. A
// handler may run a nested loop (a modal box, a wait that keeps the loop
// running), and whatever that loop runs may close the object; it may be
// freed only once none of its handlers is on the stack any more. Loop
// thread.
class HandlerDepth {
public:
    bool busy() const { return depth_ > 0; }

    // Runs `fn` once the last handler now on the stack has returned; at
    // once when none is. Replaces a callback given earlier.
    void whenIdle(std::function<void()> fn)
    {
        if (depth_ == 0) {
            fn();
            return;
        }
        idle_ = std::make_unique<std::function<void()>>(std::move(fn));
    }

    // One more user that must find the object whole (a handler call, or an
    // owner that keeps it until it lets go), and one less; the last one to
    // leave runs the idle callback, after which the object must not be
    // touched: the callback may hand it to whoever frees it.
    void enter() { ++depth_; }
    void leave()
    {
        if (--depth_ == 0 && idle_)
            (*std::exchange(idle_, nullptr))();
    }

    // Marks one handler call for the life of the scope.
    class Scope {
    public:
        explicit Scope(HandlerDepth& d) : d_(d) { d_.enter(); }
        ~Scope() { d_.leave(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        HandlerDepth& d_;
    };

private:
    int depth_ = 0;
    // Rarely set (an object closed from its own handler): held apart, so
    // that each of tens of thousands of connections carries a pointer only.
    std::unique_ptr<std::function<void()>> idle_;
};

} // namespace quori::net
