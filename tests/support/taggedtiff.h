#pragma once

// TIFFs with tags of their own added to their first directory, as cameras and editors add
// private tags: each tag's data a block of its own after the file, its first bytes data and
// the rest zeros, in memory or on disk with those zeros a hole.

#include "support/holeyfile.h"

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace gbtest {

// A classic little-endian TIFF (as libtiff writes one here) with count tags added to its first
// directory, numbered from firstTag up (past every tag it holds), of kind UNDEFINED, or as
// kinds gives them, and `length` bytes each, whose first bytes are `first`. The directory is written again after the
// file, the header pointing to it; the tags' data follow it, each block on pages of its own.
struct TaggedTiff
{
    QByteArray tiff;
    uint16_t firstTag = 0;
    int count = 0;
    uint64_t length = 0;
    QByteArray first;
    // Tags of given numbers and kinds (of a byte a value: BYTE, ASCII, UNDEFINED), the first
    // of the tags in their place; none: numbered from firstTag up, UNDEFINED.
    std::vector<std::pair<uint16_t, uint16_t>> kinds = {};

    uint64_t get(qsizetype at, int n) const
    {
        uint64_t v = 0;
        for (int i = 0; i < n; ++i)
            v |= uint64_t(uint8_t(tiff[at + i])) << (8 * i);
        return v;
    }
    qsizetype ifd() const { return qsizetype(get(4, 4)); }
    int entries() const { return int(get(ifd(), 2)); }
    // Where the directory written again starts: on a word after the file.
    qsizetype ifdAt() const { return (tiff.size() + 1) & ~qsizetype(1); }
    uint64_t blockSize() const { return (length + 4095) / 4096 * 4096; }
    uint64_t blockAt(int i) const
    {
        return (uint64_t(ifdAt()) + 2 + uint64_t(entries() + count) * 12 + 4 + 4095) / 4096 * 4096
            + uint64_t(i) * blockSize();
    }
    uint64_t size() const { return blockAt(count - 1) + length; }

    // The file up to its first block: the TIFF, then its directory with the tags added.
    QByteArray head() const
    {
        const auto put = [](QByteArray &b, uint64_t v, int n) {
            for (int i = 0; i < n; ++i)
                b.append(char(v >> (8 * i)));
        };
        const qsizetype ifd = this->ifd(), ifdAt = this->ifdAt();
        const int entries = this->entries();
        QByteArray out = tiff;
        out.resize(ifdAt, '\0');
        put(out, uint64_t(entries + count), 2);
        std::vector<QByteArray> all;
        for (int i = 0; i < entries; ++i)
            all.push_back(tiff.mid(ifd + 2 + i * 12, 12));
        for (int i = 0; i < count; ++i) {
            QByteArray e;
            const bool known = i < int(kinds.size());
            put(e, known ? kinds[size_t(i)].first : uint64_t(firstTag) + uint64_t(i), 2);
            put(e, known ? kinds[size_t(i)].second : 7, 2); // UNDEFINED
            put(e, length, 4);
            put(e, blockAt(i), 4);
            all.push_back(e);
        }
        // In the order of their tags, as a directory holds them.
        std::stable_sort(all.begin(), all.end(), [](const QByteArray &a, const QByteArray &b) {
            return (uint8_t(a[0]) | uint8_t(a[1]) << 8) < (uint8_t(b[0]) | uint8_t(b[1]) << 8);
        });
        for (const QByteArray &e : all)
            out.append(e);
        out.append(tiff.mid(ifd + 2 + entries * 12, 4));
        QByteArray at;
        put(at, uint64_t(ifdAt), 4);
        out.replace(4, 4, at);
        return out;
    }

    // The whole file in memory, the zeros real.
    QByteArray bytes() const
    {
        QByteArray out = head();
        out.resize(qsizetype(size()), '\0');
        for (int i = 0; i < count; ++i)
            memcpy(out.data() + blockAt(i), first.constData(), size_t(first.size()));
        return out;
    }

    // Writes the file to path with the zeros of each block a hole (writeSparse()).
    bool writeWithHoles(const QString &path) const
    {
        std::vector<FilePiece> pieces = {{0, head()}};
        for (int i = 0; i < count; ++i)
            pieces.push_back({blockAt(i), first});
        return writeSparse(path, size(), pieces);
    }
};

inline TaggedTiff tiffWithTags(const QByteArray &tiff, uint16_t firstTag, int count, uint64_t length,
                               const QByteArray &first)
{
    return {tiff, firstTag, count, length, first};
}

// The TIFF with tags of the kinds given, one each.
inline TaggedTiff tiffWithTags(const QByteArray &tiff, std::vector<std::pair<uint16_t, uint16_t>> kinds,
                               uint64_t length, const QByteArray &first)
{
    const int count = int(kinds.size());
    return {tiff, 0, count, length, first, std::move(kinds)};
}

} // namespace gbtest
