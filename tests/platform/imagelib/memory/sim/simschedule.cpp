#include "simschedule.h"

#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#define GB_SIM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GB_SIM_ASAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define GB_SIM_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define GB_SIM_TSAN 1
#endif
#endif

#ifdef GB_SIM_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#include <sanitizer/lsan_interface.h>
#endif
#ifdef GB_SIM_TSAN
#include <sanitizer/tsan_interface.h>
#endif

#if defined(__x86_64__) && !defined(GB_SIM_ASAN) && !defined(GB_SIM_TSAN)
#define GB_SIM_FAST_SWITCH 1
#endif

#ifdef GB_SIM_FAST_SWITCH
// The switch of stacks, as a call: what the System V ABI has a callee keep (rbp, rbx, r12-r15,
// the SSE and x87 control words) is pushed on the stack it leaves, whose top is saved in *save,
// then popped from the one at load. A fiber's first switch "returns" into gbSimStart, which
// calls r13 with r12, as spawn() laid them out. The signal mask stays as it is: nothing here
// changes it, which is what saves swapcontext()'s system call.
extern "C" void gbSimSwitch(void **save, void *load);
extern "C" void gbSimStart();
asm(R"(
    .pushsection .text
    .p2align 4
    .globl gbSimSwitch
    .hidden gbSimSwitch
    .type gbSimSwitch, @function
gbSimSwitch:
    pushq %rbp
    pushq %rbx
    pushq %r12
    pushq %r13
    pushq %r14
    pushq %r15
    subq $8, %rsp
    stmxcsr (%rsp)
    fnstcw 4(%rsp)
    movq %rsp, (%rdi)
    movq %rsi, %rsp
    ldmxcsr (%rsp)
    fldcw 4(%rsp)
    addq $8, %rsp
    popq %r15
    popq %r14
    popq %r13
    popq %r12
    popq %rbx
    popq %rbp
    ret
    .size gbSimSwitch, .-gbSimSwitch

    .p2align 4
    .globl gbSimStart
    .hidden gbSimStart
    .type gbSimStart, @function
gbSimStart:
    .cfi_startproc
    .cfi_undefined rip
    movq %r12, %rdi
    callq *%r13
    ud2
    .cfi_endproc
    .size gbSimStart, .-gbSimStart
    .popsection
)");
#endif

namespace gbtest {

namespace {

constexpr size_t kStackSize = 256 * 1024;

size_t guardSize()
{
    static const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    return page;
}

// The stacks of fibers that ended, kept to be used again: a schedule of a few thousand steps
// starts a few dozen fibers, and thousands of schedules are run one after another (on any
// thread of the test).
std::mutex gStacksMutex;
std::vector<char *> gStacks;
constexpr size_t kStacksKept = 256;

// A stack: its guard page first, where an overflow faults.
char *takeStack()
{
    {
        const std::lock_guard<std::mutex> lock(gStacksMutex);
        if (!gStacks.empty()) {
            char *stack = gStacks.back();
            gStacks.pop_back();
            return stack;
        }
    }
    void *mapped = ::mmap(nullptr, guardSize() + kStackSize, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (mapped == MAP_FAILED || ::mprotect(mapped, guardSize(), PROT_NONE) != 0) {
        std::perror("a fiber's stack");
        std::abort();
    }
    return static_cast<char *>(mapped);
}

// abandoned: its fiber never ended, and what the objects on it own stays theirs.
void giveStack(char *stack, bool abandoned)
{
#ifdef GB_SIM_ASAN
    // The leak check would report all they own: the stack is kept for the process's life,
    // and scanned as the threads' stacks are. One that ended is used again without the marks
    // of the frames left on it, which would read as overflows of the next one's.
    if (abandoned) {
        __lsan_register_root_region(stack + guardSize(), kStackSize);
        return;
    }
    ASAN_UNPOISON_MEMORY_REGION(stack + guardSize(), kStackSize);
#endif
    {
        const std::lock_guard<std::mutex> lock(gStacksMutex);
        if (gStacks.size() < kStacksKept) {
            gStacks.push_back(stack);
            return;
        }
    }
    ::munmap(stack, guardSize() + kStackSize);
}

} // namespace

struct SimSchedule::Fiber
{
    SimSchedule *schedule = nullptr;
    int id = 0, group = 0;
    Group *home = nullptr; // of mGroups, for the picks
    std::string name;
    std::function<void()> body;
    char *stack = nullptr;
    void *sp = nullptr;                   // Fast: the top of its stack as it left it
    std::unique_ptr<ucontext_t> context;  // else
    void *fake = nullptr;                 // AddressSanitizer's stack of its frames, between two runs
    void *tsan = nullptr;
    // What it waits on, and the step it waits until (Sleep, and Notify or Until with a bound).
    Wait wait = Wait::Ready;
    long at = kNever;
    const SimMutex *mutex = nullptr;
    const SimCondition *condition = nullptr;
    uint64_t seen = 0;
    int joined = -1;
    std::function<bool()> holds;
    bool ended = false;   // its body returned
    bool dropped = false; // never resumed again
};

struct SimSchedule::Group
{
    std::string name;
    bool background = false;
    std::function<void(bool)> ended;
    std::vector<int> fibers;
    long stoppedUntil = 0;
    bool started = false, done = false, killed = false;
};

// The test's own stack, from which the schedule resumes each fiber and to which each yields.
struct SimSchedule::Main
{
    void *sp = nullptr;
    ucontext_t context{};
    const void *bottom = nullptr;
    size_t size = 0;
    void *fake = nullptr;
    void *tsan = nullptr;
};

SimSchedule::SimSchedule(uint64_t seed, Switching switching)
    : mRng(seed)
    , mMain(std::make_unique<Main>())
{
#ifdef GB_SIM_FAST_SWITCH
    mFast = switching == Switching::Fast;
#else
    (void)switching;
#endif
#ifdef GB_SIM_TSAN
    mMain->tsan = __tsan_get_current_fiber();
#endif
}

SimSchedule::~SimSchedule()
{
    for (Fiber *fiber : std::vector<Fiber *>(mLive))
        drop(*fiber);
    releaseDropped();
}

uint64_t SimSchedule::below(uint64_t n)
{
    // The high half of the product: the same on every standard library, unlike its
    // distributions, and off uniform by n / 2^64 at most.
    return uint64_t((static_cast<unsigned __int128>(mRng()) * n) >> 64);
}

uint64_t SimSchedule::draw(uint64_t from, uint64_t to)
{
    return from + below(to - from + 1);
}

bool SimSchedule::chance(double p)
{
    return double(mRng() >> 11) * 0x1.0p-53 < p;
}

int SimSchedule::addGroup(std::string name, bool background, std::function<void(bool killed)> ended)
{
    auto group = std::make_unique<Group>();
    group->name = std::move(name);
    group->background = background;
    group->ended = std::move(ended);
    mGroups.push_back(std::move(group));
    return int(mGroups.size()) - 1;
}

int SimSchedule::spawn(int group, std::function<void()> body, std::string name)
{
    Group &g = *mGroups[size_t(group)];
    if (g.done)
        return -1;
    auto fiber = std::make_unique<Fiber>();
    Fiber &f = *fiber;
    f.schedule = this;
    f.id = int(mFibers.size());
    f.group = group;
    f.home = &g;
    f.name = !name.empty() ? std::move(name) : g.fibers.empty() ? "main" : "fiber " + std::to_string(g.fibers.size());
    f.body = std::move(body);
    f.stack = takeStack();
    char *const base = f.stack + guardSize();
#ifdef GB_SIM_FAST_SWITCH
    if (mFast) {
        // What gbSimSwitch() pops, over the return into gbSimStart: the control words (the
        // defaults), r15, r14, r13 (what gbSimStart calls), r12 (its argument), rbx, rbp; the
        // stack is then 16-aligned at gbSimStart's call, as the ABI wants it.
        uint64_t *frame = reinterpret_cast<uint64_t *>(base + kStackSize - 80);
        frame[0] = uint64_t(0x037f) << 32 | 0x1f80;
        frame[1] = frame[2] = frame[5] = frame[6] = 0;
        frame[3] = reinterpret_cast<uint64_t>(&SimSchedule::entry);
        frame[4] = reinterpret_cast<uint64_t>(&f);
        frame[7] = reinterpret_cast<uint64_t>(&gbSimStart);
        f.sp = frame;
    }
#endif
    if (!mFast) {
        f.context = std::make_unique<ucontext_t>();
        ::getcontext(f.context.get());
        f.context->uc_stack.ss_sp = base;
        f.context->uc_stack.ss_size = kStackSize;
        f.context->uc_link = nullptr;
        // makecontext() passes ints alone: the fiber's address in two halves.
        const auto at = reinterpret_cast<uintptr_t>(&f);
        ::makecontext(f.context.get(), reinterpret_cast<void (*)()>(&SimSchedule::entryOfContext), 2,
                      unsigned(at >> 32), unsigned(at & 0xffffffffu));
    }
#ifdef GB_SIM_TSAN
    f.tsan = __tsan_create_fiber(0);
#endif
    g.fibers.push_back(f.id);
    if (!g.started) {
        g.started = true;
        if (!g.background)
            ++mHolding;
    }
    mLive.push_back(&f);
    mFibers.push_back(std::move(fiber));
    return f.id;
}

void SimSchedule::entryOfContext(unsigned high, unsigned low)
{
    entry(reinterpret_cast<void *>(uintptr_t(high) << 32 | low));
}

void SimSchedule::entry(void *at)
{
    Fiber &fiber = *static_cast<Fiber *>(at);
    SimSchedule &schedule = *fiber.schedule;
#ifdef GB_SIM_ASAN
    __sanitizer_finish_switch_fiber(nullptr, &schedule.mMain->bottom, &schedule.mMain->size);
#endif
    try {
        fiber.body();
    } catch (const std::exception &error) {
        schedule.fail(schedule.mGroups[size_t(fiber.group)]->name + "/" + fiber.name + " threw: " + error.what());
    } catch (...) {
        schedule.fail(schedule.mGroups[size_t(fiber.group)]->name + "/" + fiber.name + " threw");
    }
    fiber.ended = true;
    schedule.switchOut(true);
    std::abort();
}

void SimSchedule::resume(Fiber &fiber)
{
    mCurrent = &fiber;
#ifdef GB_SIM_ASAN
    __sanitizer_start_switch_fiber(&mMain->fake, fiber.stack + guardSize(), kStackSize);
#endif
#ifdef GB_SIM_TSAN
    __tsan_switch_to_fiber(fiber.tsan, 0);
#endif
#ifdef GB_SIM_FAST_SWITCH
    if (mFast)
        gbSimSwitch(&mMain->sp, fiber.sp);
#endif
    if (!mFast)
        ::swapcontext(&mMain->context, fiber.context.get());
#ifdef GB_SIM_ASAN
    __sanitizer_finish_switch_fiber(mMain->fake, nullptr, nullptr);
#endif
    mCurrent = nullptr;
}

void SimSchedule::switchOut(bool last)
{
    Fiber &fiber = *mCurrent;
#ifdef GB_SIM_ASAN
    __sanitizer_start_switch_fiber(last ? nullptr : &fiber.fake, mMain->bottom, mMain->size);
#else
    (void)last;
#endif
#ifdef GB_SIM_TSAN
    __tsan_switch_to_fiber(mMain->tsan, 0);
#endif
#ifdef GB_SIM_FAST_SWITCH
    if (mFast)
        gbSimSwitch(&fiber.sp, mMain->sp);
#endif
    if (!mFast)
        ::swapcontext(fiber.context.get(), &mMain->context);
#ifdef GB_SIM_ASAN
    __sanitizer_finish_switch_fiber(fiber.fake, nullptr, nullptr);
#endif
}

void SimSchedule::block(Wait wait)
{
    Fiber &fiber = *mCurrent;
    fiber.wait = wait;
    switchOut(false);
    fiber.wait = Wait::Ready;
}

void SimSchedule::yield()
{
    if (mCurrent)
        block(Wait::Ready);
}

void SimSchedule::sleepUntil(long at)
{
    if (!mCurrent)
        return;
    mCurrent->at = at;
    block(Wait::Sleep);
}

bool SimSchedule::waitUntil(std::function<bool()> holds, long at)
{
    if (holds() || !mCurrent)
        return holds();
    Fiber &fiber = *mCurrent;
    fiber.holds = std::move(holds);
    fiber.at = at;
    block(Wait::Until);
    const bool held = fiber.holds();
    fiber.holds = nullptr;
    return held;
}

void SimSchedule::join(int fiber)
{
    if (!mCurrent || mFibers[size_t(fiber)]->dropped)
        return;
    mCurrent->joined = fiber;
    block(Wait::Join);
}

int SimSchedule::fiber() const
{
    return mCurrent ? mCurrent->id : -1;
}

int SimSchedule::group() const
{
    return mCurrent ? mCurrent->group : -1;
}

int SimSchedule::groupOf(int fiber) const
{
    return mFibers[size_t(fiber)]->group;
}

const std::string &SimSchedule::name(int group) const
{
    return mGroups[size_t(group)]->name;
}

void SimSchedule::stop(int group, long steps)
{
    Group &g = *mGroups[size_t(group)];
    g.stoppedUntil = std::max(g.stoppedUntil, mNow + steps);
}

bool SimSchedule::stopped(int group) const
{
    const Group &g = *mGroups[size_t(group)];
    return !g.done && g.stoppedUntil > mNow;
}

bool SimSchedule::ended(int group) const
{
    return mGroups[size_t(group)]->done;
}

bool SimSchedule::killed(int group) const
{
    return mGroups[size_t(group)]->killed;
}

bool SimSchedule::fiberEnded(int fiber) const
{
    return mFibers[size_t(fiber)]->dropped;
}

void SimSchedule::finish(int group, bool killed)
{
    Group &g = *mGroups[size_t(group)];
    if (g.done)
        return;
    g.done = true;
    g.killed = killed;
    if (g.started && !g.background)
        --mHolding;
    for (const int id : g.fibers)
        drop(*mFibers[size_t(id)]);
    if (g.ended)
        g.ended(killed);
    if (mCurrent && mCurrent->group == group) {
        switchOut(true);
        std::abort();
    }
    if (!mCurrent)
        releaseDropped();
}

void SimSchedule::drop(Fiber &fiber)
{
    if (fiber.dropped)
        return;
    fiber.dropped = true;
    mLive.erase(std::find(mLive.begin(), mLive.end(), &fiber));
    mDropped.push_back(&fiber);
}

void SimSchedule::releaseDropped()
{
    // The fiber that runs stands on its stack still: it goes once the schedule has it back.
    for (auto at = mDropped.begin(); at != mDropped.end();) {
        Fiber &fiber = **at;
        if (&fiber == mCurrent) {
            ++at;
            continue;
        }
        giveStack(fiber.stack, !fiber.ended);
        fiber.stack = nullptr;
        fiber.context.reset();
#ifdef GB_SIM_TSAN
        __tsan_destroy_fiber(fiber.tsan);
        fiber.tsan = nullptr;
#endif
        // What an abandoned fiber's stack points to in its body stays until the schedule ends.
        if (fiber.ended)
            fiber.body = nullptr;
        at = mDropped.erase(at);
    }
}

void SimSchedule::afterEachStep(std::function<void()> check)
{
    mChecks.push_back(std::move(check));
}

void SimSchedule::fail(const std::string &what)
{
    if (mFailure.empty()) {
        mFailure = "step " + std::to_string(mNow) + ": " + what;
        note("fails: %s", what.c_str());
    }
}

long SimSchedule::wakes(const Fiber &fiber, bool &maybe) const
{
    long at = kNever;
    switch (fiber.wait) {
    case Wait::Ready:
        at = 0;
        break;
    case Wait::Sleep:
        at = fiber.at;
        break;
    case Wait::Lock:
        at = fiber.mutex->mHolder == -1 ? 0 : kNever;
        break;
    case Wait::Notify:
        at = fiber.condition->mChanges != fiber.seen ? 0 : fiber.at;
        break;
    case Wait::Until:
        if (fiber.holds()) {
            at = 0;
        } else {
            at = fiber.at;
            maybe = true;
        }
        break;
    case Wait::Join: {
        const Fiber &joined = *mFibers[size_t(fiber.joined)];
        at = joined.dropped ? 0 : kNever;
        maybe = mGroups[size_t(joined.group)]->background;
        break;
    }
    }
    if (at != kNever && fiber.home->stoppedUntil > mNow)
        at = std::max(at, fiber.home->stoppedUntil);
    return at;
}

std::string SimSchedule::waitsOn(const Fiber &fiber) const
{
    const auto nameOf = [this](int id) {
        if (id == SimMutex::kOutside)
            return std::string("the test outside the fibers");
        if (id < 0)
            return std::string("no one");
        const Fiber &f = *mFibers[size_t(id)];
        return mGroups[size_t(f.group)]->name + "/" + f.name;
    };
    std::string text = nameOf(fiber.id);
    switch (fiber.wait) {
    case Wait::Ready:
        text += " may go";
        break;
    case Wait::Sleep:
        text += " sleeps until step " + std::to_string(fiber.at);
        break;
    case Wait::Lock:
        text += " waits for " + fiber.mutex->name() + ", held by " + nameOf(fiber.mutex->mHolder);
        break;
    case Wait::Notify:
        text += " waits for a notify";
        if (fiber.at < kNever)
            text += " until step " + std::to_string(fiber.at);
        break;
    case Wait::Until:
        text += " waits until a condition of its own holds";
        break;
    case Wait::Join:
        text += " waits for " + nameOf(fiber.joined) + " to end";
        break;
    }
    const Group &group = *mGroups[size_t(fiber.group)];
    if (group.stoppedUntil > mNow)
        text += " (stopped until step " + std::to_string(group.stoppedUntil) + ")";
    return text;
}

SimSchedule::Result SimSchedule::run(long mostSteps)
{
    Result result;
    for (;;) {
        if (mStall > 0 && mNow - mProgress > mStall && mFailure.empty()) {
            std::string what = "nothing progressed in " + std::to_string(mStall) + " steps:";
            for (const Fiber *fiber : mLive)
                what += "\n  " + waitsOn(*fiber);
            result.outcome = Outcome::WaitsForEver;
            result.what = what;
            fail(what);
            break;
        }
        if (!mFailure.empty()) {
            result.outcome = Outcome::Failed;
            result.what = mFailure;
            break;
        }
        if (mHolding == 0)
            break;
        if (mNow >= mostSteps) {
            result.outcome = Outcome::StepBound;
            break;
        }
        mReady.clear();
        long next = kNever;
        bool moves = false; // a fiber that holds the run open may go on, now or later
        for (Fiber *fiber : mLive) {
            bool maybe = false;
            const long at = wakes(*fiber, maybe);
            if (at <= mNow)
                mReady.push_back(fiber);
            else
                next = std::min(next, at);
            if (!fiber->home->background && (at < kNever || maybe))
                moves = true;
        }
        if (!moves || (mReady.empty() && next >= kNever)) {
            std::string what = "every fiber waits for ever:";
            for (const Fiber *fiber : mLive)
                what += "\n  " + waitsOn(*fiber);
            note("%s", what.c_str());
            result.outcome = Outcome::WaitsForEver;
            result.what = what;
            break;
        }
        if (mReady.empty()) {
            mNow = std::max(mNow + 1, next);
            continue;
        }
        Fiber &fiber = *mReady[size_t(below(mReady.size()))];
        ++mPicks;
        mDigest = (mDigest ^ uint64_t(fiber.id + 1)) * 0x100000001b3ull;
        if (mTrace == Trace::Picks)
            note("%s/%s %d", mGroups[size_t(fiber.group)]->name.c_str(), fiber.name.c_str(), fiber.id);
        resume(fiber);
        ++mNow;
        if (fiber.ended && !fiber.dropped) {
            drop(fiber);
            // Its process ends with its main, as at a return from main(): the others are
            // dropped where they stand.
            if (mGroups[size_t(fiber.group)]->fibers.front() == fiber.id)
                finish(fiber.group, false);
        }
        releaseDropped();
        for (const auto &check : mChecks)
            check();
    }
    result.steps = mNow;
    return result;
}

void SimSchedule::setTrace(Trace trace, std::function<void(const std::string &)> sink)
{
    mTrace = trace;
    mSink = std::move(sink);
}

void SimSchedule::note(const char *format, ...)
{
    if (mTrace == Trace::Off)
        return;
    char text[1024];
    const int head = std::snprintf(text, sizeof text, "%7ld ", mNow);
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(text + head, sizeof text - size_t(head), format, args);
    va_end(args);
    if (mSink)
        mSink(text);
    else
        std::printf("%s\n", text);
}

SimMutex::SimMutex(SimSchedule &schedule, std::string name)
    : mSchedule(schedule)
    , mName(std::move(name))
{
}

void SimMutex::lock()
{
    SimSchedule::Fiber *me = mSchedule.current();
    if (!me) {
        // Before the run or after it, where nothing runs beside the test.
        if (mHolder != -1)
            mSchedule.fail(mName + " is taken outside the fibers while it is held");
        mHolder = kOutside;
        return;
    }
    if (mHolder == me->id)
        mSchedule.fail(mSchedule.name(me->group) + "/" + me->name + " takes " + mName + ", which it holds: it waits for ever");
    me->mutex = this;
    mSchedule.block(SimSchedule::Wait::Lock);
    mHolder = me->id;
}

void SimMutex::unlock()
{
    if (!heldHere()) {
        mSchedule.fail(mName + " let go by a fiber that does not hold it");
        return;
    }
    mHolder = -1;
}

bool SimMutex::heldHere() const
{
    const int me = mSchedule.fiber();
    return mHolder == (me < 0 ? kOutside : me);
}

SimCondition::SimCondition(SimSchedule &schedule)
    : mSchedule(schedule)
{
}

bool SimCondition::wait(SimMutex &mutex, long steps)
{
    SimSchedule::Fiber *me = mSchedule.current();
    if (!me || mutex.mHolder != me->id) {
        mSchedule.fail("a wait without " + mutex.name() + " held, or outside the fibers");
        return false;
    }
    const uint64_t seen = mChanges;
    mutex.mHolder = -1;
    me->condition = this;
    me->seen = seen;
    me->at = steps > 0 ? mSchedule.mNow + steps : SimSchedule::kNever;
    mSchedule.block(SimSchedule::Wait::Notify);
    const bool notified = mChanges != seen;
    if (mutex.mHolder != -1) {
        me->mutex = &mutex;
        mSchedule.block(SimSchedule::Wait::Lock);
    }
    mutex.mHolder = me->id;
    return notified;
}

} // namespace gbtest
