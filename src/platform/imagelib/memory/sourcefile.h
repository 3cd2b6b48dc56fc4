#pragma once

#include "platform/imagelib/memory/fileidentity.h"
#include "platform/imagelib/memory/largememory.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>

namespace gb {

// A user's image file, opened once for reading. The files a user points at are not fixed
// objects: another program may cut, regrow or rewrite one while we read it, and a folder may
// hold a named pipe under a photo's name. Every read of an image file goes through here, so
// that such a file costs only itself. The open never waits (a pipe with no writer would block
// it for good); anything but a regular file (a folder, a pipe, a device) is refused; the size
// is taken once, from the open file, and every length a reader trusts is that one. Where the
// thread makes an item counted from this path (CountedFileScope), a file that is not the one
// counted is refused too (notCounted()): its decode could hold far more than its count.
// Move-only.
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
    // the one counted (notCounted()).
    bool ok() const { return mFd >= 0; }
    // Whether the open was refused because the file at the path is not the one its item was
    // counted from: it was replaced or changed since the count.
    bool notCounted() const { return mNotCounted; }
    // The file as opened, named by path (the one it was opened by).
    FileIdentity identity(const char *path) const;
    // The size the file had when it was opened.
    uint64_t size() const { return mFound.size; }
    // The open descriptor (-1 when none); it stays ours.
    int descriptor() const { return mFd; }
    // Where the file's data ends, as its file system tells: past it, up to size(), runs a
    // hole, which reads as zeros (a file grown by truncate, or cut and grown again). size()
    // where the file system does not tell, where the file has more holes than a few dozen, or
    // when it is not open. Asks the file system each time.
    uint64_t dataEnd() const;

    // Reads len bytes at offset: false when the file ends before them (it was cut since it was
    // opened) or the read fails. Never past size().
    bool readAt(uint64_t offset, void *into, size_t len) const;
    // Reads up to len bytes at offset, fewer where the file (or size()) ends: how many.
    size_t readUpTo(uint64_t offset, void *into, size_t len) const;
    // Whether the file is still as it was opened (FileIdentity::sameFile()). A
    // reader that took its bytes piecemeal asks this last, since a file rewritten meanwhile may
    // have given it pieces of two versions.
    bool unchanged() const;

private:
    int mFd = -1;
    // The file found at the open, named by no path.
    FileIdentity mFound;
    bool mNotCounted = false;
};

// While it lives, every SourceFile opened on this thread by counted.path must be the file
// counted (FileIdentity::sameFile()), else it is refused (SourceFile::notCounted()): set by
// whoever makes an item from the count of its source (OrderedWork, decodeWithinMemory()), so
// that one opening of a file counts it and another decodes it only when they found the same
// file. Opens of other paths are left alone. Nothing is compared for an empty identity.
// Scopes nest; the innermost one of a path holds.
class CountedFileScope
{
public:
    explicit CountedFileScope(FileIdentity counted);
    ~CountedFileScope();
    CountedFileScope(const CountedFileScope &) = delete;
    CountedFileScope &operator=(const CountedFileScope &) = delete;

    // Whether a file opened by path, found as `found`, is refused by this scope or those
    // around it.
    static bool refuses(const char *path, const FileIdentity &found);

private:
    FileIdentity mCounted;
    const CountedFileScope *mBefore;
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
    // open, ends before its size (it was cut), or there is no memory for it.
    static std::shared_ptr<const FileBytes> of(SourceFile file, Hold hold = Hold::ReadOrMap);
    ~FileBytes();
    FileBytes(const FileBytes &) = delete;
    FileBytes &operator=(const FileBytes &) = delete;

    const uint8_t *data() const { return mData; }
    size_t size() const { return mSize; }
    bool mapped() const { return mSlot >= 0; }
    // Whether the bytes are those of the file as it was opened: no fault in the mapping, and
    // the file not changed since. A reader asks this after it has read, and refuses its file
    // when not.
    bool intact() const;

private:
    FileBytes() = default;

    SourceFile mFile;
    LargeBuffer mBuffer;
    const uint8_t *mData = nullptr;
    size_t mSize = 0;
    int mSlot = -1;
};

// For size bytes at data: how many of them, counted from data, come before the hole that ends
// the mapped source file (FileBytes) they lie in, as SourceFile::dataEnd() found it when the
// file was mapped; size when they lie in no such mapping (bytes read whole, or a caller's own).
// A reader that would walk those zeros for nothing stops where they begin.
size_t mappedDataEnd(const uint8_t *data, size_t size);

// For tests: runs hook after every open of a source file that succeeded, before anything is
// read from it (null: none), so that a test changes the file there as another program could.
void setSourceFileOpenedHook(void (*hook)(const char *path));

} // namespace gb
