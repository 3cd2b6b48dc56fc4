#pragma once

// Another program that holds a file mapped shared and writable, as a download or sync client
// that maps its files does, and writes through that mapping when told: a forked child that
// uses no threads nor the heap, told what to write through a pipe and answering once written.
// Writes through a mapping move the file's times only at the first write to a page since the
// page was written back: the child writes the bytes given at its start over themselves, so
// that the pages its later writes touch move nothing.

#include <QByteArray>

#include <cstdint>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace gbtest {

class MappingWriter
{
public:
    // Maps length bytes of the file at path and writes its bytes from dirtyFrom up to dirtyTo
    // over themselves. ok() tells whether the child is ready.
    MappingWriter(const QByteArray &path, size_t length, size_t dirtyFrom, size_t dirtyTo)
    {
        int toChild[2], fromChild[2];
        if (::pipe2(toChild, O_CLOEXEC) != 0)
            return;
        if (::pipe2(fromChild, O_CLOEXEC) != 0) {
            ::close(toChild[0]);
            ::close(toChild[1]);
            return;
        }
        mChild = ::fork();
        if (mChild == 0) {
            ::close(toChild[1]);
            ::close(fromChild[0]);
            serve(path.constData(), length, dirtyFrom, dirtyTo, toChild[0], fromChild[1]);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        mTo = toChild[1];
        mFrom = fromChild[0];
        char ready = 0;
        mOk = mChild > 0 && ::read(mFrom, &ready, 1) == 1 && ready == 'r';
    }
    ~MappingWriter()
    {
        if (mTo >= 0)
            ::close(mTo); // the child ends at the end of its pipe
        if (mFrom >= 0)
            ::close(mFrom);
        if (mChild > 0) {
            int status = 0;
            ::waitpid(mChild, &status, 0);
        }
    }
    MappingWriter(const MappingWriter &) = delete;
    MappingWriter &operator=(const MappingWriter &) = delete;

    bool ok() const { return mOk; }
    // Writes bytes at offset at through the child's mapping; returns once they are written.
    bool write(uint64_t at, const QByteArray &bytes) const
    {
        const uint64_t head[2] = {at, uint64_t(bytes.size())};
        char done = 0;
        return mOk && writeAll(mTo, head, sizeof head) && writeAll(mTo, bytes.constData(), size_t(bytes.size()))
            && ::read(mFrom, &done, 1) == 1 && done == 'w';
    }

private:
    static bool writeAll(int fd, const void *data, size_t length)
    {
        for (size_t done = 0; done < length;) {
            const ssize_t n = ::write(fd, static_cast<const char *>(data) + done, length - done);
            if (n <= 0)
                return false;
            done += size_t(n);
        }
        return true;
    }
    static bool readAll(int fd, void *into, size_t length)
    {
        for (size_t done = 0; done < length;) {
            const ssize_t n = ::read(fd, static_cast<char *>(into) + done, length - done);
            if (n <= 0)
                return false;
            done += size_t(n);
        }
        return true;
    }
    // The child: calls that are safe after a fork of a process with threads, and no others.
    [[noreturn]] static void serve(const char *path, size_t length, size_t dirtyFrom, size_t dirtyTo, int in, int out)
    {
        const int fd = ::open(path, O_RDWR | O_CLOEXEC);
        void *map = fd < 0 ? MAP_FAILED : ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (map == MAP_FAILED) {
            (void)!::write(out, "x", 1);
            _exit(1);
        }
        // The mapping holds the file open for writing from now on.
        ::close(fd);
        volatile uint8_t *bytes = static_cast<uint8_t *>(map);
        for (size_t at = dirtyFrom; at < dirtyTo; ++at)
            bytes[at] = bytes[at];
        (void)!::write(out, "r", 1);
        for (uint64_t head[2]; readAll(in, head, sizeof head);) {
            // Read from the pipe straight into the mapping: a write through it, as a store is.
            if (head[0] > length || head[1] > length - head[0]
                || !readAll(in, static_cast<uint8_t *>(map) + head[0], size_t(head[1])))
                _exit(1);
            (void)!::write(out, "w", 1);
        }
        _exit(0);
    }

    pid_t mChild = -1;
    int mTo = -1, mFrom = -1;
    bool mOk = false;
};

} // namespace gbtest
