#pragma once

// Threads of a simulation that run a step at a time, in the order a test's schedule picks: each
// is a C++ coroutine (Co) that suspends at every step (Fiber::step(), Fiber::until()), and a
// schedule resumes whichever it likes among those that may go on. A coroutine awaits another
// as a call (co_await sub(...)), which runs in place until its end, with its steps among the
// caller's. Nothing here runs at once: the schedule's thread runs every fiber.

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace gbtest {

// A step of a fiber, or a call it awaits; its value an int (0 where none is given).
class Co
{
public:
    struct promise_type
    {
        int value = 0;
        std::coroutine_handle<> caller;
        Co get_return_object() { return Co(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct Back
        {
            bool await_ready() const noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> self) noexcept
            {
                const std::coroutine_handle<> caller = self.promise().caller;
                return caller ? caller : std::noop_coroutine();
            }
            void await_resume() const noexcept {}
        };
        Back final_suspend() noexcept { return {}; }
        void return_value(int v) { value = v; }
        void unhandled_exception() { std::terminate(); }
    };

    Co() = default;
    explicit Co(std::coroutine_handle<promise_type> handle) : mHandle(handle) {}
    Co(Co &&other) noexcept : mHandle(std::exchange(other.mHandle, {})) {}
    Co &operator=(Co &&other) noexcept
    {
        std::swap(mHandle, other.mHandle);
        return *this;
    }
    ~Co()
    {
        if (mHandle)
            mHandle.destroy();
    }
    std::coroutine_handle<promise_type> handle() const { return mHandle; }

    // Awaited: runs in place of the caller until it ends.
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> caller) noexcept
    {
        mHandle.promise().caller = caller;
        return mHandle;
    }
    int await_resume() const { return mHandle.promise().value; }

private:
    std::coroutine_handle<promise_type> mHandle;
};

// One thread of the simulation: its coroutine, where it stands, and when it may go on.
struct Fiber
{
    Co root;
    std::coroutine_handle<> at;    // where it goes on
    long from = 0;                 // it may go on from this step of the schedule
    std::function<bool()> early;   // or as soon as this holds
    bool started = false;

    void start(Co co)
    {
        root = std::move(co);
        at = root.handle();
        started = true;
    }
    bool ended() const { return started && root.handle().done(); }
    bool mayGo(long now) const { return !ended() && (now >= from || (early && early())); }
    void go() { at.resume(); }

    // Suspends until the schedule's step `from` (or `early` holds, when given).
    struct Pause
    {
        Fiber &fiber;
        long from;
        std::function<bool()> early;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> self)
        {
            fiber.at = self;
            fiber.from = from;
            fiber.early = std::move(early);
        }
        void await_resume() const noexcept {}
    };
    // A step: any other fiber may go first.
    Pause step(long now) { return {*this, now, {}}; }
    // A wait: not before `from`, unless `early` holds first.
    Pause until(long from, std::function<bool()> early = {}) { return {*this, from, std::move(early)}; }
};

} // namespace gbtest
