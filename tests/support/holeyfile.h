#pragma once

// Files with a hole inside them, as a partly downloaded or preallocated file lies: their first
// bytes, a hole of gigabytes, then the rest, made with ftruncate and pwrite.

#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/memory/sourcefile.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace gbtest {

// The hole the tests make: far more than could be walked in a test's time.
constexpr uint64_t kHoleBytes = uint64_t(50) << 30;

// Where the rest of a file goes past head and a hole of hole bytes: on the next page after
// them, so that the file system can keep the whole of the hole.
inline uint64_t restAt(const QByteArray &head, uint64_t hole)
{
    return (uint64_t(head.size()) + hole + 4095) / 4096 * 4096;
}

// Writes head, a hole of hole bytes and rest to path: false where the file system keeps no
// holes (it then holds the zeros for real), where a test that needs the hole skips.
inline bool writeWithHole(const QString &path, const QByteArray &head, uint64_t hole, const QByteArray &rest)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const uint64_t at = restAt(head, hole);
    const bool written = ::pwrite(fd, head.constData(), size_t(head.size()), 0) == head.size()
        && ::ftruncate(fd, off_t(at)) == 0
        && ::pwrite(fd, rest.constData(), size_t(rest.size()), off_t(at)) == rest.size();
    ::close(fd);
    return written && !gb::SourceFile(name.constData()).holes().none();
}

// The same bytes in memory, with zeros bytes of real zeros for the hole (and the zeros up to
// the page the rest starts on): no hole is known of them, so every reader walks them.
inline gb::LargeBuffer withZeros(const QByteArray &head, uint64_t zeros, const QByteArray &rest)
{
    const uint64_t at = restAt(head, zeros);
    gb::LargeBuffer bytes(size_t(at) + size_t(rest.size()));
    if (!bytes)
        return bytes;
    memset(bytes.data(), 0, bytes.size());
    memcpy(bytes.data(), head.constData(), size_t(head.size()));
    memcpy(bytes.data() + at, rest.constData(), size_t(rest.size()));
    return bytes;
}

} // namespace gbtest
