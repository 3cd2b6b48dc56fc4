#pragma once

// PNG chunks for tests, and PNG files with chunks of our own between their header and their
// image data, as cameras and editors add private chunks: in memory, or on disk with most of
// each chunk a hole.

#include "support/holeyfile.h"

#include <QByteArray>

#include <zlib.h>

#include <algorithm>
#include <cstdint>

namespace gbtest {

// The CRC a PNG chunk carries, over its type and data: crc continues one begun over their first
// bytes, and zeros bytes of zeros follow data.
inline uint32_t pngCrc(const QByteArray &bytes, uint64_t zeros = 0, uint32_t crc = uint32_t(crc32(0, nullptr, 0)))
{
    crc = uint32_t(crc32(crc, reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size())));
    static const QByteArray block(1 << 16, '\0');
    for (; zeros > 0; zeros -= std::min<uint64_t>(zeros, uint64_t(block.size())))
        crc = uint32_t(crc32(crc, reinterpret_cast<const Bytef *>(block.constData()),
                             uInt(std::min<uint64_t>(zeros, uint64_t(block.size())))));
    return crc;
}

inline QByteArray be32Bytes(uint32_t v)
{
    QByteArray b;
    for (int shift = 24; shift >= 0; shift -= 8)
        b.append(char(v >> shift));
    return b;
}

// A PNG chunk: its length, type, data and CRC.
inline QByteArray pngChunk(const char *type, const QByteArray &data, uint32_t length)
{
    const QByteArray typed = QByteArray(type, 4) + data;
    return be32Bytes(length) + typed + be32Bytes(pngCrc(typed));
}

// png with count chunks of type between its header (signature and IHDR) and its other chunks,
// each of `length` bytes whose first bytes are data and the rest zeros.
inline BlocksFile pngWithChunks(const QByteArray &png, const char *type, const QByteArray &data, uint32_t length,
                                int count)
{
    const QByteArray typed = QByteArray(type, 4) + data;
    return {png.left(33), be32Bytes(length) + typed, uint64_t(length) + 12,
            be32Bytes(pngCrc(typed, length - uint64_t(data.size()))), count, png.mid(33)};
}

} // namespace gbtest
