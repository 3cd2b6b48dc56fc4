#pragma once

#include "platform/imagelib/memory/core/fileidentity.h"
#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/memory/mappingguard.h"
#include "platform/imagelib/memory/core/memoryadmission.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace gb {

// The holes of size bytes of a file, from its byte from on, in offsets counted from there: a
// view of the holes its file system told of when the file was opened (SourceFile::holes()),
// valid while that file, or the bytes that keep it (FileBytes), lives. A reader that searches
// bytes for a marker or a chunk passes a hole in one step, with the outcome its zeros give.
// A default one is of no bytes.
class FileHoles
{
public:
    FileHoles() = default;
    FileHoles(const FileHole *holes, size_t count, uint64_t from, uint64_t size);

    uint64_t size() const { return mSize; }
    bool none() const { return mCount == 0; }
    // The first byte at or after at that holds data: at itself unless at lies in a hole,
    // size() where that hole runs to the end.
    uint64_t dataFrom(uint64_t at) const;
    // The first byte at or after at that lies in a hole: size() where none does.
    uint64_t holeFrom(uint64_t at) const;
    // Where the hole that runs to the end begins: size() where none does.
    uint64_t dataEnd() const;

private:
    friend class FileBytes;
    // The first hole that ends past at (file offsets).
    const FileHole *after(uint64_t at) const;

    const FileHole *mHoles = nullptr;
    size_t mCount = 0;
    uint64_t mFrom = 0, mSize = 0;
};

// A user's image file, opened once for reading. The files a user points at are not fixed
// objects: another program may cut, regrow or rewrite one while we read it, and a folder may
// hold a named pipe under a photo's name. Every read of an image file goes through here, so
// that such a file costs only itself. The open never waits (a pipe with no writer would block
// it for good); anything but a regular file (a folder, a pipe, a device) is refused; the size
// is taken once, from the open file, and every length a reader trusts is that one. Where the
// thread makes an item counted from this path (CountedFileScope), a file that is not the one
// counted is counted again before anything is read from it, since its decode could hold far
// more than the first count; refused when that cannot be done (notCounted(),
// countedTooLarge()). Move-only.
class SourceFile
{
public:
    SourceFile() = default;
    explicit SourceFile(const char *path);
    ~SourceFile();
    SourceFile(SourceFile &&other) noexcept;
    SourceFile &operator=(SourceFile &&other) noexcept;
    SourceFile(const SourceFile &) = delete;
    SourceFile &operator=(const SourceFile &) = delete;

    // Whether the file is open: false when it could not be, is not a regular file, or is not
    // the one counted and could not be counted again (notCounted(), countedTooLarge()).
    bool ok() const { return mFd >= 0; }
    // Whether the open was refused because the file at the path is not the one its item was
    // counted from, and counting it again did not give the file found: it changed again
    // meanwhile, could not be read again, or the work was called off while it waited for the
    // room of its new count.
    bool notCounted() const { return mRefused == Refused::NotCounted; }
    // Whether the open was refused because the file, changed since its item's count, was
    // counted again and that count could not be made even alone under the memory limits.
    bool countedTooLarge() const { return mRefused == Refused::TooLarge; }
    // The file as opened, named by path (the one it was opened by).
    FileIdentity identity(const char *path) const;
    // The size the file had when it was opened.
    uint64_t size() const { return mFound.size; }
    // The open descriptor (-1 when none); it stays ours.
    int descriptor() const { return mFd; }
    // Where the file's holes lie, as its file system told at the open (SEEK_HOLE and
    // SEEK_DATA, one call for a file without holes): none where it does not tell, and the
    // first kMostHoles only, past which the zeros are data as any other.
    FileHoles holes() const { return FileHoles(mHoles.data(), mHoles.size(), 0, size()); }
    static constexpr size_t kMostHoles = 4096;
    // Where the file's data ends: past it, up to size(), runs a hole, which reads as zeros (a
    // file grown by truncate, or cut and grown again). size() where no such hole is known.
    uint64_t dataEnd() const { return holes().dataEnd(); }

    // Reads len bytes at offset: false when the file ends before them (it was cut since it was
    // opened) or the read fails. Never past size().
    bool readAt(uint64_t offset, void *into, size_t len) const;
    // Reads up to len bytes at offset, fewer where the file (or size()) ends: how many.
    size_t readUpTo(uint64_t offset, void *into, size_t len) const;
    // Whether the file is known to be still as it was opened (FileIdentity::sameFile()), as
    // its file system tells it now: on a served one (served()), as its server answers now, not
    // as the system kept its last answer. A reader that took its bytes piecemeal asks this
    // last, since a file rewritten meanwhile may have given it pieces of two versions. False
    // too where the file's last change before the open lies so near it that a change after
    // the open may be stamped alike, leaving its times as they were (a file system stamps a
    // change by the clock's tick, by hundredths, or by two seconds: FAT, exFAT, and wherever a
    // stamp has no fraction), until settle().
    bool unchanged() const;
    // Waits until a change of the file would no longer be stamped as its last change before
    // the open was, so that every change from now on shows in its times and unchanged()
    // tells: at once for a file not changed just before, a tick of the clock (a few
    // milliseconds) for one changed then, and up to two seconds on a file system that stamps
    // whole seconds or steps of two. For those who read bytes that may change under them for a
    // long while (a mapping), to whom comparing them with the file after tells nothing.
    void settle();
    // Whether the file's times tell every change of it, as the file systems of this machine
    // stamp them, told by its file system's kind (statfs()) at the open. Not on a file system
    // served by another machine or by a program (NFS, SMB, Ceph, 9P, FUSE and the like), whose
    // times are what the server says, stale or set as it likes; nor on FAT or exFAT, whose
    // change time is the modification time, which any program may put back.
    bool timesTold() const { return mTimesTold; }
    // Whether another machine or a program serves the file (NFS, SMB, Ceph, 9P, FUSE and the
    // like): a read of its bytes is a fetch from the server, which the system may keep in its
    // cache for a while but not for sure (a server that reads past the cache, a cache let go).
    bool served() const { return mServed; }
    // Whether another program may be writing the file now: one holds it open for writing (a
    // writable shared mapping of it among them), which the file's times may not show, since
    // writes through a mapping move them only at the first write to a page since the page was
    // written back. Told by a read lease asked for and given back at once (F_SETLEASE), which
    // the kernel refuses while anyone holds the file so. Unknown where the lease cannot be had
    // (another user's file without CAP_LEASE, a file system without leases) or where the
    // program handles SIGURG, the signal a lease's break is sent as here (never SIGIO, whose
    // default ends the program).
    enum class Writer { None, Found, Unknown };
    Writer writer() const;
    // Whether the file still has the length it was opened with (a touch, or a rewrite of the
    // same length, leaves it so).
    bool sameLength() const;
    // Whether the file now holds bytes (size() of them, as read from it), its holes where they
    // were at the open: its data read again and compared, its holes passed in one step. A
    // hole filled since, or one made where bytes were, is a change, whatever was written
    // there. For a file whose times changed while it was read, to tell a touch, or a rewrite
    // of the same bytes, from other bytes, where a read of it again is a read of the system's
    // cache: not for a served file, whose bytes it would fetch again.
    bool holdsNow(const uint8_t *bytes) const;
    // Whether the file's holes lie now where they lay at the open.
    bool sameHolesNow() const;

private:
    enum class Refused : unsigned char { No, NotCounted, TooLarge };
    int mFd = -1;
    // The file found at the open, named by no path.
    FileIdentity mFound;
    Refused mRefused = Refused::No;
    bool mStampMayRepeat = false; // a change after the open may be stamped as the last one before it
    bool mTimesTold = true;
    bool mServed = false; // by another machine or a program (a network file system, FUSE)
    int64_t mStampStep = 0; // of its file system, where known (FAT, exFAT); else as a stamp shows it
    std::vector<FileHole> mHoles; // in order, as found at the open
};

// While it lives, every SourceFile opened on this thread by counted.path must be the file
// counted (FileIdentity::sameFile()): set by whoever makes an item from the count of its
// source (CountedItem), so that one opening of a file counts it and another decodes it only
// under a count of the file it found. A file found otherwise (replaced, rewritten or only
// touched since) is handed to recount, which counts the item again from the file as it is now
// and makes room for that count, setting `file` to the file it counted. The open goes on when
// that is the file it found, and the opens after it compare with that one; it is refused as
// recount says (TooLarge, NotCounted), or as not counted when the file changed again
// meanwhile. Without recount such a file is refused at once. Opens of other paths are left
// alone, and so are the opens of recount's own count. Nothing is compared for an empty
// identity. Scopes nest; the innermost one of a path holds.
class CountedFileScope
{
public:
    enum class Verdict { Counted, NotCounted, TooLarge };
    using Recount = std::function<Verdict(FileIdentity &file)>;

    explicit CountedFileScope(FileIdentity counted, Recount recount = {});
    ~CountedFileScope();
    CountedFileScope(const CountedFileScope &) = delete;
    CountedFileScope &operator=(const CountedFileScope &) = delete;

    // What becomes of a file opened by path, found as `found`, under this scope and those
    // around it: counted (perhaps anew), or refused.
    static Verdict check(const char *path, const FileIdentity &found);

private:
    FileIdentity mCounted;
    Recount mRecount;
    bool mRecounting = false;
    Verdict mRefused = Verdict::Counted;
    CountedFileScope *mBefore;
};

// The bytes of a whole source file, as its readers take them: read in one go, or mapped. A
// mapped file that is cut while it is read would fault (SIGBUS) and end the program; here such
// a fault, on any thread, fills the rest of that mapping with zeros and marks it damaged, so
// that its reader reads zeros to its end, and intact() then refuses the file. Shared, so that
// work left running apart from its caller can keep the bytes alive.
class FileBytes
{
public:
    enum class Hold {
        // Read whole, unless the file is very large (64 MB and more): such a file is mapped,
        // to spare the program's memory (the page cache holds it).
        ReadOrMap,
        // Mapped whatever its size: for those who look at a few parts of a file (its headers)
        // and would waste a read of the rest.
        Map,
    };

    // The bytes of file, which they keep open. Null when they cannot be had: the file is not
    // open, ends before its size (it was cut), or there is no memory for it, or it changed
    // while it was read whole. A file whose times changed while it was read whole is compared
    // with what was read, so that a touch costs a read of it again and nothing more;
    // bytesChanged, when given, tells whether it was refused for other bytes of the same
    // length, which a read of it again may get whole (intact()). A mapping is handed over once
    // the file's times would show any change from then on (SourceFile::settle()).
    // A picture's bytes (ReadOrMap) are made only of what stood still where the times cannot
    // tell, and fetched once: they are read whole, a file that would be mapped among them
    // while its bytes fit the room images have (within its item's count, which holds them,
    // or else at once from the admission's budget, never past the room). A file another
    // program of this machine may be writing (SourceFile::writer()), on a file system of this
    // machine, is compared with the file (its cache) as the read ends, whatever its times. On
    // a file system whose times are not told (SourceFile::timesTold(): served, or FAT), the
    // read waits out the step of a change made just before the open (SourceFile::settle()),
    // and the size and times it tells after the read are compared with those before: one
    // that changed is refused with bytesChanged where its length is the same, to be read
    // again as it now is, never compared byte for byte. A file that does not fit is mapped,
    // its times alone to tell, where its file system does not tell them (refused by intact()
    // at a change, not read again), and refused where it may have a writer.
    static std::shared_ptr<const FileBytes> of(SourceFile file, Hold hold = Hold::ReadOrMap,
                                               bool *bytesChanged = nullptr);
    ~FileBytes();
    FileBytes(const FileBytes &) = delete;
    FileBytes &operator=(const FileBytes &) = delete;

    const uint8_t *data() const { return mData; }
    size_t size() const { return mSize; }
    bool mapped() const { return mMapped; }
    // Whether what was read from these bytes is of the file as it was opened. Mapped, the
    // bytes are the file's pages, which show what it holds now: what its reader took is known
    // only where the file stood still while it read, no fault in the mapping and its times (the
    // change time too, which no writer can set back) as they were, since a change undone
    // before the end leaves the file as it was but the reader with bytes of two versions. Read
    // whole, the bytes are ours, one version of the file (of()): a file neither cut nor grown
    // since (a file cut while its reader works is refused as one cut while it is read). A
    // reader asks this after it has read, and refuses its file when not. A picture's mapping
    // whose file system does not tell its times (of()) is refused at a change of them.
    bool intact() const;
    // intact(), and where not, bytesChanged: whether only because the file may hold other
    // bytes of the same length since they were read (a mapping whose file's times changed
    // while it was read), so that its reader may read it again, as it is now. Told by one
    // look at the file.
    bool intact(bool &bytesChanged) const;

private:
    enum class State { Intact, BytesChanged, Damaged };
    FileBytes() = default;
    State state() const;
    // Lets holesOf() find the file's holes by the address of its bytes.
    bool keepHolesFound();

    SourceFile mFile;
    MemoryAdmission::Grant mRoom; // of bytes read whole that would have been mapped, outside an item
    LargeBuffer mBuffer;
    const uint8_t *mData = nullptr;
    size_t mSize = 0;
    int mSlot = -1; // where the bus-error handler and holesOf() find these bytes, if anywhere
    bool mMapped = false;
    bool mChangeRefused = false; // a mapping whose times, once changed, are no longer to be trusted
};

// How often a file whose bytes keep changing while it is read is read before it is refused.
constexpr int kReadsOfAChangingFile = 3;

// Reads a user's file as read(again, readAgain) reads it, and again where read sets readAgain:
// its bytes changed, or a mapping's file's times, while it read them, as FileBytes::of()
// (bytesChanged) or intact(bytesChanged) tell. Each read again opens the file as it now is,
// again set; kReadsOfAChangingFile reads in all at most. What the last read made stands: a file
// whose bytes keep changing is refused as that read refuses one changed while it is read. A
// file not changed is read once; one read whole and only touched is made from the first read,
// and a mapped one touched once costs one read more.
template <typename Read>
auto readAgainWhileBytesChange(Read &&read)
{
    for (int reads = 1;; ++reads) {
        bool readAgain = false;
        auto made = read(reads > 1, readAgain);
        if (reads == kReadsOfAChangingFile || !readAgain)
            return made;
    }
}

// The holes of size bytes at data, where they lie in the bytes of a source file (FileBytes),
// mapped or read whole, as SourceFile::holes() found them; none where they lie in no such
// bytes (a caller's own). Readers that are handed bytes alone find the file's holes here.
FileHoles holesOf(const uint8_t *data, size_t size);

// Reads of the bytes of a mapped source file (FileBytes) through its file rather than its
// mapping, for a walk over its headers: a page of a mapping costs a page fault the first time
// it is touched (tens of microseconds, several times that on a loaded machine: seconds for
// 100,000 segments), a read by offset into a small block a system call. While one lives, its
// file is read without read-ahead, which would fill in the zeros of the holes beside a header
// to read them. Over bytes that are no mapping's (read whole, or a caller's own) it reads
// nothing (through() false): their reader takes them where they lie. The bytes must outlive
// it. What is read is what the mapping shows at that moment, so the rules of a mapping hold:
// only where its file's times stood still is what was read the file's (FileBytes::intact()).
class ReadsThroughFile
{
public:
    ReadsThroughFile(const uint8_t *data, size_t size);
    ~ReadsThroughFile() { end(); }
    ReadsThroughFile(const ReadsThroughFile &) = delete;
    ReadsThroughFile &operator=(const ReadsThroughFile &) = delete;

    bool through() const { return mFd >= 0; }
    // Reads up to len bytes at offset at of the bytes, never past them: how many (0 when not
    // through()). Where the file ends before them (it was cut) or cannot be read, the rest is
    // zeros and the bytes are damaged, as a fault in their mapping leaves them.
    size_t read(uint64_t at, void *into, size_t len) const;
    // The walk is over: the file is read ahead again, and nothing more through it.
    void end();

private:
    int mFd = -1;
    int mSlot = -1;
    uint64_t mFrom = 0; // where the bytes start in the file
    size_t mSize = 0;
};

// For tests: runs hook after every open of a source file that succeeded, before anything is
// read from it (null: none), so that a test changes the file there as another program could.
void setSourceFileOpenedHook(void (*hook)(const char *path));
// For tests: runs hook once the bytes of a source file are read whole, or mapped, before they
// are compared with the file or handed to their reader (null: none), so that a test changes
// the file there as another program could while it is read.
void setFileBytesReadHook(void (*hook)());

} // namespace gb
