#pragma once

// Files with a hole inside them, as a partly downloaded or preallocated file lies: their first
// bytes, a hole of gigabytes, then the rest, made with ftruncate and pwrite.

#include "platform/imagelib/files/sourcefile.h"
#include "platform/imagelib/memory/largememory.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstring>
#include <vector>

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

// A piece of a file: its bytes and where they go.
struct FilePiece
{
    uint64_t at;
    QByteArray bytes;
};

// Writes a file of size bytes to path, the pieces given and holes between them (on the pages
// no piece touches): false where the file system keeps no holes (it then holds the zeros for
// real), where a test that needs the holes skips.
inline bool writeSparse(const QString &path, uint64_t size, const std::vector<FilePiece> &pieces)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool written = ::ftruncate(fd, off_t(size)) == 0;
    for (const FilePiece &p : pieces)
        written = written && ::pwrite(fd, p.bytes.constData(), size_t(p.bytes.size()), off_t(p.at)) == p.bytes.size();
    ::close(fd);
    return written && !gb::SourceFile(name.constData()).holes().none();
}

// Writes head, a hole of hole bytes and rest to path (writeSparse()).
inline bool writeWithHole(const QString &path, const QByteArray &head, uint64_t hole, const QByteArray &rest)
{
    const uint64_t at = restAt(head, hole);
    return writeSparse(path, at + uint64_t(rest.size()), {{0, head}, {at, rest}});
}

// A file with count blocks of blockSize bytes each between its head and its rest, as a photo
// with many segments or chunks of its own: each block its first bytes, zeros, and its last
// bytes (a PNG chunk's CRC).
struct BlocksFile
{
    QByteArray head;
    QByteArray blockFirst;
    uint64_t blockSize;
    QByteArray blockLast;
    int count;
    QByteArray rest;

    uint64_t blockAt(int i) const { return uint64_t(head.size()) + uint64_t(i) * blockSize; }
    uint64_t size() const { return blockAt(count) + uint64_t(rest.size()); }

    // The whole file in memory, the zeros real.
    QByteArray bytes() const
    {
        const QByteArray block = blockFirst
            + QByteArray(qsizetype(blockSize) - blockFirst.size() - blockLast.size(), '\0') + blockLast;
        QByteArray out;
        out.reserve(qsizetype(size()));
        out += head;
        for (int i = 0; i < count; ++i)
            out += block;
        return out += rest;
    }

    // Writes the file to path with the zeros of each block a hole (writeSparse()).
    bool writeWithHoles(const QString &path) const
    {
        std::vector<FilePiece> pieces = {{0, head}, {blockAt(count), rest}};
        for (int i = 0; i < count; ++i) {
            pieces.push_back({blockAt(i), blockFirst});
            pieces.push_back({blockAt(i + 1) - uint64_t(blockLast.size()), blockLast});
        }
        return writeSparse(path, size(), pieces);
    }
};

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
