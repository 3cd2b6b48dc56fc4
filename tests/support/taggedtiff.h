#pragma once

// TIFFs with tags of their own added to their first directory, as cameras and editors add
// private tags: each tag's data a block of its own after the file, its first bytes data and
// the rest zeros, in memory or on disk with those zeros a hole.

#include "support/holeyfile.h"

#include <QByteArray>

#include <cstdint>
#include <cstring>
#include <vector>

namespace gbtest {

// A classic little-endian TIFF (as libtiff writes one here) with count tags added to its first
// directory, numbered from firstTag up (past every tag it holds), of kind UNDEFINED and
// `length` bytes each, whose first bytes are `first`. The directory is written again after the
// file, the header pointing to it; the tags' data follow it, each block on a page of its own.
struct TaggedTiff
{
    QByteArray head;      // the file, its new directory, up to the first block
    uint64_t blocksAt = 0; // where the first block starts
    uint64_t blockSize = 0;
    uint64_t length = 0;
    QByteArray first;
    int count = 0;

    uint64_t size() const { return blocksAt + uint64_t(count - 1) * blockSize + length; }

    // The whole file in memory, the zeros real.
    QByteArray bytes() const
    {
        QByteArray out = head;
        out.resize(qsizetype(size()), '\0');
        for (int i = 0; i < count; ++i)
            memcpy(out.data() + blocksAt + uint64_t(i) * blockSize, first.constData(), size_t(first.size()));
        return out;
    }

    // Writes the file to path with the zeros of each block a hole (writeSparse()).
    bool writeWithHoles(const QString &path) const
    {
        std::vector<FilePiece> pieces = {{0, head}};
        for (int i = 0; i < count; ++i)
            pieces.push_back({blocksAt + uint64_t(i) * blockSize, first});
        return writeSparse(path, size(), pieces);
    }
};

inline TaggedTiff tiffWithTags(const QByteArray &tiff, uint16_t firstTag, int count, uint64_t length,
                               const QByteArray &first)
{
    const auto get = [&](qsizetype at, int n) {
        uint64_t v = 0;
        for (int i = 0; i < n; ++i)
            v |= uint64_t(uint8_t(tiff[at + i])) << (8 * i);
        return v;
    };
    const auto put = [](QByteArray &b, uint64_t v, int n) {
        for (int i = 0; i < n; ++i)
            b.append(char(v >> (8 * i)));
    };
    TaggedTiff t;
    t.length = length;
    t.first = first;
    t.count = count;
    t.blockSize = (length + 4095) / 4096 * 4096;
    const qsizetype ifd = qsizetype(get(4, 4));
    const int entries = int(get(ifd, 2));
    const qsizetype ifdAt = (tiff.size() + 1) & ~qsizetype(1);
    const qsizetype ifdBytes = 2 + (entries + count) * 12 + 4;
    t.blocksAt = (uint64_t(ifdAt + ifdBytes) + 4095) / 4096 * 4096;
    QByteArray dir;
    put(dir, uint64_t(entries + count), 2);
    dir.append(tiff.mid(ifd + 2, entries * 12));
    for (int i = 0; i < count; ++i) {
        put(dir, uint64_t(firstTag) + uint64_t(i), 2);
        put(dir, 7, 2);
        put(dir, length, 4);
        put(dir, t.blocksAt + uint64_t(i) * t.blockSize, 4);
    }
    dir.append(tiff.mid(ifd + 2 + entries * 12, 4));
    t.head = tiff;
    t.head.resize(ifdAt, '\0');
    t.head += dir;
    QByteArray at;
    put(at, uint64_t(ifdAt), 4);
    t.head.replace(4, 4, at);
    return t;
}

} // namespace gbtest
