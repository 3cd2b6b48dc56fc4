#include "platform/imagelib/files/sourcefile.h"

#include "platform/imagelib/memory/core/memoryadmission.h"
#include "platform/imagelib/memory/mappingguard.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace gb {

namespace {
std::atomic<void (*)(const char *)> gOpenedHook{nullptr};
std::atomic<void (*)()> gReadHook{nullptr};

void runReadHook()
{
    if (const auto hook = gReadHook.load(std::memory_order_relaxed))
        hook();
}

thread_local CountedFileScope *tCounted = nullptr;

FileIdentity identityOf(const struct stat &st)
{
    FileIdentity id;
    id.device = uint64_t(st.st_dev);
    id.inode = uint64_t(st.st_ino);
    id.size = uint64_t(st.st_size);
    id.modifiedSeconds = int64_t(st.st_mtim.tv_sec);
    id.modifiedNanoseconds = int64_t(st.st_mtim.tv_nsec);
    id.changedSeconds = int64_t(st.st_ctim.tv_sec);
    id.changedNanoseconds = int64_t(st.st_ctim.tv_nsec);
    return id;
}

// The identity of the open file fd as its file system tells it now. Where a server tells it
// (served), asked of the server (AT_STATX_FORCE_SYNC), not taken from what the system kept of
// its last answer, which may be older than another machine's write: a few hundred bytes each
// way, against the photo's megabytes.
bool identityNow(int fd, bool served, FileIdentity &id)
{
    struct statx sx;
    if (served && ::statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_BASIC_STATS, &sx) == 0
        && (sx.stx_mask & (STATX_INO | STATX_SIZE | STATX_MTIME | STATX_CTIME))
            == (STATX_INO | STATX_SIZE | STATX_MTIME | STATX_CTIME)) {
        id.device = uint64_t(makedev(sx.stx_dev_major, sx.stx_dev_minor));
        id.inode = sx.stx_ino;
        id.size = sx.stx_size;
        id.modifiedSeconds = sx.stx_mtime.tv_sec;
        id.modifiedNanoseconds = sx.stx_mtime.tv_nsec;
        id.changedSeconds = sx.stx_ctime.tv_sec;
        id.changedNanoseconds = sx.stx_ctime.tv_nsec;
        return true;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return false;
    id = identityOf(st);
    return true;
}

constexpr int64_t kNanosecond = 1000000000;

// A file system stamps a change with the time of the system's coarse clock, which moves a tick
// (a few milliseconds) at a time; a kernel that stamps a change after a look at the file with a
// finer clock puts it at most a tick past the coarse one. The tick, as the coarse clock tells.
int64_t coarseTick()
{
    static const int64_t tick = [] {
        struct timespec res = {};
        ::clock_getres(CLOCK_REALTIME_COARSE, &res);
        return std::clamp<int64_t>(int64_t(res.tv_sec) * kNanosecond + res.tv_nsec, 1000000, kNanosecond / 10);
    }();
    return tick;
}

// The longest step a file system stamps by: FAT's modification time, which its change time
// follows, steps by two seconds.
constexpr int64_t kLongestStep = 2 * kNanosecond;

// The step of a file system's stamps: its own where its kind tells it (fileSystemStep: FAT,
// exFAT), or as a stamp shows it: one with no fraction may come from a file system of whole
// seconds (ext4 with small inodes) or of two (FAT, seen through another), one of hundredths
// from exFAT or FAT's change time; every change within one step is stamped alike. Others step
// by the clock's tick.
int64_t stampStep(int64_t nanoseconds, int64_t fileSystemStep)
{
    const int64_t shown = nanoseconds == 0 ? kLongestStep
        : nanoseconds % (kNanosecond / 100) == 0 ? kNanosecond / 100
                                                 : 0;
    return std::max({coarseTick(), shown, fileSystemStep});
}

// How long from now a change may still be stamped as the one stamped at seconds and
// nanoseconds was, so that the file's times would not show it: 0 where none may, or where the
// stamp lies so far past the coarse clock's now that only a clock set back, or another
// machine's, can have put it there, where no wait tells anything.
int64_t stampRepeatsFor(int64_t seconds, int64_t nanoseconds, int64_t fileSystemStep)
{
    struct timespec now = {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    const int64_t ahead = (seconds - int64_t(now.tv_sec)) * kNanosecond + (nanoseconds - int64_t(now.tv_nsec));
    const int64_t left = ahead + stampStep(nanoseconds, fileSystemStep);
    return ahead <= 2 * coarseTick() && left > 0 ? left : 0;
}

// What a file system's kind (statfs()'s f_type) tells of its times.
struct FileSystemTimes
{
    bool told = true;    // every change shows in them (SourceFile::timesTold())
    bool served = false; // by another machine or a program, which may change it unseen here
    int64_t step = 0;    // the step it stamps by, where its kind fixes it
};
FileSystemTimes fileSystemTimes(int fd)
{
    struct statfs fs;
    if (::fstatfs(fd, &fs) != 0)
        return {};
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x4d44:     // FAT (msdos, vfat)
    case 0x2011bab0: // exFAT
        return {false, false, kLongestStep};
    case 0x65735546: // FUSE, fuseblk
    case 0x6969:     // NFS
    case 0x517b:     // SMB
    case 0xff534d42: // CIFS
    case 0xfe534d42: // SMB2, SMB3
    case 0x00c36400: // Ceph
    case 0x01021997: // 9P
    case 0x5346414f: // AFS
    case 0x6b414653: // kAFS
    case 0x73757245: // Coda
    case 0x564c:     // NCP
    case 0x19830326: // OrangeFS
    case 0x01161970: // GFS2
    case 0x7461636f: // OCFS2
        return {false, true, 0};
    default:
        return {};
    }
}

// The holes of the open file fd of size bytes, from hole to data and on, the first
// SourceFile::kMostHoles of them. A file system that keeps no holes tells of one only at the
// end of the file, in one call. None where memory for the list cannot be had.
std::vector<FileHole> holesOfOpenFile(int fd, uint64_t size)
{
    std::vector<FileHole> holes;
    try {
        for (off_t at = 0; holes.size() < SourceFile::kMostHoles;) {
            const off_t hole = ::lseek(fd, at, SEEK_HOLE);
            if (hole < at || uint64_t(hole) >= size)
                break;
            const off_t data = ::lseek(fd, hole, SEEK_DATA);
            if (data < 0 && errno != ENXIO)
                break;
            // No data after it: the hole ends the file.
            const uint64_t end = data < 0 ? size : std::min(uint64_t(data), size);
            if (end <= uint64_t(hole))
                break;
            holes.push_back({uint64_t(hole), end});
            if (end == size)
                break;
            at = data;
        }
    } catch (const std::bad_alloc &) {
        holes.clear();
    }
    return holes;
}

// Calls run(begin, end) for each run of data of a file of size bytes whose holes are these,
// in order, while it returns true: whether every run was passed.
template <typename Run>
bool eachDataRun(const FileHole *holes, size_t count, uint64_t size, Run &&run)
{
    uint64_t at = 0;
    for (const FileHole *h = holes; h != holes + count; ++h) {
        if (h->begin > at && !run(at, std::min(h->begin, size)))
            return false;
        at = std::max(at, h->end);
    }
    return at >= size || run(at, size);
}

} // namespace

FileHoles::FileHoles(const FileHole *holes, size_t count, uint64_t from, uint64_t size)
    : mHoles(holes)
    , mCount(count)
    , mFrom(from)
    , mSize(size)
{
}

const FileHole *FileHoles::after(uint64_t at) const
{
    const FileHole *end = mHoles + mCount;
    const FileHole *h = std::upper_bound(mHoles, end, at, [](uint64_t x, const FileHole &hole) { return x < hole.end; });
    return h != end && h->begin < mFrom + mSize ? h : nullptr;
}

uint64_t FileHoles::dataFrom(uint64_t at) const
{
    if (at >= mSize)
        return mSize;
    const FileHole *h = after(mFrom + at);
    return h && h->begin <= mFrom + at ? std::min(h->end - mFrom, mSize) : at;
}

uint64_t FileHoles::holeFrom(uint64_t at) const
{
    if (at >= mSize)
        return mSize;
    const FileHole *h = after(mFrom + at);
    return h ? std::max(h->begin, mFrom + at) - mFrom : mSize;
}

uint64_t FileHoles::dataEnd() const
{
    if (mCount == 0 || mSize == 0)
        return mSize;
    // The hole that holds the last byte.
    const uint64_t last = mFrom + mSize - 1;
    const FileHole *h = after(last);
    return h && h->begin <= last ? std::max(h->begin, mFrom) - mFrom : mSize;
}

void setSourceFileOpenedHook(void (*hook)(const char *path)) { gOpenedHook.store(hook); }
void setFileBytesReadHook(void (*hook)()) { gReadHook.store(hook); }

SourceFile::SourceFile(const char *path)
{
    // O_NONBLOCK: opening a named pipe would otherwise wait for a writer.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        ::close(fd);
        return;
    }
    mFd = fd;
    mFound = identityOf(st);
    const FileSystemTimes times = fileSystemTimes(fd);
    mTimesTold = times.told;
    mServed = times.served;
    mStampStep = times.step;
    // What is compared with the server's answer after a read is the server's answer now.
    if (mServed)
        identityNow(fd, true, mFound);
    mStampMayRepeat = stampRepeatsFor(mFound.changedSeconds, mFound.changedNanoseconds, mStampStep) > 0;
    if (tCounted) {
        const CountedFileScope::Verdict verdict = CountedFileScope::check(path, identity(path));
        if (verdict != CountedFileScope::Verdict::Counted) {
            ::close(std::exchange(mFd, -1));
            mRefused = verdict == CountedFileScope::Verdict::TooLarge ? Refused::TooLarge : Refused::NotCounted;
            return;
        }
    }
    mHoles = holesOfOpenFile(fd, mFound.size);
    if (const auto hook = gOpenedHook.load(std::memory_order_relaxed))
        hook(path);
}

SourceFile::~SourceFile()
{
    if (mFd >= 0)
        ::close(mFd);
}

SourceFile::SourceFile(SourceFile &&other) noexcept
    : mFd(std::exchange(other.mFd, -1))
    , mFound(std::exchange(other.mFound, FileIdentity()))
    , mRefused(other.mRefused)
    , mStampMayRepeat(other.mStampMayRepeat)
    , mTimesTold(other.mTimesTold)
    , mServed(other.mServed)
    , mStampStep(other.mStampStep)
    , mHoles(std::move(other.mHoles))
{
}

SourceFile &SourceFile::operator=(SourceFile &&other) noexcept
{
    std::swap(mFd, other.mFd);
    std::swap(mFound, other.mFound);
    std::swap(mRefused, other.mRefused);
    std::swap(mStampMayRepeat, other.mStampMayRepeat);
    std::swap(mTimesTold, other.mTimesTold);
    std::swap(mServed, other.mServed);
    std::swap(mStampStep, other.mStampStep);
    std::swap(mHoles, other.mHoles);
    return *this;
}

FileIdentity SourceFile::identity(const char *path) const
{
    if (mFd < 0)
        return {};
    FileIdentity id = mFound;
    id.path = path;
    return id;
}

CountedFileScope::CountedFileScope(FileIdentity counted, Recount recount)
    : mCounted(std::move(counted))
    , mRecount(std::move(recount))
    , mBefore(tCounted)
{
    tCounted = this;
}

CountedFileScope::~CountedFileScope()
{
    tCounted = mBefore;
}

CountedFileScope::Verdict CountedFileScope::check(const char *path, const FileIdentity &found)
{
    for (CountedFileScope *s = tCounted; s; s = s->mBefore) {
        if (!s->mCounted.known() || s->mCounted.path != path)
            continue;
        // The count's own opens read the file as it is now: whatever they find is what it
        // counts.
        if (s->mRecounting || s->mCounted.sameFile(found))
            return Verdict::Counted;
        // A file refused once is refused at every open of the item: its room is that of
        // another count.
        if (!s->mRecount || s->mRefused != Verdict::Counted)
            return s->mRecount ? s->mRefused : Verdict::NotCounted;
        FileIdentity again;
        s->mRecounting = true;
        const Verdict verdict = s->mRecount(again);
        s->mRecounting = false;
        if (verdict != Verdict::Counted) {
            s->mRefused = verdict;
            return verdict;
        }
        // The opens after this one compare with the file counted now, which changed again
        // meanwhile when it is not the one found.
        again.path = s->mCounted.path;
        s->mCounted = std::move(again);
        return s->mCounted.sameFile(found) ? Verdict::Counted : Verdict::NotCounted;
    }
    return Verdict::Counted;
}

size_t SourceFile::readUpTo(uint64_t offset, void *into, size_t len) const
{
    if (mFd < 0 || offset >= size())
        return 0;
    len = size_t(std::min<uint64_t>(len, size() - offset));
    size_t got = 0;
    while (got < len) {
        const ssize_t n = ::pread(mFd, static_cast<char *>(into) + got, len - got, off_t(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    return got;
}

bool SourceFile::readAt(uint64_t offset, void *into, size_t len) const
{
    return offset <= size() && len <= size() - offset && readUpTo(offset, into, len) == len;
}

bool SourceFile::unchanged() const
{
    FileIdentity now;
    return mFd >= 0 && !mStampMayRepeat && identityNow(mFd, mServed, now) && now.sameFile(mFound);
}

void SourceFile::settle()
{
    // A stamp's step is two seconds at most, and a few waits end it: a clock set back
    // meanwhile, which would keep it from ending, ends the wait too.
    for (int waits = 0; mStampMayRepeat && waits < 3; ++waits) {
        const int64_t left = stampRepeatsFor(mFound.changedSeconds, mFound.changedNanoseconds, mStampStep);
        if (left == 0)
            break;
        const int64_t wait = std::clamp<int64_t>(left, coarseTick(), kLongestStep);
        const struct timespec pause = {time_t(wait / kNanosecond), long(wait % kNanosecond)};
        ::nanosleep(&pause, nullptr);
    }
    mStampMayRepeat = false;
}

SourceFile::Writer SourceFile::writer() const
{
    if (mFd < 0)
        return Writer::Unknown;
    // A lease's break is sent to the process that took it; SIGURG, whose default is to be
    // ignored, drops it before it reaches any thread, where the default SIGIO would end the
    // program. Not where the program handles SIGURG itself.
    struct sigaction urgent = {};
    if (::sigaction(SIGURG, nullptr, &urgent) != 0 || (urgent.sa_flags & SA_SIGINFO)
        || (urgent.sa_handler != SIG_DFL && urgent.sa_handler != SIG_IGN))
        return Writer::Unknown;
    if (::fcntl(mFd, F_SETSIG, SIGURG) != 0)
        return Writer::Unknown;
    // Given back at once: while it is held, another program's open of the file for writing
    // would wait for it (or fail, opened without waiting).
    if (::fcntl(mFd, F_SETLEASE, F_RDLCK) == 0) {
        ::fcntl(mFd, F_SETLEASE, F_UNLCK);
        return Writer::None;
    }
    // EAGAIN: held open for writing, or leased so by another. EACCES (another user's file),
    // EINVAL (no leases here): nothing told.
    return errno == EAGAIN ? Writer::Found : Writer::Unknown;
}

bool SourceFile::sameLength() const
{
    struct stat st;
    return mFd >= 0 && ::fstat(mFd, &st) == 0 && uint64_t(st.st_size) == mFound.size;
}

bool SourceFile::sameHolesNow() const
{
    const std::vector<FileHole> now = holesOfOpenFile(mFd, mFound.size);
    return std::equal(now.begin(), now.end(), mHoles.begin(), mHoles.end(),
                      [](const FileHole &a, const FileHole &b) { return a.begin == b.begin && a.end == b.end; });
}

bool SourceFile::holdsNow(const uint8_t *bytes) const
{
    if (!sameLength() || !sameHolesNow())
        return false;
    constexpr size_t kChunk = size_t(1) << 20;
    const std::unique_ptr<uint8_t[]> chunk(new (std::nothrow) uint8_t[kChunk]);
    return chunk && eachDataRun(mHoles.data(), mHoles.size(), size(), [&](uint64_t begin, uint64_t end) {
               for (uint64_t at = begin; at < end;) {
                   const size_t n = size_t(std::min<uint64_t>(kChunk, end - at));
                   if (!readAt(at, chunk.get(), n) || std::memcmp(chunk.get(), bytes + at, n) != 0)
                       return false;
                   at += n;
               }
               return true;
           });
}

namespace {

// The inotify instance of the process, which every read that watches its file's writes shares,
// and the writes seen on each watch. One for the process, made at the first watch and kept: the
// user's instances (max_user_instances, 128 by default) are shared by every program of theirs,
// and the close of one waits for the kernel's readers of it to let go (a millisecond or two),
// where a watch added and taken off costs microseconds. Whichever read asks next reads the
// events queued and counts them to their watches, under one lock; two reads of one file share
// its watch (an instance has one watch an inode), each counting from where it began. A forked
// child makes one of its own, rather than read the events of its parent's.
class WriteWatches
{
public:
    static WriteWatches &instance()
    {
        // Never destroyed: a read may still be under way on a thread as the program ends.
        static WriteWatches *const watches = [] {
            auto *made = new WriteWatches;
            ::pthread_atfork([] { instance().mMutex.lock(); }, [] { instance().mMutex.unlock(); },
                             [] { instance().forked(); });
            return made;
        }();
        return *watches;
    }

    // Watches the open file fd: the watch, -1 where none can be had (inotify's instances or
    // watches of the user all in use, no /proc). *from is what seenSince() counts from.
    int add(int fd, uint64_t *from)
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        if (mFd < 0)
            mFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (mFd < 0)
            return -1;
        // The writes queued so far came before this read: counted to the reads before it.
        drain();
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        const int watch = ::inotify_add_watch(mFd, self.c_str(), IN_MODIFY);
        if (watch < 0)
            return -1;
        Watch &w = mWatches[watch];
        ++w.reads;
        *from = w.writes;
        return watch;
    }

    // Whether a write was seen on the watch since from (an overflow of the queue among them).
    bool seenSince(int watch, uint64_t from)
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        drain();
        const auto found = mWatches.find(watch);
        return found == mWatches.end() || found->second.writes != from;
    }

    void remove(int watch)
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        const auto found = mWatches.find(watch);
        if (found == mWatches.end() || --found->second.reads > 0)
            return;
        // Its events still queued, its IN_IGNORED among them, find no watch and are passed by:
        // inotify gives a new watch another number.
        mWatches.erase(found);
        ::inotify_rm_watch(mFd, watch);
    }

private:
    struct Watch
    {
        int reads = 0;
        uint64_t writes = 0;
    };

    WriteWatches() = default;

    // Reads the events queued and counts each to its watch: an overflow, which may have lost
    // any, to every watch, and so does a watch the system took off (its file system gone).
    void drain()
    {
        alignas(struct inotify_event) char events[4096];
        for (ssize_t n; (n = ::read(mFd, events, sizeof events)) > 0;) {
            for (ssize_t at = 0; at + ssize_t(sizeof(struct inotify_event)) <= n;) {
                const auto *event = reinterpret_cast<const struct inotify_event *>(events + at);
                if (event->mask & IN_Q_OVERFLOW) {
                    for (auto &[number, watch] : mWatches)
                        ++watch.writes;
                } else if (event->mask & (IN_MODIFY | IN_IGNORED)) {
                    if (const auto found = mWatches.find(event->wd); found != mWatches.end())
                        ++found->second.writes;
                }
                at += ssize_t(sizeof(struct inotify_event) + event->len);
            }
        }
    }

    // In a forked child, of one thread: the instance is the parent's, and so are its watches.
    void forked()
    {
        if (mFd >= 0)
            ::close(mFd);
        mFd = -1;
        mWatches.clear();
        mMutex.unlock();
    }

    std::mutex mMutex;
    int mFd = -1;
    std::unordered_map<int, Watch> mWatches;
};

// The writes made to an open file through this machine's system while one lives: a write or a
// cut by any program here (inotify's IN_MODIFY), whatever times its file system tells of them
// after, where a server may give them back as they were. Nothing of another machine's, nor of
// a write through a mapping. Where no watch can be had (inotify's instances or watches of the
// user all in use, no /proc), none is seen, and the times alone tell.
class WritesWatched
{
public:
    explicit WritesWatched(int fd)
        : mWatch(WriteWatches::instance().add(fd, &mFrom))
    {
    }
    ~WritesWatched()
    {
        if (mWatch >= 0)
            WriteWatches::instance().remove(mWatch);
    }
    WritesWatched(const WritesWatched &) = delete;
    WritesWatched &operator=(const WritesWatched &) = delete;

    // Whether a write was seen since the watch began (an overflow of the queue among them).
    bool seen() { return mWatch >= 0 && WriteWatches::instance().seenSince(mWatch, mFrom); }

private:
    uint64_t mFrom = 0;
    int mWatch;
};

} // namespace

std::shared_ptr<const FileBytes> FileBytes::of(SourceFile file, Hold hold, bool *bytesChanged)
{
    if (!file.ok())
        return nullptr;
    std::shared_ptr<FileBytes> bytes(new FileBytes);
    const uint64_t size = file.size();
    if (size > SIZE_MAX)
        return nullptr;
    bytes->mSize = size_t(size);
    bool map = size > 0 && (hold == Hold::Map || imageFileMapped(size_t(size)));
    // A picture is made only of bytes that stood still, and fetched once. Where the file's
    // times may not show a change, its bytes are read whole, into our own memory. A file that
    // another program of this machine holds open for writing (through a mapping, which moves
    // no time), on a file system of this machine, is compared as the read ends with what the
    // system's cache holds of it: a read of memory, not of the disk. On a file system whose
    // times are not told otherwise (served by another machine or a program, FAT), what it
    // tells of the file after the read, its size and times, is compared with what it told
    // before: never its bytes, which a server would be asked for again. A file too large to be
    // read so beside what the images hold is mapped, its times alone to tell, unless a writer
    // may write it through a mapping, which they would not show at all.
    bool compare = false;
    if (hold == Hold::ReadOrMap && size > 0) {
        const bool writer = !file.served() && file.writer() == SourceFile::Writer::Found;
        compare = writer;
        if ((writer || !file.timesTold()) && map) {
            // Within an item its count holds the file's bytes, mapped or not.
            if (!MemoryAdmission::instance().makesItem())
                bytes->mRoom = MemoryAdmission::instance().tryAdmitWithinRoom(largeFootprint(bytes->mSize));
            if (MemoryAdmission::instance().makesItem() || bytes->mRoom) {
                map = false;
            } else if (writer) {
                return nullptr;
            } else {
                bytes->mChangeRefused = true;
            }
        }
    }
    if (map) {
        // A mapping's reader takes the file's bytes as they stand at each moment of its read:
        // only the file's times tell it afterwards whether they stood still (intact()).
        file.settle();
        void *map = ::mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED, file.descriptor(), 0);
        if (map != MAP_FAILED) {
            bytes->mData = static_cast<const uint8_t *>(map);
            bytes->mMapped = true;
            bytes->mFile = std::move(file);
            if (bytes->keepHolesFound()) {
                // Counted so in its item's room (ItemCost), but the system's cache, not the
                // program's own.
                if (imageFileMapped(bytes->mSize))
                    MemoryAdmission::instance().noteItemFileMapped(largeFootprint(bytes->mSize));
                runReadHook();
                return bytes;
            }
            // Every slot in use: an unguarded mapping could end the program, a read cannot.
            ::munmap(map, size_t(size));
            bytes->mData = nullptr;
            bytes->mMapped = false;
            file = std::move(bytes->mFile);
        }
    }
    if (size > 0) {
        // One read is cheaper than a page fault per page of a mapping, for the photo sizes
        // that come by the hundred; allocateLarge() faults its megabytes in on a few large
        // pages.
        bytes->mBuffer = LargeBuffer(size_t(size));
        if (!bytes->mBuffer)
            return nullptr;
        // Where the times alone tell, a change in the step of the last one before the open
        // would leave them as they were: the read waits that step out (a tick, up to two
        // seconds on FAT, for a file changed just before), so that the change shows. A write
        // made through this machine meanwhile is seen as it is made, whatever times its
        // server tells of it after.
        const bool timesAlone = !compare && !file.timesTold();
        std::optional<WritesWatched> writes;
        if (timesAlone) {
            file.settle();
            writes.emplace(file.descriptor());
        }
        if (!file.readAt(0, bytes->mBuffer.data(), size_t(size)))
            return nullptr;
        runReadHook();
        // Read whole, the bytes are one version of the file when it did not change while they
        // were read (intact()), or, on a file system whose times are told, when it holds them
        // still: a file whose times changed may only have been touched, or written again with
        // the same bytes, as a sync or backup tool does. Compared too where a change within
        // the tick of the open could have left the times as they were, and always where a
        // writer is found (above). Where the times alone tell, one whose times changed is read
        // again as it now is, since a look at its bytes would fetch them again.
        const bool stood = !compare && file.unchanged() && !(writes && writes->seen());
        if (!stood && (timesAlone || !file.holdsNow(bytes->mBuffer.data()))) {
            if (bytesChanged)
                *bytesChanged = file.sameLength();
            return nullptr;
        }
        bytes->mData = bytes->mBuffer.data();
    }
    bytes->mFile = std::move(file);
    // Bytes read whole whose holes are not known to holesOf() are walked, as a caller's own.
    if (!bytes->mFile.holes().none())
        bytes->keepHolesFound();
    return bytes;
}

bool FileBytes::keepHolesFound()
{
    const FileHoles holes = mFile.holes();
    mSlot = takeSlot(mData, mSize, mMapped, mFile.descriptor(), holes.mHoles, holes.mCount);
    return mSlot >= 0;
}

FileBytes::~FileBytes()
{
    if (mSlot >= 0)
        freeSlot(mSlot);
    if (mMapped)
        ::munmap(const_cast<uint8_t *>(mData), mSize);
}

FileHoles holesOf(const uint8_t *data, size_t size)
{
    SlotSeen seen;
    if (!slotOf(data, size, seen))
        return FileHoles(nullptr, 0, 0, size);
    return FileHoles(seen.holes, seen.holeCount, seen.from, size);
}

ReadsThroughFile::ReadsThroughFile(const uint8_t *data, size_t size)
    : mSize(size)
{
    SlotSeen seen;
    if (!slotOf(data, size, seen) || seen.fd < 0)
        return;
    mFd = seen.fd;
    mSlot = seen.k;
    mFrom = seen.from;
    ::posix_fadvise(mFd, 0, 0, POSIX_FADV_RANDOM);
}

size_t ReadsThroughFile::read(uint64_t at, void *into, size_t len) const
{
    if (mFd < 0 || at >= mSize)
        return 0;
    len = size_t(std::min<uint64_t>(len, mSize - at));
    size_t got = 0;
    while (got < len) {
        const ssize_t n = ::pread(mFd, static_cast<char *>(into) + got, len - got, off_t(mFrom + at + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    // Where the mapping would have faulted: the file was cut (or a read failed).
    if (got < len) {
        std::memset(static_cast<char *>(into) + got, 0, len - got);
        markMappingDamaged(mSlot);
    }
    return len;
}

void ReadsThroughFile::end()
{
    if (mFd >= 0)
        ::posix_fadvise(mFd, 0, 0, POSIX_FADV_NORMAL);
    mFd = -1;
}

FileBytes::State FileBytes::state() const
{
    // Bytes read whole are the file's as the read ended (of()): a touch or a rewrite of the
    // same length since leaves them so, a cut or a growth does not.
    if (!mMapped)
        return mFile.sameLength() ? State::Intact : State::Damaged;
    if (guardedMappingDamaged(mSlot))
        return State::Damaged;
    // Whatever the file holds now, a change of its times while it was read may have been
    // undone before the end, after the reader took the changed bytes: no look at the bytes now
    // tells, so the read does not count.
    if (mFile.unchanged())
        return State::Intact;
    // Times that may not show every change, seen changing, may not show the next one either:
    // a decode of it again would not be known to have read what stood still.
    return mFile.sameLength() && !mChangeRefused ? State::BytesChanged : State::Damaged;
}

bool FileBytes::intact() const
{
    return state() == State::Intact;
}

bool FileBytes::intact(bool &bytesChanged) const
{
    const State now = state();
    bytesChanged = now == State::BytesChanged;
    return now == State::Intact;
}

} // namespace gb
