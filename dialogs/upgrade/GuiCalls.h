#pragma once
#include <QMetaObject>
#include <QObject>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// Calls from a worker thread into the GUI thread, run there in the order
// they were made: queued ones return at once, asked ones wait for their
// answer. Once stopped (by the GUI thread, before it joins the worker), no
// call runs any more and an asked call returns nothing at once, so a
// worker never waits on a GUI thread that waits on it.
class GuiCalls {
public:
    // `context` lives in the GUI thread; calls still queued when it is
    // destroyed do not run.
    explicit GuiCalls(QObject* context) : context_(context), state_(std::make_shared<State>()) {}

    // Worker thread.
    void post(std::function<void()> call)
    {
        const std::shared_ptr<State> state = state_;
        QMetaObject::invokeMethod(
            context_,
            [state, call = std::move(call)] {
                if (!state->stopped())
                    call();
            },
            Qt::QueuedConnection);
    }

    // Worker thread: runs `call` in the GUI thread and returns its answer;
    // nothing when the calls were stopped before it answered.
    template <typename T>
    std::optional<T> ask(std::function<T()> call)
    {
        const std::shared_ptr<State> state = state_;
        auto answer = std::make_shared<std::optional<T>>();
        post([state, answer, call = std::move(call)] {
            T value = call();
            std::lock_guard<std::mutex> guard(state->mutex);
            *answer = std::move(value);
            state->changed.notify_all();
        });
        std::unique_lock<std::mutex> lock(state->mutex);
        ++state->asking;
        state->changed.wait(lock, [&] { return answer->has_value() || state->stopped_; });
        --state->asking;
        return state->stopped_ ? std::nullopt : *answer;
    }

    // GUI thread: from now on nothing runs and nothing waits.
    void stop()
    {
        std::lock_guard<std::mutex> guard(state_->mutex);
        state_->stopped_ = true;
        state_->changed.notify_all();
    }
    bool stopped() const { return state_->stopped(); }

    // Whether the worker waits for an answer now (tests).
    bool asking() const
    {
        std::lock_guard<std::mutex> guard(state_->mutex);
        return state_->asking > 0;
    }

private:
    struct State {
        mutable std::mutex mutex;
        std::condition_variable changed;
        bool stopped_ = false;
        int asking = 0;
        bool stopped() const
        {
            std::lock_guard<std::mutex> guard(mutex);
            return stopped_;
        }
    };

    QObject* context_;
    std::shared_ptr<State> state_;
};
