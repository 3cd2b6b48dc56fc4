#include "groupschedule.h"

#include <climits>
#include <cstdarg>
#include <sstream>

namespace gbtest {

using gb::GroupView;
using gb::OtherSlot;

namespace {

constexpr size_t kMb = size_t(1) << 20;
// The program's own figures (hardlimit.cpp, memoryadmission.cpp, largememory.cpp,
// groupview.cpp, orderedwork.cpp).
constexpr size_t kHardMargin = 16 * kMb, kRoomMargin = 16 * kMb, kPart = 32 * kMb;
constexpr size_t kLeastBudget = 256 * kMb, kUncheckedMargin = 32 * kMb;
constexpr int kMakesAgain = 64;
// The 20 ms after which a wait for the other processes looks again, in steps.
constexpr long kLook = 40;
// No item made, written or refused for this many steps: a copy waits for ever.
constexpr long kStall = 60000;
constexpr long kNever = LONG_MAX / 2;

size_t less(size_t a, size_t b)
{
    return a > b ? a - b : 0;
}

// The look again of a take whose way only claims still being decided stand in: 0.5 ms, then
// twice as long each time, at most the 20 ms (memoryadmission.cpp).
long lookAgain(int looked)
{
    return std::min<long>(kLook, long(1) << std::min(looked, 6));
}

} // namespace

GroupSchedule::GroupSchedule(uint64_t seed, bool trace)
    : mRng(seed)
    , mTrace(trace)
{
    const auto draw = [this](size_t from, size_t to) { return std::uniform_int_distribution<size_t>(from, to)(mRng); };
    const auto chance = [this](double p) { return std::bernoulli_distribution(p)(mRng); };
    static constexpr size_t kLimits[] = {512, 768, 1024};
    mLimit = kLimits[draw(0, 2)] * kMb;
    const int copies = int(draw(2, 8));
    for (int k = 0; k < copies; ++k) {
        auto c = std::make_unique<Copy>();
        c->number = k + 1;
        c->baseline = draw(28, 40) * kMb;
        c->threads = int(draw(2, 4));
        c->startAt = k == 0 ? 0 : long(draw(0, 3000));
        if (chance(0.08))
            c->killAt = c->startAt + long(draw(100, 20000));
        if (chance(0.2)) {
            c->stopAt = c->startAt + long(draw(0, 15000));
            c->stopFor = long(draw(50, 4000));
        }
        const int items = int(draw(2, 7));
        for (int i = 0; i < items; ++i) {
            Item item;
            if (chance(0.15)) {
                // A giant: most of the group, as a 12000 x 9000 picture is of 768 MB.
                item.room = draw(mLimit / kMb * 3 / 10, mLimit / kMb * 8 / 10) * kMb;
                item.picture = item.room / 100 * 55;
                item.codec = item.room / 100 * 25;
                item.result = item.room / 100 * 4;
            } else {
                item.room = draw(6, 90) * kMb;
                item.picture = item.room / 2;
                item.codec = item.room / 5;
                item.result = item.room / 100 * 8;
            }
            if (chance(0.12))
                item.draw = draw(4, mLimit / kMb / 6) * kMb;
            item.question = chance(0.12) ? long(draw(50, 3000)) : 0;
            c->items.push_back(item);
        }
        mCopies.push_back(std::move(c));
    }
}

std::string GroupSchedule::describe() const
{
    std::ostringstream text;
    text << "limit " << (mLimit >> 20) << " MB, " << mCopies.size() << " copies";
    for (const auto &c : mCopies) {
        text << "\n  copy " << c->number << ": own " << (c->baseline >> 20) << " MB, " << c->threads
             << " threads, starts at " << c->startAt;
        if (c->killAt >= 0)
            text << ", killed at " << c->killAt;
        if (c->stopFor > 0)
            text << ", stopped " << c->stopAt << "-" << c->stopAt + c->stopFor;
        text << "; items (room/picture/codec/draw/result MB, question steps):";
        for (const Item &item : c->items)
            text << " " << (item.room >> 20) << "/" << (item.picture >> 20) << "/" << (item.codec >> 20) << "/"
                 << (item.draw >> 20) << "/" << (item.result >> 20) << (item.question ? "?" + std::to_string(item.question) : "");
    }
    return text.str();
}

void GroupSchedule::figures(const char *format, ...)
{
    if (!mTrace)
        return;
    std::va_list args;
    va_start(args, format);
    std::printf("        ");
    std::vprintf(format, args);
    std::printf("\n");
    va_end(args);
}

void GroupSchedule::say(const Copy &c, const char *what, size_t bytes)
{
    if (mTrace)
        std::printf("%7ld copy %d: %s %zu MB (touched %zu, held %zu, kept %zu, large %zu, group %zu)\n", mNow, c.number,
                    what, bytes >> 20, c.touched >> 20, c.held >> 20, c.kept >> 20, c.large >> 20, charged() >> 20);
}

const char *GroupSchedule::faultName(Fault fault)
{
    static const char *const names[] = {"memory past the limit", "copies that wait for ever",
                                        "a refusal of what fits", "memory counted twice"};
    return names[fault];
}

void GroupSchedule::fail(Fault fault, const std::string &what)
{
    if (mTrace && mFailure.empty())
        for (const auto &c : mCopies) {
            if (!c->started || c->ended)
                continue;
            std::printf("  copy %d awaits %d, locks %d %d, waits: asks %d takes %d draws %d; items:", c->number, c->awaited,
                        int(c->admissionLocked), int(c->runLocked), c->asksWaiting, c->takesWaiting, c->drawsWaiting);
            for (const Item &item : c->items)
                std::printf(" %d%s", int(item.state), item.waitsForRoom ? "w" : "");
            std::printf("; fibers from:");
            for (const auto &fiber : c->fibers)
                std::printf(" %ld%s", fiber->from, fiber->early ? "+" : "");
            std::printf("\n");
        }
    const std::string text = "step " + std::to_string(mNow) + ": " + what;
    if (mFound[fault].empty())
        mFound[fault] = text;
    if (mFailure.empty())
        mFailure = text;
}

size_t GroupSchedule::charged() const
{
    size_t sum = 0;
    for (const auto &c : mCopies)
        if (c->started && !c->ended)
            sum += c->touched;
    return sum;
}

bool GroupSchedule::startFits(Copy &c)
{
    // As a large block of its own memory would be checked beside the others.
    GroupView::Folder folder;
    folder.limit = mLimit;
    folder.rest = charged();
    folder.others = othersOf(c);
    GroupView view;
    view.add(folder);
    GroupView::Block block;
    block.limit[0] = mLimit;
    block.more = block.counted = c.baseline;
    block.roomWithOwn = mLimit;
    block.before = folder.rest;
    block.margin = kHardMargin;
    return view.block(block) == GroupView::Room::Fits;
}

size_t GroupSchedule::othersOwn(const Copy &c) const
{
    size_t sum = 0;
    for (const auto &other : mCopies)
        if (other.get() != &c && other->started && !other->ended)
            sum += other->baseline;
    return sum;
}

bool GroupSchedule::stopped(const Copy &c) const
{
    return c.stopFor > 0 && mNow >= c.stopAt && mNow < c.stopAt + c.stopFor;
}

GroupView::Others GroupSchedule::othersOf(const Copy &reader)
{
    std::vector<OtherSlot> slots;
    for (const auto &c : mCopies) {
        if (c.get() == &reader || !c->slot.live)
            continue;
        const Slot &s = c->slot;
        OtherSlot other;
        other.pid = c->number;
        other.higher = c->number > reader.number;
        const auto bounded = [this](size_t figure) { return std::min(figure, mLimit); };
        other.held = bounded(s.held);
        other.kept = std::min(other.held, bounded(s.kept));
        other.large = bounded(s.large);
        other.asking = bounded(s.asking);
        other.taking = bounded(s.taking);
        other.items = s.items;
        other.waiting = s.waiting;
        other.asks = s.asks;
        other.wanting = std::min(s.wanting, mLimit);
        other.takes = s.takes;
        slots.push_back(other);
        checkCount(*c, other);
    }
    return GroupView::gather(slots);
}

void GroupSchedule::checkCount(const Copy &c, const OtherSlot &slot)
{
    // Only a copy whose figures stand as it published them: its items were granted what it
    // holds less what its results keep, and have taken its large blocks of it.
    const Slot &s = c.slot;
    if (s.held != c.held || s.kept != c.kept || s.items != c.making || s.waiting != c.drawsWaiting
        || s.large != c.large - c.uncharged)
        return;
    const size_t untouched = less(c.held - c.kept, s.large);
    const size_t most = std::max(untouched + s.asking, s.taking) + kUncheckedMargin;
    const size_t counted = GroupView::counted(slot, true).untouched;
    if (counted > most)
        fail(CountedTwice, "copy " + std::to_string(c.number) + " counted at " + std::to_string(counted >> 20)
             + " MB it may still touch, past the " + std::to_string(most >> 20)
             + " MB its items were granted and have not touched (its kept results " + std::to_string(c.kept >> 20)
             + " MB counted twice)");
}

Co GroupSchedule::readView(Copy &c, Fiber &f, size_t own, bool alone, GroupView &view)
{
    GroupView::Folder folder;
    folder.limit = mLimit;
    const size_t othersBefore = othersOwn(c);
    // As MemoryGroups::view(): the table, memory.stat, and for the room alone the table again.
    if (alone) {
        const GroupView::Others before = othersOf(c);
        co_await f.step(mNow);
        folder.rest = less(charged(), own);
        co_await f.step(mNow);
        folder.others = GroupView::around(before, othersOf(c));
    } else {
        folder.others = othersOf(c);
        co_await f.step(mNow);
        folder.rest = less(charged(), own);
    }
    view = GroupView();
    view.add(folder);
    c.othersOwnRead = std::max(othersBefore, othersOwn(c));
    co_return 0;
}

void GroupSchedule::share(Copy &c)
{
    c.slot.held = c.held;
    c.slot.kept = c.kept;
    c.slot.items = c.making;
    c.slot.waiting = c.drawsWaiting;
    c.slot.asks = c.asksWaiting;
    c.slot.wanting = c.asksWanting;
    c.slot.takes = c.takesWaiting;
}

Co GroupSchedule::lock(Fiber &f, bool &locked)
{
    while (locked)
        co_await f.until(kNever, [&locked] { return !locked; });
    locked = true;
    co_return 0;
}

Co GroupSchedule::aloneRoom(Copy &c, Fiber &f)
{
    // What the program holds (its large blocks mapped among it), then the rest of the group
    // alone, then what the others were granted (programNow()); then followed, locked.
    const size_t own = c.touched, mapped = c.large;
    GroupView alone, now;
    co_await readView(c, f, own, true, alone);
    const size_t othersOwnRead = c.othersOwnRead;
    co_await readView(c, f, 0, false, now);
    c.othersOwnRead = std::max(c.othersOwnRead, othersOwnRead);
    const size_t othersOwnAtRoom = c.othersOwnRead;
    co_await lock(f, c.admissionLocked);
    const size_t others = alone.beyond(GroupView::Count::Alone);
    if (c.held <= c.kept)
        c.apart = less(own, c.kept);
    else
        c.apart = std::max(c.apart, less(less(own, mapped), c.kept));
    c.room = less(less(mLimit, c.apart + others), kRoomMargin);
    c.budget = std::min(c.room, std::max(kLeastBudget, c.room / 4));
    c.before = others;
    c.othersOwnAtRoom = othersOwnAtRoom;
    c.othersGranted = now.granted();
    notify(c);
    c.admissionLocked = false;
    co_return 0;
}

Co GroupSchedule::readOthers(Copy &c, Fiber &f)
{
    GroupView view;
    co_await readView(c, f, 0, false, view);
    c.othersGranted = view.granted();
    c.othersDecided = view.granted(GroupView::Count::Decided);
    c.othersStaying = view.granted(GroupView::Count::Later);
    c.othersTakeBelow = view.othersTakeBelow();
    co_return 0;
}

bool GroupSchedule::mayGo(const Copy &c, const Waiter &me, size_t others) const
{
    const auto fits = [&c](size_t bytes, size_t beside) {
        return GroupView::fits({c.held, c.kept, 0, bytes, 0, beside, c.room, c.budget});
    };
    if (!fits(me.bytes, others))
        return false;
    for (const Waiter *w : c.queue) {
        if (w == &me)
            return true;
        if (fits(w->bytes, c.othersGranted) || w->passedBy >= c.budget)
            return false;
    }
    return true;
}

Co GroupSchedule::admit(Copy &c, Fiber &f, size_t bytes)
{
    co_await lock(f, c.admissionLocked);
    Waiter me{bytes, 0};
    c.queue.push_back(&me);
    co_await readOthers(c, f);
    bool claimed = false, published = false;
    for (int looks = 0;;) {
        const bool goes = mayGo(c, me, c.othersGranted);
        if (goes && !claimed) {
            c.slot.asking += bytes;
            claimed = true;
            say(c, "ask claimed", bytes);
            co_await f.step(mNow);
            co_await readOthers(c, f);
        }
        if (claimed && mayGo(c, me, c.othersGranted))
            break;
        const long seen = c.changes;
        if (claimed && mayGo(c, me, c.othersDecided)) {
            c.admissionLocked = false;
            co_await f.until(mNow + lookAgain(looks++), [&c, seen] { return c.changes != seen; });
            co_await lock(f, c.admissionLocked);
            co_await readOthers(c, f);
            continue;
        }
        if (claimed)
            c.slot.asking -= bytes;
        claimed = false;
        looks = 0;
        // Where the others are in its way, its wait is published before the figures that
        // decide it are read; with finished results kept behind it, it waits only where it
        // fits once all but what stays have ended, and else gives way: its results let go.
        const bool beside = mayGo(c, me, 0) && !mayGo(c, me, c.othersGranted);
        if (beside && !published) {
            ++c.asksWaiting;
            c.asksWanting += bytes;
            share(c);
            published = true;
            say(c, "ask waits, published", bytes);
            co_await f.step(mNow);
            co_await readOthers(c, f);
            continue;
        }
        figures("copy %d ask %zu: beside %d, held %zu, kept %zu, granted %zu, staying %zu, take below %d, room %zu",
                c.number, bytes >> 20, int(beside), c.held >> 20, c.kept >> 20, c.othersGranted >> 20,
                c.othersStaying >> 20, int(c.othersTakeBelow), c.room >> 20);
        if (beside && c.kept != 0 && !mayGo(c, me, c.othersStaying) && c.othersTakeBelow) {
            const size_t after = c.held + bytes + c.othersStaying;
            say(c, "ask gives way", bytes);
            letResultsGo(c, after > c.room ? after - c.room : 0);
        }
        say(c, "ask waits", bytes);
        c.admissionLocked = false;
        if (c.othersGranted == 0) {
            co_await f.until(kNever, [&c, seen] { return c.changes != seen; });
        } else {
            co_await f.until(mNow + kLook, [&c, seen] { return c.changes != seen; });
            co_await aloneRoom(c, f);
        }
        co_await lock(f, c.admissionLocked);
        co_await readOthers(c, f);
    }
    for (auto it = c.queue.begin(); it != c.queue.end(); ++it) {
        if (*it == &me) {
            c.queue.erase(it);
            break;
        }
        (*it)->passedBy += bytes;
    }
    c.held += bytes;
    share(c);
    notify(c);
    say(c, "ask granted", bytes);
    co_await f.step(mNow);
    c.slot.asking -= bytes;
    if (published) {
        --c.asksWaiting;
        c.asksWanting -= bytes;
        share(c);
    }
    c.admissionLocked = false;
    co_return 1;
}

void GroupSchedule::letResultsGo(Copy &c, size_t most)
{
    // The run's finished results after the one its owner waits for, the last first, until
    // `most` are: their bytes go, then their room, and they are made again in their turn, none
    // ahead of that one again until it has its room or is taken.
    c.holdAhead = true;
    size_t freed = 0;
    for (int k = int(c.items.size()) - 1; k > c.awaited && freed < most; --k) {
        Item &item = c.items[size_t(k)];
        if (item.state != ItemState::Done || item.kept == 0)
            continue;
        freed += item.kept;
        c.touched -= item.kept;
        c.held -= item.kept;
        c.kept -= item.kept;
        item.kept = 0;
        item.state = ItemState::Pending;
        ++mResultsLetGo;
    }
    share(c);
    notify(c);
}

Co GroupSchedule::tryAdmit(Copy &c, Fiber &f, size_t bytes, size_t leave)
{
    co_await lock(f, c.admissionLocked);
    const auto mayGoNow = [&c, bytes, leave] {
        const auto fits = [&c](size_t b, size_t l) {
            return GroupView::fits({c.held, c.kept, 0, b, l, c.othersGranted, c.room, c.budget});
        };
        if (!fits(bytes, leave))
            return false;
        for (const Waiter *w : c.queue)
            if (fits(w->bytes, 0) || w->passedBy >= c.budget)
                return false;
        return true;
    };
    co_await readOthers(c, f);
    if (!mayGoNow()) {
        c.admissionLocked = false;
        co_return 0;
    }
    c.slot.asking += bytes;
    co_await f.step(mNow);
    co_await readOthers(c, f);
    if (!mayGoNow()) {
        c.slot.asking -= bytes;
        c.admissionLocked = false;
        co_return 0;
    }
    for (Waiter *w : c.queue)
        w->passedBy += bytes;
    c.held += bytes;
    share(c);
    figures("granted beside: room %zu budget %zu others granted %zu own part %zu others alone %zu", c.room >> 20,
            c.budget >> 20, c.othersGranted >> 20, c.apart >> 20, c.before >> 20);
    say(c, "granted", bytes);
    co_await f.step(mNow);
    c.slot.asking -= bytes;
    c.admissionLocked = false;
    co_return 1;
}

Co GroupSchedule::waitsFor(Copy &c, Fiber &f, Making &m, GroupView::Room room, TakeWait &wait, bool &again)
{
    // Called locked. A wait is published before the figures that decide it are read: the
    // first time a take finds no room, it publishes and looks again at once.
    again = true;
    if (!wait.published) {
        ++c.takesWaiting;
        share(c);
        wait.published = true;
        say(c, "take waits, published");
        co_return 0;
    }
    GroupView::Taker taker;
    taker.hearsCallOff = true;
    taker.item = m.index >= 0;
    taker.items = c.making;
    taker.waiting = c.drawsWaiting;
    bool givesWay = false;
    const GroupView::Wait who = GroupView::mayWait(taker, room, &givesWay);
    if (who != GroupView::Wait::None) {
        co_await waitForOthers(c, f, who);
        co_return 0;
    }
    if (!wait.roomRead) {
        wait.roomRead = true;
        c.admissionLocked = false;
        co_await aloneRoom(c, f);
        co_await lock(f, c.admissionLocked);
        co_return 0;
    }
    again = false;
    --c.takesWaiting;
    share(c);
    wait.published = false;
    if (givesWay)
        m.gaveWay = true;
    co_return 0;
}

Co GroupSchedule::waitForOthers(Copy &c, Fiber &f, GroupView::Wait who)
{
    ++c.drawsWaiting;
    share(c);
    say(c, who == GroupView::Wait::OtherProcesses ? "waits for the others" : "waits for its own items");
    const long seen = c.changes;
    c.admissionLocked = false;
    co_await f.until(who == GroupView::Wait::OtherProcesses ? mNow + kLook : kNever,
                     [&c, seen] { return c.changes != seen; });
    co_await lock(f, c.admissionLocked);
    --c.drawsWaiting;
    share(c);
    co_return 0;
}

Co GroupSchedule::drawPastBudget(Copy &c, Fiber &f, Making &m, size_t lacking)
{
    bool claimed = false, trimmed = false;
    TakeWait wait;
    for (int looks = 0;;) {
        if (!claimed) {
            c.slot.asking += lacking;
            c.slot.taking += lacking;
            claimed = true;
            say(c, "draw claimed", lacking);
            co_await f.step(mNow);
        }
        co_await aloneRoom(c, f);
        co_await lock(f, c.admissionLocked);
        const size_t after = c.held + lacking;
        GroupView view;
        co_await readView(c, f, c.touched, false, view);
        const GroupView::Room room = view.draw(after, m.room + lacking, c.room, c.before);
        if (room != GroupView::Room::Fits)
            figures("copy %d draw: images %zu, its item alone %zu, room %zu, others when read %zu, now %zu, decided %zu, "
                    "later %zu, alone %zu: room %d",
                    c.number, after >> 20, (m.room + lacking) >> 20, c.room >> 20, c.before >> 20,
                    view.beyond(GroupView::Count::Now) >> 20, view.beyond(GroupView::Count::Decided) >> 20,
                    view.beyond(GroupView::Count::Later) >> 20, view.beyond(GroupView::Count::Alone) >> 20, int(room));
        if (room == GroupView::Room::Fits) {
            c.held += lacking;
            ++c.shortfalls;
            if (std::exchange(wait.published, false))
                --c.takesWaiting;
            share(c);
            say(c, "draw taken", lacking);
            co_await f.step(mNow);
            c.slot.asking -= lacking;
            c.slot.taking -= lacking;
            c.admissionLocked = false;
            co_return 1;
        }
        if (room == GroupView::Room::FitsOnceOthersDecide) {
            c.admissionLocked = false;
            const long seen = c.changes;
            co_await f.until(mNow + lookAgain(looks++), [&c, seen] { return c.changes != seen; });
            continue;
        }
        looks = 0;
        c.slot.asking -= lacking;
        c.slot.taking -= lacking;
        claimed = false;
        bool again = false;
        co_await waitsFor(c, f, m, room, wait, again);
        c.admissionLocked = false;
        if (again)
            continue;
        // Once more after the heap is given back, as the program does.
        if (trimmed || m.gaveWay) {
            say(c, m.gaveWay ? "draw gives way" : "draw refused", lacking);
            co_return 0;
        }
        trimmed = true;
    }
}

Co GroupSchedule::allocateLarge(Copy &c, Fiber &f, Making &m, size_t bytes)
{
    bool counted = false;
    TakeWait wait;
    size_t before = 0;
    for (int looks = 0;;) {
        if (!counted) {
            before = c.allocating;
            c.allocating += bytes;
            c.slot.taking += bytes;
            counted = true;
            say(c, "block claimed", bytes);
            co_await f.step(mNow);
        }
        GroupView::Block block;
        block.limit[0] = mLimit;
        block.more = before + bytes;
        block.imagesHold = c.large;
        block.counted = block.imagesHold + block.more;
        block.roomWithOwn = c.room;
        GroupView::Room room = GroupView::Room::Lacks;
        if (block.counted <= block.roomWithOwn) {
            GroupView view;
            const size_t own = c.touched;
            co_await readView(c, f, own, false, view);
            block.held[0] = own;
            block.granted = c.held - c.kept;
            block.kept = c.kept;
            block.before = c.before;
            block.margin = kHardMargin;
            room = view.block(block);
            if (room != GroupView::Room::Fits)
                figures("copy %d block: own %zu, granted %zu, others now %zu, later %zu, alone %zu: room %d", c.number,
                        own >> 20, block.granted >> 20, view.beyond(GroupView::Count::Now) >> 20,
                        view.beyond(GroupView::Count::Later) >> 20, view.beyond(GroupView::Count::Alone) >> 20, int(room));
        }
        if (room == GroupView::Room::Fits)
            break;
        if (room == GroupView::Room::FitsOnceOthersDecide) {
            const long seen = c.changes;
            co_await f.until(mNow + lookAgain(looks++), [&c, seen] { return c.changes != seen; });
            continue;
        }
        c.allocating -= bytes;
        c.slot.taking -= bytes;
        counted = false;
        looks = 0;
        co_await lock(f, c.admissionLocked);
        bool again = false;
        co_await waitsFor(c, f, m, room, wait, again);
        c.admissionLocked = false;
        if (!again) {
            say(c, m.gaveWay ? "block gives way" : "block refused", bytes);
            co_return 0;
        }
    }
    if (wait.published) {
        co_await lock(f, c.admissionLocked);
        --c.takesWaiting;
        share(c);
        c.admissionLocked = false;
    }
    // Counted held, then charged a part at a time, each part published among the large blocks
    // held before it leaves the claim.
    c.large += bytes;
    c.uncharged += bytes;
    c.slot.large = c.large - c.uncharged;
    c.allocating -= bytes;
    say(c, "block taken", bytes);
    co_await f.step(mNow);
    for (size_t done = 0; done < bytes;) {
        const size_t part = std::min(kPart, bytes - done);
        c.touched += part;
        say(c, "block part charged", part);
        co_await f.step(mNow);
        done += part;
        c.uncharged -= part;
        c.slot.large = c.large - c.uncharged;
        c.slot.taking -= part;
        co_await f.step(mNow);
    }
    co_return 1;
}

void GroupSchedule::endItem(Copy &c, Making &m, size_t keep)
{
    const size_t kept = std::min(keep, m.room);
    c.held -= std::min(m.room - kept, c.held);
    c.kept += kept;
    --c.making;
    share(c);
    notify(c);
    m.index = -1;
}

Co GroupSchedule::work(Copy &c, Fiber &f, Making &m)
{
    const Item item = c.items[size_t(m.index)];
    // The picture, drawn on the item's room and checked as a large block.
    if (!co_await allocateLarge(c, f, m, item.picture))
        co_return 0;
    // A codec's own buffer, taken unchecked within the room.
    c.touched += item.codec;
    c.unchecked += item.codec;
    say(c, "codec's own buffer", item.codec);
    co_await f.step(mNow);
    size_t drawn = 0;
    if (item.draw != 0) {
        // What the count missed, drawn past the room, checked beside the others.
        const bool had = co_await drawPastBudget(c, f, m, item.draw);
        if (had) {
            m.room += item.draw;
            drawn = item.draw;
            c.touched += drawn;
            c.unchecked += drawn;
            co_await f.step(mNow);
        }
    }
    const bool made = item.draw == 0 || drawn != 0;
    // The encoder's output, then all but it let go.
    if (made) {
        c.touched += item.result;
        c.unchecked += item.result;
        co_await f.step(mNow);
    }
    c.touched -= item.codec + drawn;
    c.unchecked -= item.codec + drawn;
    c.large -= item.picture;
    c.slot.large = c.large - c.uncharged;
    co_await f.step(mNow);
    c.touched -= item.picture;
    co_return made ? 1 : 0;
}

Co GroupSchedule::runner(Copy &c, Fiber &f)
{
    // The owner starts the runners once it has read the items' costs.
    co_await f.until(kNever, [&c] { return c.handedOut; });
    for (;;) {
        co_await lock(f, c.runLocked);
        // The item the owner waits for first, then the heaviest; each granted its room beside
        // what is held, leaving that of the largest one before it still to be made.
        std::vector<int> candidates;
        const int n = int(c.items.size());
        if (c.awaited < n && c.items[size_t(c.awaited)].state == ItemState::Pending)
            candidates.push_back(c.awaited);
        std::vector<int> rest;
        for (int k = c.awaited; k < n && !c.holdAhead; ++k)
            if (c.items[size_t(k)].state == ItemState::Pending && k != c.awaited)
                rest.push_back(k);
        std::stable_sort(rest.begin(), rest.end(),
                         [&c](int a, int b) { return c.items[size_t(a)].room > c.items[size_t(b)].room; });
        candidates.insert(candidates.end(), rest.begin(), rest.end());
        int chosen = -1;
        bool granted = false;
        for (const int k : candidates) {
            const Item &item = c.items[size_t(k)];
            if (item.tooLarge) {
                chosen = k;
                break;
            }
            size_t leave = 0;
            if (k != c.awaited)
                for (int j = c.awaited; j < k; ++j)
                    if (c.items[size_t(j)].state == ItemState::Pending || c.items[size_t(j)].waitsForRoom)
                        leave = std::max(leave, c.items[size_t(j)].room);
            granted = co_await tryAdmit(c, f, item.room, leave);
            if (granted || k == c.awaited) {
                chosen = k;
                break;
            }
        }
        if (chosen < 0) {
            c.runLocked = false;
            const long seen = c.changes;
            const int awaited = c.awaited;
            co_await f.until(mNow + kLook, [&c, seen, awaited] { return c.changes != seen || c.awaited != awaited; });
            continue;
        }
        Item &item = c.items[size_t(chosen)];
        item.state = ItemState::Handed;
        const bool waits = !granted && !item.tooLarge;
        item.waitsForRoom = waits;
        c.runLocked = false;
        say(c, waits ? "item waits for its room" : "item handed out", item.room);
        if (waits) {
            co_await admit(c, f, item.room);
            item.waitsForRoom = false;
            c.holdAhead = false;
        }
        Making m;
        m.index = chosen;
        m.room = item.tooLarge ? 0 : item.room;
        co_await lock(f, c.admissionLocked);
        ++c.making;
        share(c);
        c.admissionLocked = false;
        bool made = false;
        if (!item.tooLarge) {
            made = co_await work(c, f, m);
            // Its take gave way to another process's: made again in its turn.
            for (; !made && m.gaveWay && item.madeAgain < kMakesAgain; ++item.madeAgain) {
                co_await lock(f, c.admissionLocked);
                endItem(c, m, 0);
                c.admissionLocked = false;
                say(c, "item gave way", item.room);
                // Its turn, behind every copy with a lower number that waits, published, and
                // holding no results.
                ++c.asksWaiting;
                c.asksWanting += item.room;
                share(c);
                for (;;) {
                    GroupView view;
                    co_await readView(c, f, 0, false, view);
                    if (!view.othersWaitBelow())
                        break;
                    if (view.othersTakeBelow())
                        letResultsGo(c);
                    co_await f.until(mNow + kLook);
                }
                --c.asksWaiting;
                c.asksWanting -= item.room;
                share(c);
                co_await admit(c, f, item.room);
                co_await lock(f, c.admissionLocked);
                ++c.making;
                share(c);
                c.admissionLocked = false;
                m = Making();
                m.index = chosen;
                m.room = item.room;
                made = co_await work(c, f, m);
            }
            if (!made)
                refused(c, item, "as it was made");
        }
        co_await lock(f, c.admissionLocked);
        const size_t result = made ? item.result : 0;
        m.index = chosen;
        endItem(c, m, result);
        c.unchecked -= result;
        c.admissionLocked = false;
        item.state = ItemState::Done;
        item.kept = result;
        say(c, made ? "item made" : "item failed", result);
        progress();
    }
}

Co GroupSchedule::owner(Copy &c, Fiber &f)
{
    // The costs read as the items come within reach, each refused where it could not be made
    // even alone under the room as it is now (OrderedWork::readItems()).
    co_await aloneRoom(c, f);
    bool readAgain = true;
    for (Item &item : c.items) {
        if (item.room > c.room && std::exchange(readAgain, false))
            co_await aloneRoom(c, f);
        if (item.room > c.room) {
            item.tooLarge = true;
            refused(c, item, "at its count");
        }
    }
    c.handedOut = true;
    notify(c);
    const int n = int(c.items.size());
    for (int i = 0; i < n; ++i) {
        // take(i): the results before it give their room back.
        co_await lock(f, c.admissionLocked);
        if (c.awaited != i)
            c.holdAhead = false;
        c.awaited = i;
        for (int j = 0; j < i; ++j) {
            Item &before = c.items[size_t(j)];
            c.held -= before.kept;
            c.kept -= before.kept;
            before.kept = 0;
        }
        share(c);
        notify(c);
        c.admissionLocked = false;
        Item &item = c.items[size_t(i)];
        co_await f.until(kNever, [&item] { return item.state == ItemState::Done; });
        if (item.question != 0) {
            say(c, "asks a question", item.result);
            co_await f.until(mNow + item.question);
        }
        // Written: its bytes go; its room goes back at the next take.
        c.touched -= item.kept;
        item.state = ItemState::Written;
        say(c, "writes", item.kept);
        progress();
        co_await f.step(mNow);
    }
    co_await lock(f, c.admissionLocked);
    for (Item &item : c.items) {
        c.held -= item.kept;
        c.kept -= item.kept;
        item.kept = 0;
    }
    share(c);
    c.admissionLocked = false;
    co_return 0;
}

void GroupSchedule::refused(const Copy &c, const Item &item, const char *where)
{
    ++mRefusals;
    say(c, where, item.room + item.draw);
    // Refused, it must not fit beside the others idle: their own memory alone, with this
    // copy's own part as its admission counts it (which takes what its items hold unchecked
    // as its own while they are in the making) and its results kept: the rule of one process,
    // not of the group.
    // The others as they are now, or as the reads it was decided on found them (the last one,
    // and that of the room).
    const size_t own = kHardMargin + item.room + item.draw + std::max(c.apart, c.baseline) + c.kept
        + std::max({othersOwn(c), c.othersOwnRead, c.othersOwnAtRoom});
    if (own <= mLimit)
        fail(RefusedWhatFits, "copy " + std::to_string(c.number) + " refused an item of " + std::to_string((item.room + item.draw) >> 20)
             + " MB " + where + ", which fits the group beside the others idle (" + std::to_string(own >> 20) + " of "
             + std::to_string(mLimit >> 20) + " MB; its own part " + std::to_string(c.apart >> 20) + " MB, its room "
             + std::to_string(c.room >> 20) + " MB)");
}

void GroupSchedule::end(Copy &c, bool killed)
{
    c.fibers.clear();
    c.queue.clear();
    c.slot = Slot();
    c.ended = true;
    c.killed = killed;
    c.touched = 0;
    say(c, killed ? "killed" : "ends");
    progress();
}

std::string GroupSchedule::run()
{
    for (;;) {
        if (found(PastTheLimit) || found(WaitsForEver))
            return mFailure;
        for (auto &c : mCopies) {
            if (c->ended)
                continue;
            // A copy's own memory as it starts is no take of the rule's: where the group has no
            // room for it beside what the others may still touch, it starts later.
            if (!c->started && mNow >= c->startAt && !startFits(*c))
                c->startAt = mNow + kLook;
            if (!c->started && mNow >= c->startAt) {
                c->started = true;
                c->touched = c->baseline;
                c->slot.live = true;
                say(*c, "starts");
                for (int t = 0; t < c->threads + 1; ++t) {
                    auto f = std::make_unique<Fiber>();
                    f->start(t == 0 ? owner(*c, *f) : runner(*c, *f));
                    f->from = mNow;
                    c->fibers.push_back(std::move(f));
                }
            }
            if (c->started && c->killAt >= 0 && mNow >= c->killAt)
                end(*c, true);
            else if (c->started && c->fibers[0]->ended())
                end(*c, false);
        }
        if (std::all_of(mCopies.begin(), mCopies.end(), [](const auto &c) { return c->ended; }))
            return mFailure;
        std::vector<Fiber *> ready;
        long next = kNever;
        for (auto &c : mCopies) {
            if (c->ended)
                continue;
            if (!c->started) {
                next = std::min(next, c->startAt);
                continue;
            }
            if (c->killAt >= 0)
                next = std::min(next, c->killAt);
            if (stopped(*c)) {
                next = std::min(next, c->stopAt + c->stopFor);
                continue;
            }
            for (auto &f : c->fibers) {
                if (f->mayGo(mNow))
                    ready.push_back(f.get());
                else if (!f->ended())
                    next = std::min(next, f->from);
            }
        }
        if (ready.empty()) {
            if (next >= kNever) {
                fail(WaitsForEver, "every copy waits on another for ever");
                return mFailure;
            }
            mNow = std::max(mNow + 1, next);
        } else {
            ready[std::uniform_int_distribution<size_t>(0, ready.size() - 1)(mRng)]->go();
            ++mNow;
        }
        if (charged() > mLimit)
            fail(PastTheLimit, "the group holds " + std::to_string(charged() >> 20) + " MB, past its limit of "
                 + std::to_string(mLimit >> 20) + " MB: the kernel would kill");
        if (mNow - mProgress > kStall)
            fail(WaitsForEver, "nothing made, written or refused in " + std::to_string(kStall) + " steps: copies wait on each other");
    }
}

} // namespace gbtest
