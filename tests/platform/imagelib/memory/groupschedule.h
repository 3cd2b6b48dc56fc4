#pragma once

// The program's processes ("copies") in one memory group as a simulation that runs the
// program's own memory core (gb::MemoryCore: the admission with its asks, waits, turns and
// draws, the table's protocol, the hard limits' checks, the large blocks, the hand-out of a
// run's items, giving way and making again), one core a copy, each over a simulated system
// (sim/simsystem.h) whose every call is a step of a seeded schedule: the copies' threads are
// fibers, and any thread of any copy may go between two steps of another. What the copies do
// is a batch each: its items made on worker threads by the core's hand-out within the room its
// admission grants them, each a picture taken as a large block, a codec's own buffer and what
// the libraries take unchecked, a draw past its room now and then, and a result kept until
// the owner writes it in list order (with a question open now and then). The kernel is a sum:
// a folder's memory.stat is what every process below it has touched, and what is there that
// is no process of the program's. The program's constants are the program's: the core's own.
//
// What a schedule draws: a group of 512, 768 or 1024 MB, with copies in it or in folders
// below it, some with limits of their own, and memory of the group's that comes and goes
// outside the program (a group run near its limit); 2 to 8 copies, each of its own memory,
// threads and items (giants of 30 to 80 % of the group among them), started over the first
// steps, some stopped for a while, some in a pid namespace of their own, some whose /proc
// tells nothing, on a table that keeps no locks, or with another table than the others (the
// fallback's, another user's) or none. Kills are drawn in runs of their own (Mode::Kills): a
// kill ends a wait that would otherwise show. And in runs of their own (Mode::HeldStop), one
// copy is stopped for far longer than a wait may take, at a moment it has a wait published.
//
// What each schedule must keep, checked as it runs:
//   - nothing passes the limit: no folder holds more than its limit after any step, what the
//     libraries take unchecked included (else the kernel would kill);
//   - no copy waits for ever: some item is made, written or refused within a bounded number of
//     steps of the one before, and every copy ends (no cycle of waits, no livelock);
//   - a picture is refused "Out of memory" only where, at the moment it is decided, it does not
//     fit beside the other copies' own memory once their work ends (and what is no copy's),
//     with its own copy's memory and results kept: judged at that moment, on what the kernel
//     holds then, the figures of that moment in the failure;
//   - no memory is counted twice: what a copy's slot counts as untouched is never more than
//     what its items were granted and have not touched as blocks, its claims and a margin;
//   - a stopped copy holds the others by no more than its memory: while it is stopped, a copy
//     that makes nothing for long has something left whose need does not fit beside all that
//     every copy holds and was granted (the stopped one's included).

#include "sim/simkernel.h"
#include "sim/simschedule.h"
#include "sim/simsystem.h"

#include "platform/imagelib/memory/core/handout.h"
#include "platform/imagelib/memory/core/memorycore.h"

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace gbtest {

class GroupSchedule
{
public:
    // What a schedule may draw beside copies of one table in one folder: folders below the
    // group, memory that is no copy's, a table that keeps no locks, copies of other tables or
    // none, copies in pid namespaces of their own, and copies whose /proc tells nothing. And,
    // in schedules of their own, drawn last so that every other schedule stays as it was:
    // decoders that take their picture before they touch their own buffers (TouchLate), and a
    // copy held where it stands stopped as it charges a block (StopsCharging, Mode::HeldStop).
    enum Setup : unsigned {
        Nested = 1,
        Foreign = 2,
        Lockless = 4,
        OtherTables = 8,
        Namespaces = 16,
        Untold = 32,
        kEverySetup = 63,
        TouchLate = 64,
        StopsCharging = 128
    };
    // What happens to the copies beside their work: stops now and then (Plain), and kills as
    // well (Kills), or one copy stopped for long at a wait it has published (HeldStop).
    enum class Mode { Plain, Kills, HeldStop };
    // The schedule of seed; trace: every step is written to the standard output; setups: what
    // it may draw (the same draws whatever is left out).
    GroupSchedule(uint64_t seed, Mode mode, bool trace, unsigned setups = kEverySetup);
    ~GroupSchedule();
    // What a schedule may find: memory past the limit, copies that wait for ever, a refusal of
    // what fits beside the others idle, memory counted twice.
    enum Fault { PastTheLimit, WaitsForEver, RefusedWhatFits, CountedTwice, Unmade, HalfStored, kFaults };
    static const char *faultName(Fault fault);
    // Runs it to its end (or to a fault that ends it): empty where every property held, else
    // what failed first.
    std::string run();
    bool found(Fault fault) const { return !mFound[fault].empty(); }
    // What it was made of, for the report of a failure.
    std::string describe() const;
    long steps() const { return mSchedule.now(); }

private:
    struct Item
    {
        size_t room = 0;     // its count: the most it holds
        size_t picture = 0;  // a large block, checked
        size_t codec = 0;    // the decoder's own buffers, drawn on the room
        size_t unchecked = 0; // what the libraries take past it unchecked (the margins' part)
        size_t draw = 0;     // what the count missed, drawn with the decoder's buffers
        // Whether its decoder draws its picture's room with its own buffers' (a JPEG decode),
        // or takes the picture from the item's room undrawn (a PNG or TIFF reader), where what
        // the count missed goes into the picture, past the room.
        bool drawsPicture = true;
        // Whether its decoder takes its picture before it touches the buffers it drew, as one
        // that allocates them first and fills them as it decodes: the pages show them only then.
        bool touchesLate = false;
        size_t block = 0;    // the picture's block as taken
        size_t result = 0;   // its encoded output, kept until written
        long question = 0;   // steps its owner's question stays open before it is written
        long duration = 0;   // steps its decode takes
        long decodedAt = -1; // the step its decode ends, once it has begun
        // As it goes: made (its result held), refused at its count, what it has touched now,
        // whether it is in the making and on which fiber, and written.
        bool made = false, refusedAtCount = false, making = false, written = false, failed = false;
        bool refusedAtTake = false; // a take of its making was refused (judged as it was)
        size_t touched = 0;
        int fiber = -1;
        void *output = nullptr; // the result, a block of its own
    };
    struct Copy
    {
        SimProcessSpec spec;
        int threads = 2;
        std::vector<Item> items;
        long startAt = 0, killAt = -1, stopAt = 0, stopFor = 0;
        long startedAt = -1, killedAt = -1; // the steps it did
        bool heldStop = false;   // stopped for long (Mode::HeldStop)
        bool heldAtWait = false; // at a wait it has published, or where it stands
        bool heldDeciding = false; // of those, as it decides a take
        bool heldCharging = false; // or, held where it stands, between two parts of a block it charges
        std::set<int> deciding; // its fibers between a take's decision and the take
        int process = -1; // in the kernel, once started
        bool started = false;
        gb::MemoryCore *core = nullptr; // never destroyed: a killed copy's fibers stood in it
        std::shared_ptr<gb::HandOut> handOut;
        int counting = -1; // the item whose cost the owner reads
        std::map<int, int> current; // the item each of its runners' fibers makes
        long refusals = 0;
        // besideItem() as each of its threads (fibers) last read its groups' memory, and at the
        // read before, each with its place in the order of reads: its threads read at once, and
        // the reading a verdict stands on may be another thread's, one begun after the verdict's
        // own (the one begun last stands). begun: where the thread's last reading began (its
        // first look at its own memory since its reading before), at most.
        struct Reads
        {
            std::vector<size_t> at, before;
            long atOrder = 0, beforeOrder = 0, begun = 0, nextBegun = 0;
            bool beginning = false;
        };
        std::map<int, Reads> besideAtReads;
    };

    void draw();
    void main(Copy &c, SimSystem &system);
    void work(Copy &c, SimSystem &system, int index);
    void letGo(Copy &c, int index);
    bool lives(const Copy &c) const;
    void startCopies();
    void varyOther();
    std::vector<gb::LimitedFolder> limitedOver(const std::string &path) const;
    // What the copies in a folder or below it hold room for that the kernel may not show yet:
    // their grants untouched, their claims, and the blocks they are checking or charging. What
    // comes into the group unasked (a copy's start, memory that is no copy's) never takes it.
    size_t reservedBelow(const std::string &folder);
    bool startFits(const Copy &c);
    // Whether c is charging a block past its item's room, part by part.
    bool chargesPastRoom(const Copy &c) const;

    // The properties.
    void fail(Fault fault, const std::string &what);
    void checkAfterStep();
    std::vector<size_t> besideItem(const Copy &c);
    void judgeRefusal(Copy &c, SimSystem &system);
    // Whether copy c can know of copy o's work: a slot in its table, or a pid its namespace
    // sees of a copy that takes its turns by the member lists.
    bool knows(const Copy &c, const Copy &o) const;
    void checkCounted();
    // While the copy held is stopped and the others have made nothing for long (since step
    // `since`): fails where one of them has what it needs beside all that every copy holds and
    // was granted.
    void judgeHeldStop(const Copy &held, long since);
    bool publishesWait(const Copy &c);
    // Whether c has decided a take on what it read and not yet taken it, beside another copy
    // of its table with work left.
    bool decides(const Copy &c);
    // Copy c's slot in its table, as the other copies read it; none where it has none yet.
    const gb::MemoryTableSlot *tableSlot(const Copy &c);
    std::string standing();
    Copy &copyOf(const SimSystem &system);
    // What copy o holds now less what its items in the making have touched: its own memory
    // and its results kept.
    size_t settled(const Copy &o) const;
    size_t untouchedInItems(const Copy &o);
    // claims: with the claims its slot publishes, as taken (false: as nothing, as the others
    // count those of a copy known stopped).
    size_t reservedBy(const Copy &o, bool claims = true);

    uint64_t mSeed;
    unsigned mSetups;
    Mode mMode;
    std::mt19937_64 mRng;
    SimSchedule mSchedule;
    SimKernel mKernel;
    size_t mLimit = 0;
    std::vector<std::string> mFolders; // where copies may be, the group's first
    std::string mOther;                // the folder whose memory comes and goes, if any
    size_t mOtherFrom = 0, mOtherTo = 0;
    long mOtherEvery = 0;
    std::vector<std::unique_ptr<Copy>> mCopies;
    std::string mFailure, mFound[kFaults];
    long mReads = 0; // the order of the copies' reads of their own and their groups' memory
    std::string mDescription;
};

} // namespace gbtest
