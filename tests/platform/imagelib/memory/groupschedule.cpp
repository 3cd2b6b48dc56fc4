#include "groupschedule.h"

#include "platform/imagelib/memory/core/groupview.h"
#include "platform/imagelib/memory/core/itemmaking.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <sstream>

namespace gbtest {

using gb::GroupView;
using gb::MemoryPoint;

namespace {

constexpr size_t kMb = size_t(1) << 20;
// No item made, written or refused for this many steps (30 s of the program's time, far past
// any stop or question a schedule draws): the copies wait for ever.
constexpr long kStall = 60000;
// A schedule that has not ended by then goes round for ever.
constexpr long kMostSteps = 3000000;
// A stop far past any wait's bound (Mode::HeldStop), and how often the others are looked at
// while it lasts.
constexpr long kHeldStop = 4 * kStall;
constexpr long kHeldLook = kStall / 4;
// A slow item (Mode::HeldStop): longer than a copy that does not beat is taken to be stopped.
constexpr long kSlowItem = long(gb::GroupView::kKnownStopped * 12 / 10 / uint64_t(gbtest::SimSchedule::kStep.count()));
// A stop as a copy decides a take (Mode::HeldStop): long enough for the others to take it for
// stopped, short enough that they still hold what they took meanwhile as it goes on.
constexpr long kDecidingStop = long(gb::GroupView::kKnownStopped * 11 / 10 / uint64_t(gbtest::SimSchedule::kStep.count()));
// What the program leaves free beside all a refused picture would hold: the room's margin and
// the hard limits'.
constexpr size_t kMargins = gb::MemoryAdmission::kRoomMargin + gb::HardLimits::kMargin;

size_t less(size_t a, size_t b)
{
    return a > b ? a - b : 0;
}

std::string mb(size_t bytes)
{
    return std::to_string(bytes >> 20) + " MB";
}

// Whether a process in folder `path` is below `folder` (or in it).
bool within(const std::string &path, const std::string &folder)
{
    return folder == "/" || path == folder
        || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/');
}

} // namespace

GroupSchedule::GroupSchedule(uint64_t seed, Mode mode, bool trace, unsigned setups)
    : mSeed(seed)
    , mSetups(setups)
    , mMode(mode)
    , mRng(seed * 0x9e3779b97f4a7c15ull + 1)
    , mSchedule(seed)
    , mKernel(mSchedule)
{
    if (trace)
        mSchedule.setTrace(std::getenv("GB_SCHEDULE_PICKS") ? SimSchedule::Trace::Picks : SimSchedule::Trace::Events);
    // An ask between its verdict and its grant is a place only a held stop looks for; elsewhere
    // the schedules step as they did before it was one.
    if (mode != Mode::HeldStop)
        mKernel.leaveOutStep(gb::MemoryPoint::Granting);
    draw();
}

GroupSchedule::~GroupSchedule()
{
    // What the copies' fibers left (grants in their hand-outs) is given back to no one: their
    // systems go before the schedule drops those fibers.
    for (const auto &c : mCopies)
        if (c->core)
            c->core->abandon();
}

const char *GroupSchedule::faultName(Fault fault)
{
    static const char *const names[] = {"memory past the limit", "copies that wait for ever",
                                        "a refusal of what fits", "memory counted twice", "an item neither made nor refused",
                                        "a slot half-stored counting less than it holds"};
    return names[fault];
}

void GroupSchedule::draw()
{
    const auto draw = [this](size_t from, size_t to) { return std::uniform_int_distribution<size_t>(from, to)(mRng); };
    const auto chance = [this](double p) { return std::bernoulli_distribution(p)(mRng); };
    static constexpr size_t kLimits[] = {512, 768, 1024};
    mLimit = kLimits[draw(0, 2)] * kMb;
    std::ostringstream text;
    text << "limit " << (mLimit >> 20) << " MB";
    mKernel.addFolder("/g", mLimit);
    mFolders = {"/g"};
    // Folders below the group, a limit of their own now and then: a sibling fills the parent.
    if (chance(0.3) && (mSetups & Nested)) {
        for (const char *below : {"/g/a", "/g/b"}) {
            const size_t limit = chance(0.5) ? draw(mLimit / kMb * 5 / 10, mLimit / kMb) * kMb : 0;
            mKernel.addFolder(below, limit);
            mFolders.push_back(below);
            text << ", " << below << " " << (limit >> 20) << " MB";
        }
    }
    // Memory of the group that is no copy's: a little, or (a group run near its limit) a part
    // of it that comes and goes.
    if (chance(0.3) && (mSetups & Foreign)) {
        mOther = mFolders[draw(0, mFolders.size() - 1)];
        mOtherFrom = draw(0, 40) * kMb;
        mOtherTo = mOtherFrom + draw(40, mLimit / kMb / 3) * kMb;
        mOtherEvery = long(draw(200, 3000));
        mKernel.setOther(mOther, mOtherFrom);
        text << ", " << mOther << " holds " << (mOtherFrom >> 20) << "-" << (mOtherTo >> 20) << " MB of its own";
    } else {
        mKernel.setOther("/g", draw(0, 40) * kMb);
    }
    // Tables: the home's for most; a table that keeps no locks for all, now and then; the
    // fallback's, another user's or none for a few copies.
    const bool lockless = chance(0.1) && (mSetups & Lockless);
    const int home = lockless ? mKernel.addTable("nfs", true) : 0;
    const int fallback = mKernel.addTable("tmp");
    const int theirs = mKernel.addTable("user2");
    int space = -1;
    const int copies = int(draw(2, 8));
    text << ", " << copies << " copies" << (lockless ? " on a table without locks" : "");
    for (int k = 0; k < copies; ++k) {
        auto c = std::make_unique<Copy>();
        c->spec.name = "copy " + std::to_string(k + 1);
        c->spec.folder = mFolders[draw(mFolders.size() > 1 ? 1 : 0, mFolders.size() - 1)];
        c->spec.own = draw(28, 40) * kMb;
        c->spec.table = home;
        if (chance(0.15)) {
            const int table = int(draw(0, 2));
            if (mSetups & OtherTables) {
                c->spec.table = table == 0 ? fallback : table == 1 ? -1 : theirs;
                if (table == 2)
                    c->spec.uid = 1001;
            }
        }
        if (chance(0.15)) {
            const bool another = space < 0 || chance(0.5);
            if (mSetups & Namespaces) {
                if (another)
                    space = mKernel.addSpace(0);
                c->spec.space = space;
            }
        }
        c->spec.tells = !chance(0.05) || !(mSetups & Untold);
        c->threads = int(draw(2, 4));
        c->startAt = k == 0 ? 0 : long(draw(0, 3000));
        if (mMode == Mode::Kills && chance(0.15))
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
            item.unchecked = draw(0, 8) * kMb;
            if (chance(0.12))
                item.draw = draw(4, mLimit / kMb / 6) * kMb;
            item.drawsPicture = !chance(0.3);
            item.question = chance(0.12) ? long(draw(50, 3000)) : 0;
            // A decode takes its time, a giant's most.
            item.duration = long(item.room > mLimit / 4 ? draw(200, 1200) : draw(5, 150));
            c->items.push_back(item);
        }
        mCopies.push_back(std::move(c));
    }
    // A copy whose /proc tells nothing sees no member list: it takes no turns, and counts the
    // others, and is counted, only through the table they share. Beside a copy of another table
    // or none, the two count each other by nothing but the kernel's kills: a schedule draws no
    // such pair.
    const bool oddTables = std::any_of(mCopies.begin(), mCopies.end(), [home](const auto &c) { return c->spec.table != home; });
    for (const auto &c : mCopies)
        if (oddTables)
            c->spec.tells = true;
    // Nor can two copies of sibling pid namespaces see each other in the member lists: they
    // count each other only through a table they share, and a schedule draws them no other.
    for (const auto &a : mCopies)
        for (const auto &b : mCopies)
            if (a->spec.space != 0 && b->spec.space != 0 && a->spec.space != b->spec.space
                && (a->spec.table != b->spec.table || a->spec.table < 0))
                a->spec.table = b->spec.table = home, a->spec.uid = b->spec.uid = 1000;
    for (const auto &c : mCopies) {
        text << "\n  " << c->spec.name << " in " << c->spec.folder << ": own " << (c->spec.own >> 20) << " MB, "
             << c->threads << " threads, table " << c->spec.table << (c->spec.uid != 1000 ? " (another user's)" : "")
             << (c->spec.space ? ", its own pid namespace" : "") << (c->spec.tells ? "" : ", tells nothing")
             << ", starts at " << c->startAt;
        if (c->killAt >= 0)
            text << ", killed at " << c->killAt;
        if (c->stopFor > 0)
            text << ", stopped " << c->stopAt << "-" << c->stopAt + c->stopFor;
        text << "; items (room/picture/codec/unchecked/draw/result MB, question steps):";
        for (const Item &item : c->items)
            text << " " << (item.room >> 20) << "/" << (item.picture >> 20) << "/" << (item.codec >> 20) << "/"
                 << (item.unchecked >> 20) << "/" << (item.draw >> 20) << "/" << (item.result >> 20)
                 << (item.question ? "?" + std::to_string(item.question) : "");
    }
    // Drawn last, so that every schedule of the other modes is drawn as it was.
    if (mMode == Mode::HeldStop) {
        Copy &held = *mCopies[draw(0, mCopies.size() - 1)];
        held.heldStop = true;
        held.stopAt = held.startAt + long(draw(0, 6000));
        held.stopFor = kHeldStop;
        // Half of them where they stand, most often with items in the making and nothing
        // published, which only its beat tells from one that makes a giant; in schedules of
        // their own, each between two parts of a block it charges (below).
        held.heldCharging = mSetups & StopsCharging;
        held.heldAtWait = !held.heldCharging && draw(0, 1) == 1;
        if (held.heldCharging)
            text << "\n  " << held.spec.name << " stopped as it charges a block";
        else
            text << "\n  " << held.spec.name << " stopped for " << kHeldStop << " steps "
                 << (held.heldAtWait ? "at its first wait published from " : "at ") << held.stopAt << (held.heldAtWait ? " on" : "");
        // And an item made slowly, for longer than a copy that does not beat is known stopped
        // by (a giant decoded on one thread of a loaded machine), publishing nothing meanwhile:
        // only its copy's beat tells it from a stopped one, whose work is not waited for.
        Copy &slow = *mCopies[draw(0, mCopies.size() - 1)];
        const size_t at = size_t(draw(0, slow.items.size() - 1));
        slow.items[at].duration = long(draw(kSlowItem, 2 * kSlowItem));
        text << "; " << slow.spec.name << "'s item " << at + 1 << " takes " << slow.items[at].duration << " steps";
        // Half of those at a wait as they decide a take: its ask, or its draw past its item's
        // room, found to fit and not yet taken. Those who take it for stopped meanwhile count
        // its claim for nothing, and what it read of them is old once it goes on.
        if (held.heldAtWait && draw(0, 1) == 1) {
            held.heldDeciding = true;
            held.stopFor = long(draw(kDecidingStop, 2 * kDecidingStop));
            text << "; " << held.spec.name << " stopped for " << held.stopFor << " steps as it decides";
        }
        // Its claim on what it has still to charge counts for nothing once the others take it
        // for stopped: what they take meanwhile must be looked at before the rest is charged.
        // A block past its item's room is the one whose claim holds room beyond its grants: one
        // of its items takes one, stopped for as long as a decision is (what the others took
        // meanwhile is still theirs as it goes on), from its start.
        if (held.heldCharging) {
            held.stopAt = held.startAt;
            held.stopFor = long(draw(kDecidingStop, 2 * kDecidingStop));
            const size_t at = size_t(draw(0, held.items.size() - 1));
            Item &item = held.items[at];
            item.drawsPicture = false;
            item.draw = draw(32, mLimit / kMb / 4) * kMb;
            text << "; " << held.spec.name << " stopped for " << held.stopFor << " steps, its item "
                 << at + 1 << " " << (item.draw >> 20) << " MB past its room";
        }
    }
    // Only in copies every other copy can know of (a table they share, or its pid in their
    // namespace's view): one that cannot counts this one by memory.stat alone, where buffers not
    // yet touched are not, nor is any figure that could tell them (the program's decoders take
    // their large buffers as blocks, charged as they are taken under a group's limit).
    if (mSetups & TouchLate) {
        const auto knownToAll = [this](const Copy &c) {
            return std::all_of(mCopies.begin(), mCopies.end(), [&c](const auto &o) {
                return o.get() == &c || (c.spec.table >= 0 && c.spec.table == o->spec.table)
                    || (c.spec.tells && o->spec.tells && (o->spec.space == 0 || o->spec.space == c.spec.space));
            });
        };
        text << "\n  items whose decoder touches its buffers after it takes its picture:";
        for (const auto &c : mCopies)
            for (size_t i = 0; i < c->items.size(); ++i)
                if ((c->items[i].touchesLate = chance(0.5) && knownToAll(*c)))
                    text << " " << c->spec.name << "/" << i + 1;
    }
    mDescription = text.str();
}

std::string GroupSchedule::describe() const
{
    return "seed " + std::to_string(mSeed) + (mMode == Mode::Kills ? " with kills" : mMode == Mode::HeldStop ? " with a held stop" : "") + ": "
        + mDescription;
}

bool GroupSchedule::lives(const Copy &c) const
{
    return c.process >= 0 && mKernel.lives(c.process);
}

GroupSchedule::Copy &GroupSchedule::copyOf(const SimSystem &system)
{
    for (const auto &c : mCopies)
        if (c->process == system.process())
            return *c;
    return *mCopies.front();
}

void GroupSchedule::work(Copy &c, SimSystem &system, int index)
{
    // An item's making, as a decoder and an encoder make it: the decoder's own buffers drawn on
    // the item's room, with its picture's as a JPEG decode draws them (and what its count
    // missed, which goes past the room), the buffers touched, then the picture, a large block,
    // checked (where the picture was not drawn, what the count missed is in it, past the
    // room, as a reader's picture larger than its count), or the picture first and the buffers
    // touched after it (touchesLate); what the libraries take past both, unchecked; the time
    // the decode takes; then the encoded result, whose growth is checked as a block's,
    // kept until written, and the rest let go.
    Item &item = c.items[size_t(index)];
    item.making = true;
    item.fiber = mSchedule.fiber();
    item.made = false;
    const int p = c.process;
    const auto take = [&](size_t bytes) {
        mKernel.charge(p, bytes);
        item.touched += bytes;
        mSchedule.yield();
    };
    const auto end = [&](void *picture) {
        if (picture) {
            item.touched -= gb::LargeBlocks::footprint(item.block);
            c.core->large.free(picture, item.block);
        }
        mKernel.uncharge(p, item.touched);
        item.touched = 0;
        item.making = false;
    };
    const size_t buffers = item.drawsPicture ? item.codec + item.draw : item.codec;
    item.block = item.drawsPicture ? item.picture : item.picture + item.draw;
    gb::MemoryAdmission::Grant reserved = c.core->admission.draw(
        item.drawsPicture ? buffers + gb::LargeBlocks::footprint(item.picture) : buffers, buffers);
    if (!reserved)
        return end(nullptr);
    if (!item.touchesLate)
        take(buffers);
    void *picture = c.core->large.allocate(item.block);
    if (!picture)
        return end(nullptr);
    item.touched += gb::LargeBlocks::footprint(item.block);
    if (item.touchesLate)
        take(buffers);
    take(item.unchecked);
    item.decodedAt = mSchedule.now() + item.duration;
    mSchedule.sleepFor(item.duration);
    item.output = c.core->large.allocate(item.result);
    end(picture);
    reserved.reset();
    if (!item.output)
        return;
    item.made = true;
    mSchedule.progress();
}

void GroupSchedule::letGo(Copy &c, int index)
{
    // A result let go to be made again (OrderedWork's letGo): its bytes go.
    Item &item = c.items[size_t(index)];
    if (item.output && !item.written)
        c.core->large.free(std::exchange(item.output, nullptr), item.result);
    item.made = false;
}

void GroupSchedule::main(Copy &c, SimSystem &system)
{
    // The copy's start: its core, over its system (never destroyed: see Copy::core).
    c.core = new gb::MemoryCore(system);
    const int n = int(c.items.size());
    gb::HandOut::Run run;
    run.work = [this, &c, &system](int i) {
        system.setCallOff(&c.handOut->cancelled());
        work(c, system, i);
    };
    run.refuse = [this, &c](int i) {
        c.items[size_t(i)].refusedAtCount = true;
        mSchedule.progress();
    };
    run.bytes = [&c](int i) { return c.items[size_t(i)].made ? c.items[size_t(i)].result : 0; };
    run.cost = [&c](int i) {
        c.counting = i;
        return gb::MemoryCost(c.items[size_t(i)].room);
    };
    run.letGo = [this, &c](int i) { letGo(c, i); };
    run.post = [&system](std::function<void()> runner) { system.spawn(std::move(runner), "runner"); };
    // The fiber an item goes out to, told before anything of it is decided there.
    run.started = [this, &c](int i, size_t) {
        c.items[size_t(i)].fiber = mSchedule.fiber();
        c.current[mSchedule.fiber()] = i;
    };
    c.handOut = gb::makeHandOut(c.core->admission, n, c.threads, std::move(run));
    c.handOut->costed(true);
    c.handOut->makeAgain(true);
    for (int i = 0; i < n; ++i) {
        if (!c.handOut->take(i, n, {}, [&c](int k) { c.counting = k; return gb::MemoryCost(c.items[size_t(k)].room); },
                             true, [] { return true; }))
            break;
        Item &item = c.items[size_t(i)];
        if (item.made && item.question != 0)
            mSchedule.sleepFor(item.question);
        // Written: its bytes go; its room goes back at the next take.
        if (item.made) {
            c.core->large.free(std::exchange(item.output, nullptr), item.result);
            item.written = true;
        } else if (!item.refusedAtCount) {
            item.failed = true;
            // Every item the owner reaches was made, or refused at its count or at a take: one
            // that gave way is made again until it is.
            if (!item.refusedAtTake)
                fail(Unmade, c.spec.name + " reached item " + std::to_string(i + 1)
                                 + ", neither made nor refused: it gave way and was not made again" + standing());
        }
        mSchedule.progress();
    }
    c.handOut->cancel();
    while (!c.handOut->waitIdle(std::chrono::milliseconds(20))) {
    }
    c.handOut->forgetResults();
}

size_t GroupSchedule::reservedBelow(const std::string &folder)
{
    size_t reserved = 0;
    for (const auto &c : mCopies)
        if (lives(*c) && within(c->spec.folder, folder))
            reserved += reservedBy(*c) + (c->core ? c->core->large.unseen() : 0);
    return reserved;
}

bool GroupSchedule::chargesPastRoom(const Copy &c) const
{
    // Only there does its claim hold room beyond its grants, which the others count still.
    if (!c.core || c.core->large.uncharged() == 0)
        return false;
    return std::any_of(c.items.begin(), c.items.end(), [](const Item &item) {
        return item.making && item.block > item.room;
    });
}

bool GroupSchedule::startFits(const Copy &c)
{
    // A copy's own memory as it starts is no take of the rule's, and no check of the others can
    // see it coming: as the group's memory that is no copy's, it comes only where a group over
    // it has room for it beside what the others hold and may still touch.
    for (const gb::LimitedFolder &folder : limitedOver(c.spec.folder))
        if (mKernel.held(folder.folder) + reservedBelow(folder.folder) + c.spec.own + kMargins > folder.limit)
            return false;
    return true;
}

void GroupSchedule::startCopies()
{
    // A driver of starts, kills and stops, outside the program: it holds the run open until
    // every copy has started.
    const int driver = mSchedule.addGroup("starts");
    mSchedule.spawn(driver, [this] {
        for (;;) {
            long next = SimSchedule::kNever;
            bool waiting = false;
            for (const auto &c : mCopies) {
                if (!c->started) {
                    if (mSchedule.now() >= c->startAt && startFits(*c)) {
                        c->started = true;
                        c->startedAt = mSchedule.now();
                        Copy *copy = c.get();
                        c->process = mKernel.start(c->spec, [this, copy](SimSystem &system) { main(*copy, system); });
                        mSchedule.progress();
                    } else {
                        waiting = true;
                        next = std::min(next, std::max(c->startAt, mSchedule.now() + 40));
                    }
                }
            }
            if (!waiting)
                break;
            mSchedule.sleepUntil(next);
        }
    });
    for (const auto &c : mCopies) {
        Copy *copy = c.get();
        if (c->killAt < 0 && c->stopFor == 0)
            continue;
        const int events = mSchedule.addGroup(c->spec.name + "'s events", true);
        mSchedule.spawn(events, [this, copy] {
            if (copy->heldStop) {
                mSchedule.waitUntil([copy] { return copy->started; });
                mSchedule.sleepUntil(std::max(copy->stopAt, mSchedule.now()));
                // At the moment its wait is published (its first chance for the others to be held
                // by it), or where none comes soon, as it stands then.
                // Where it stands, once its slot is taken: one stopped before has none, and comes
                // before the copies that start after it as a copy of another table does, which
                // they wait for by design.
                if (copy->heldDeciding)
                    mSchedule.waitUntil([this, copy] { return !lives(*copy) || decides(*copy); }, mSchedule.now() + kStall);
                else if (copy->heldCharging)
                    mSchedule.waitUntil([this, copy] { return copy->started && (!lives(*copy) || chargesPastRoom(*copy)); });
                else if (copy->heldAtWait)
                    mSchedule.waitUntil([this, copy] { return !lives(*copy) || publishesWait(*copy); }, mSchedule.now() + kStall);
                else
                    mSchedule.waitUntil([this, copy] { return !lives(*copy) || tableSlot(*copy); });
                if (!lives(*copy))
                    return;
                mKernel.stop(copy->process, copy->stopFor);
                mSchedule.note("%s stopped%s", copy->spec.name.c_str(),
                               copy->heldDeciding && decides(*copy)                   ? " as it decides"
                                   : copy->heldCharging && copy->core->large.uncharged() ? " as it charges a block"
                                   : copy->heldAtWait                                  ? " at its wait"
                                                                                       : "");
                // Judged on what the others made during the stop: before it they may have waited
                // for its slow item, as they must.
                const long stoppedAt = mSchedule.now();
                for (const long end = stoppedAt + copy->stopFor; mSchedule.now() < end && mFailure.empty();) {
                    mSchedule.sleepFor(std::min(kHeldLook, end - mSchedule.now()));
                    // Not once the stop has ended: the copy may have gone on and let go of what it
                    // held before this look, and the others' wait for it would be judged on
                    // figures it never stood beside.
                    const long since = std::max(mSchedule.lastProgress(), stoppedAt);
                    if (mSchedule.now() - since >= kStall / 2 && lives(*copy)
                        && mSchedule.stopped(mKernel.process(copy->process).group))
                        judgeHeldStop(*copy, since);
                }
            } else if (copy->stopFor > 0) {
                mSchedule.waitUntil([copy] { return copy->started; });
                mSchedule.sleepUntil(std::max(copy->stopAt, mSchedule.now()));
                if (lives(*copy))
                    mKernel.stop(copy->process, copy->stopFor);
            }
            if (copy->killAt >= 0) {
                mSchedule.waitUntil([copy] { return copy->started; });
                mSchedule.sleepUntil(std::max(copy->killAt, mSchedule.now()));
                if (lives(*copy)) {
                    copy->killedAt = mSchedule.now();
                    mKernel.kill(copy->process);
                    mSchedule.progress();
                }
            }
        });
    }
}

void GroupSchedule::varyOther()
{
    // Memory of the group's that no copy holds (another program's), coming and going: it grows
    // only into room that no copy was granted nor took by a block checked and still being
    // charged (the kernel would otherwise fail or kill one of its charges, the program's or the
    // other's, whatever the program did), and goes at will.
    if (mOther.empty())
        return;
    const int driver = mSchedule.addGroup("other memory", true);
    mSchedule.spawn(driver, [this] {
        for (;;) {
            mSchedule.sleepFor(long(mSchedule.draw(uint64_t(mOtherEvery / 2), uint64_t(mOtherEvery))));
            const size_t now = mKernel.other(mOther);
            size_t want = mOtherFrom + size_t(mSchedule.draw(0, (mOtherTo - mOtherFrom) >> 20)) * kMb;
            if (want > now) {
                for (const gb::LimitedFolder &folder : limitedOver(mOther)) {
                    const size_t taken = mKernel.held(folder.folder) + reservedBelow(folder.folder) + gb::HardLimits::kMargin;
                    want = std::min(want, now + less(folder.limit, taken));
                }
            }
            if (want != now)
                mSchedule.note("%s holds %zu MB that is no copy's", mOther.c_str(), want >> 20);
            mKernel.setOther(mOther, want);
        }
    });
}

std::vector<gb::LimitedFolder> GroupSchedule::limitedOver(const std::string &path) const
{
    std::vector<gb::LimitedFolder> found;
    for (std::string up = path;; up = up.substr(0, up.rfind('/'))) {
        if (up.empty())
            break;
        if (const size_t limit = mKernel.limit(up))
            found.push_back({up, limit, false});
    }
    return found;
}

void GroupSchedule::fail(Fault fault, const std::string &what)
{
    const std::string text = "step " + std::to_string(mSchedule.now()) + ": " + what;
    if (mFound[fault].empty())
        mFound[fault] = text;
    if (mFailure.empty()) {
        mFailure = text;
        mSchedule.fail(text);
    }
}

size_t GroupSchedule::settled(const Copy &o) const
{
    size_t making = 0;
    for (const Item &item : o.items)
        if (item.making)
            making += item.touched;
    return less(mKernel.process(o.process).charge, making);
}

const gb::MemoryTableSlot *GroupSchedule::tableSlot(const Copy &c)
{
    const int place = lives(c) ? mKernel.slotOf(c.process) : mKernel.slotLeftBy(c.process);
    if (place < 0 || c.spec.table < 0)
        return nullptr;
    return &mKernel.tableFile(c.spec.table, place / gb::MemoryTableFile::kSlots)->processes[place % gb::MemoryTableFile::kSlots];
}

size_t GroupSchedule::reservedBy(const Copy &o, bool claims)
{
    // What a copy was granted and has not touched, as its slot tells it (its grants outside
    // items among it), or as its items hold it, and the margin for what they take unchecked.
    size_t reserved = untouchedInItems(o) + gb::GroupView::kUncheckedMargin;
    // And all its admission granted and its items have not touched: an ask granted is its
    // process's before the item that asked is made on its thread, whether or not a slot tells it.
    if (o.core) {
        size_t touched = 0;
        for (const Item &item : o.items)
            if (item.making)
                touched += item.touched;
        reserved = std::max(reserved, less(o.core->hard.itemsGranted(), touched) + gb::GroupView::kUncheckedMargin);
    }
    if (const gb::MemoryTableSlot *read = tableSlot(o)) {
        const gb::MemoryTableSlot &slot = *read;
        gb::OtherSlot other;
        other.held = slot.held.load();
        other.kept = std::min(other.held, size_t(slot.kept.load()));
        other.large = slot.large.load();
        other.asking = slot.asking.load();
        other.taking = slot.taking.load();
        other.items = slot.items.load();
        other.waiting = slot.waiting.load();
        reserved = std::max(reserved, GroupView::counted(other, claims).untouched);
    }
    return reserved;
}

size_t GroupSchedule::untouchedInItems(const Copy &o)
{
    // What its items in the making were granted (their threads' rooms) and have not touched.
    size_t untouched = 0;
    for (const Item &item : o.items)
        if (item.making && item.fiber >= 0) {
            const gb::MemoryThread &t = mKernel.system(o.process).threadOf(item.fiber);
            untouched += less(t.itemRoom, item.touched);
        }
    return untouched;
}

bool GroupSchedule::knows(const Copy &c, const Copy &o) const
{
    // Or, where neither has a slot in the other's table, by the member lists: c sees o's pid,
    // and o, whose /proc tells it of the others too, takes its turns with c.
    const bool table = c.spec.table >= 0 && c.spec.table == o.spec.table;
    const bool seen = c.spec.tells && o.spec.tells && mKernel.pidIn(o.process, c.spec.space) != 0;
    return table || seen;
}

std::vector<size_t> GroupSchedule::besideItem(const Copy &c)
{
    // In each limited folder over c: its own memory and results kept, the other copies' own
    // memory (their work ended; all that copies it cannot know of hold), and what is no copy's.
    std::vector<size_t> beside;
    for (const gb::LimitedFolder &folder : mKernel.groupOf(c.process).limited) {
        size_t programs = 0, holds = settled(c);
        for (const auto &o : mCopies) {
            if (o->process < 0 || !within(o->spec.folder, folder.folder))
                continue;
            // A killed copy holds nothing; but where its slot stands and nothing tells this one
            // that it ended (no lock, and a pid this one cannot look up, nor saw leave the
            // member lists: a copy of a namespace below, whose slot tells its start, named by one
            // of its walks of them and by its last no longer), it cannot be told from a stopped
            // one, whose grants would be touched once it runs again.
            if (!lives(*o)) {
                const bool sawLeave = o->spec.tells && o->spec.space != c.spec.space && mKernel.sawLeave(c.process, o->process);
                if (mKernel.leftUntold(c.process, o->process) && !sawLeave)
                    holds += reservedBy(*o);
                continue;
            }
            programs += mKernel.process(o->process).charge;
            // Another copy's work ends; but one that this copy can know nothing of (no slot in
            // its table, no pid in its namespace's view) is memory of the group's as it stands,
            // and one stopped holds all it has and was granted or claimed until it runs again:
            // its work ends only where this copy may show it alive, and then once it goes on.
            const bool stopped = mSchedule.stopped(mKernel.process(o->process).group);
            const bool ends = !stopped
                || (mKernel.shownAlive(c.process, o->process)
                    && std::any_of(o->items.begin(), o->items.end(), [](const Item &item) { return item.making; }));
            if (o.get() != &c)
                holds += !knows(c, *o) ? mKernel.process(o->process).charge
                    : !ends            ? mKernel.process(o->process).charge + reservedBy(*o)
                                       : o->spec.own;
        }
        beside.push_back(holds + less(mKernel.held(folder.folder), programs));
    }
    return beside;
}

void GroupSchedule::judgeRefusal(Copy &c, SimSystem &system)
{
    // What the item needs at most (at its count, its room; at a take, its room and what it
    // draws past it), beside what was there (besideItem()) at the moment of the decision: the
    // most of that at the deciding thread's last two reads of its groups' memory, at the reads
    // of the copy's other threads since that thread's last reading began (the reading begun
    // last stands, whichever thread read it), and as it decides, since a copy may end between
    // its reads and its verdict. Where all of it fits every folder, the picture
    // would have been made once the others' work had ended: it was refused for memory that was
    // not there.
    const int fiber = mSchedule.fiber();
    int index = -1;
    bool atCount = false;
    if (const auto at = c.current.find(fiber); at != c.current.end())
        index = at->second;
    if (index < 0) {
        index = c.counting;
        atCount = true;
    }
    if (index < 0)
        return;
    ++c.refusals;
    if (!atCount)
        c.items[size_t(index)].refusedAtTake = true;
    const Item &item = c.items[size_t(index)];
    const size_t needs = item.room + (atCount ? 0 : item.draw);
    const gb::MemoryGroup group = mKernel.groupOf(c.process);
    const std::vector<size_t> now = besideItem(c);
    const auto mine = c.besideAtReads.find(fiber);
    const long since = mine != c.besideAtReads.end() ? mine->second.begun : mReads;
    for (size_t k = 0; k < group.limited.size(); ++k) {
        const auto read = [k](const std::vector<size_t> &at) { return k < at.size() ? at[k] : 0; };
        size_t holds = now[k];
        for (const auto &[other, reads] : c.besideAtReads) {
            if (other == fiber || reads.atOrder >= since)
                holds = std::max(holds, read(reads.at));
            if (other == fiber || reads.beforeOrder >= since)
                holds = std::max(holds, read(reads.before));
        }
        if (needs + holds + kMargins > group.limited[k].limit)
            return;
    }
    const gb::MemoryThread::Figures &figures = system.thread().refusal;
    const std::vector<size_t> lastRead = mine != c.besideAtReads.end() ? mine->second.at : std::vector<size_t>();
    fail(RefusedWhatFits, c.spec.name + " refused item " + std::to_string(index + 1) + " of " + mb(needs)
                              + (atCount ? " at its count" : " at a take") + ", which fits every group beside the others' own memory"
                              + " (the core's figures: needs " + mb(figures.needs) + ", room " + mb(figures.room)
                              + ", the others once their work ends " + mb(figures.others) + ", its own " + mb(figures.own)
                              + ", limit " + mb(figures.limit) + "; the group holds " + mb(mKernel.held("/g")) + "; beside the item "
                              + mb(now.empty() ? 0 : now[0]) + ", at its last read "
                              + mb(lastRead.empty() ? 0 : lastRead[0]) + ")" + standing());
}

bool GroupSchedule::decides(const Copy &c)
{
    const gb::MemoryTableSlot *slot = tableSlot(c);
    if (!slot || c.deciding.empty() || (!slot->asking.load() && !slot->taking.load()))
        return false;
    // Beside another copy of its table with work left, which may take its room meanwhile.
    for (const auto &o : mCopies) {
        if (o.get() == &c || !lives(*o) || o->spec.table != c.spec.table)
            continue;
        for (const Item &item : o->items)
            if (!item.made && !item.written && !item.refusedAtCount && !item.failed)
                return true;
    }
    return false;
}

bool GroupSchedule::publishesWait(const Copy &c)
{
    const gb::MemoryTableSlot *slot = tableSlot(c);
    return slot
        && (slot->asking.load() || slot->taking.load() || slot->wanting.load() || slot->waiting.load() || slot->asks.load()
            || slot->takes.load());
}

void GroupSchedule::judgeHeldStop(const Copy &held, long since)
{
    // The others have made, written and refused nothing for half the bound while `held` is
    // stopped (from step `since` on). A copy may wait so only for memory: what it needs next
    // (its items in the making and the first it has not begun, each its room and what it draws
    // past it) must not fit beside all that every folder over it holds, every copy's grants not
    // yet touched and their margins, and the program's margins, counted high, the stopped
    // copy's grants all in but not its claims, room it has not taken. Where it fits even so,
    // the stopped copy holds it by more than its memory: by a wait or a claim it published, or
    // by work it cannot end, while it does not run.
    for (const auto &c : mCopies) {
        if (c.get() == &held || !lives(*c) || mSchedule.stopped(mKernel.process(c->process).group))
            continue;
        // One decoding makes its way, however slowly (the slow item): nothing holds it.
        if (std::any_of(c->items.begin(), c->items.end(),
                        [this](const Item &item) { return item.making && mSchedule.now() < item.decodedAt; }))
            continue;
        size_t needs = 0;
        bool next = false;
        for (const Item &item : c->items) {
            if (item.making)
                needs += item.room + item.draw;
            else if (!next && !item.made && !item.written && !item.refusedAtCount && !item.failed) {
                needs += item.room + item.draw;
                next = true;
            }
        }
        bool fits = true;
        std::string figures;
        for (const gb::LimitedFolder &folder : mKernel.groupOf(c->process).limited) {
            size_t holds = mKernel.held(folder.folder);
            for (const auto &o : mCopies)
                if (lives(*o) && within(o->spec.folder, folder.folder))
                    holds += reservedBy(*o, o.get() != &held);
            if (needs + holds + kMargins > folder.limit)
                fits = false;
            figures += " " + folder.folder + ": " + mb(holds) + " held and granted of " + mb(folder.limit) + ";";
        }
        if (fits) {
            fail(WaitsForEver, c->spec.name + " made nothing for " + std::to_string(mSchedule.now() - since)
                                   + " steps while " + held.spec.name + " was stopped, though what it needs next ("
                                   + mb(needs) + ") fits beside all that is held and granted:" + figures + standing());
            return;
        }
    }
    // Each waits for memory the stopped copy holds, or has ended: the stop's end lets them go.
    mSchedule.progress();
}

void GroupSchedule::checkCounted()
{
    // What another copy counts of one whose figures stand as it published them: what its items
    // were granted and hold past their rooms less what their blocks hold, with its claims and
    // the margin, never its finished results, which are in memory.stat already.
    for (const auto &c : mCopies) {
        if (!lives(*c) || !c->handOut || !mKernel.system(c->process).coreLockFree())
            continue;
        const gb::MemoryTableSlot *read = tableSlot(*c);
        if (!read)
            continue;
        const gb::MemoryTableSlot &slot = *read;
        const size_t held = c->core->admission.held() + c->core->admission.beyondRooms(), kept = c->core->admission.kept();
        if (slot.held.load() != held || slot.kept.load() != kept)
            continue;
        gb::OtherSlot other;
        other.held = held;
        other.kept = std::min(held, size_t(slot.kept.load()));
        other.large = slot.large.load();
        other.asking = slot.asking.load();
        other.taking = slot.taking.load();
        other.items = slot.items.load();
        other.waiting = slot.waiting.load();
        const size_t untouched = less(held - other.kept, other.large);
        const size_t most = std::max(untouched + other.asking, other.taking) + GroupView::kUncheckedMargin;
        const size_t counted = GroupView::counted(other, true).untouched;
        if (counted > most)
            fail(CountedTwice, c->spec.name + " counted at " + mb(counted) + " it may still touch, past the " + mb(most)
                                   + " its items were granted and have not touched (its results kept, " + mb(kept)
                                   + ", counted twice)");
    }
}

void GroupSchedule::checkAfterStep()
{
    const SimKernel::PastLimit &past = mKernel.pastLimit();
    if (past.step >= 0) {
        std::string holders;
        for (const auto &c : mCopies)
            if (lives(*c) && within(c->spec.folder, past.folder))
                holders += ", " + c->spec.name + " " + mb(mKernel.process(c->process).charge);
        fail(PastTheLimit, past.folder + " holds " + mb(past.held) + ", past its limit of " + mb(past.limit)
                               + ": the kernel would kill (" + mb(less(past.held, 0)) + " in all" + holders + ")" + standing());
    }
    checkCounted();
}

std::string GroupSchedule::standing()
{
    // What each copy that lives publishes, and where its items stand: what a wait for ever
    // waits on.
    std::ostringstream text;
    for (const auto &c : mCopies) {
        if (!lives(*c))
            continue;
        text << "\n  " << c->spec.name << (c->stopFor && mSchedule.now() >= c->stopAt && mSchedule.now() < c->stopAt + c->stopFor ? " (stopped)" : "") << ": charge " << (mKernel.process(c->process).charge >> 20) << " MB";
        if (const gb::MemoryTableSlot *read = tableSlot(*c)) {
            const gb::MemoryTableSlot &slot = *read;
            text << ", slot: held " << (slot.held.load() >> 20) << " kept " << (slot.kept.load() >> 20) << " large "
                 << (slot.large.load() >> 20) << " asking " << (slot.asking.load() >> 20) << " taking "
                 << (slot.taking.load() >> 20) << " items " << slot.items.load() << " waiting " << slot.waiting.load()
                 << " asks " << slot.asks.load() << " (" << (slot.wanting.load() >> 20) << " MB) takes "
                 << slot.takes.load() << " beat " << (mSchedule.now() - long(slot.beat.load() / 500)) << " steps ago";
        }
        text << "; items:";
        for (const Item &item : c->items) {
            text << " " << (item.written ? "w" : item.made ? "m" : item.refusedAtCount ? "r" : item.making ? "M" : item.failed ? "f" : ".");
            // What an item in the making has touched: beside the copy's charge, what is no item's
            // (a block let go whose pages are still there) shows.
            if (item.making)
                text << "(" << (item.touched >> 20) << " MB touched)";
        }
    }
    return text.str();
}

std::string GroupSchedule::run()
{
    mKernel.onPoint([this](SimSystem &system, MemoryPoint point) {
        if (point == MemoryPoint::Refused)
            judgeRefusal(copyOf(system), system);
        if (point == MemoryPoint::Drawing || point == MemoryPoint::Granting)
            copyOf(system).deciding.insert(mSchedule.fiber());
        else
            copyOf(system).deciding.erase(mSchedule.fiber());
        // A reading of the room begins with the process's own memory.
        if (point == MemoryPoint::OwnRead) {
            Copy::Reads &reads = copyOf(system).besideAtReads[mSchedule.fiber()];
            if (!std::exchange(reads.beginning, true))
                reads.nextBegun = ++mReads;
        }
    });
    // What the copy finds beside an item is what the groups held at the very read, not at its
    // point before it: another copy may end, or start, while it waits for its step.
    mKernel.onStatRead([this](SimSystem &system, size_t folder) {
        Copy &c = copyOf(system);
        Copy::Reads &reads = c.besideAtReads[mSchedule.fiber()];
        reads.before = std::move(reads.at);
        reads.beforeOrder = reads.atOrder;
        reads.at = besideItem(c);
        reads.atOrder = ++mReads;
        if (folder == 0) {
            reads.begun = std::exchange(reads.beginning, false) ? reads.nextBegun : reads.atOrder;
        }
    });
    // A reader may find a slot between the stores of held and kept: what it counts there as
    // granted to the copy's items (held less kept) is never less than on both sides of the change.
    mKernel.onStoring([this](int process, const gb::MemoryTableSlot &slot, size_t heldBefore, size_t keptBefore,
                             size_t held, size_t kept) {
        const size_t nowHeld = slot.held.load(), nowKept = std::min(nowHeld, size_t(slot.kept.load()));
        const size_t read = nowHeld - nowKept;
        const size_t least = std::min(less(heldBefore, keptBefore), less(held, kept));
        if (read < least)
            fail(HalfStored, copyOf(mKernel.system(process)).spec.name + "'s slot, half-stored on its way from held "
                                 + mb(heldBefore) + ", kept " + mb(keptBefore) + " to " + mb(held) + ", " + mb(kept)
                                 + ", counts " + mb(read) + " granted to its items, less than on either side" + standing());
    });
    mSchedule.afterEachStep([this] { checkAfterStep(); });
    mSchedule.setStallBound(kStall);
    startCopies();
    varyOther();
    const SimSchedule::Result result = mSchedule.run(kMostSteps);
    switch (result.outcome) {
    case SimSchedule::Outcome::Done:
        break;
    case SimSchedule::Outcome::StepBound:
        fail(WaitsForEver, "not ended after " + std::to_string(kMostSteps) + " steps: copies go round for ever");
        break;
    case SimSchedule::Outcome::WaitsForEver:
        fail(WaitsForEver, "copies wait on each other for ever: " + result.what + standing());
        break;
    case SimSchedule::Outcome::Failed:
        if (mFailure.empty())
            mFailure = result.what;
        break;
    }
    // Every item of a copy that ended by itself was made, refused at its count, or refused at
    // a take where it did not fit (judged as it was).
    return mFailure;
}

} // namespace gbtest
