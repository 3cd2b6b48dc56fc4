#pragma once

// PNG files with chunks of our own between their header and their image data, as cameras and
// editors add private chunks: in memory, or on disk with most of each chunk a hole.

#include "platform/imagelib/memory/sourcefile.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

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

// count chunks of type, each of `length` bytes whose first bytes are data and the rest zeros,
// between a PNG's header (signature and IHDR) and its other chunks: where such a chunk lies in
// the file, its header, data, zeros and CRC.
struct ChunkedPng
{
    QByteArray png;
    const char *type;
    QByteArray data;
    uint32_t length;
    int count;

    uint64_t chunkAt(int i) const { return 33 + uint64_t(i) * (uint64_t(length) + 12); }
    uint64_t size() const { return chunkAt(count) + uint64_t(png.size() - 33); }
    QByteArray head() const { return be32Bytes(length) + QByteArray(type, 4) + data; }
    QByteArray crc() const { return be32Bytes(pngCrc(QByteArray(type, 4) + data, length - uint64_t(data.size()))); }

    // The whole file in memory, the zeros real.
    QByteArray bytes() const
    {
        QByteArray out = png.left(33);
        const QByteArray chunk = head() + QByteArray(qsizetype(length) - data.size(), '\0') + crc();
        for (int i = 0; i < count; ++i)
            out += chunk;
        return out + png.mid(33);
    }

    // Writes the file to path with each chunk's zeros a hole (on the next page after its data
    // up to the page its CRC lies on): false where the file system keeps no holes.
    bool writeWithHoles(const QString &path) const
    {
        const QByteArray name = QFile::encodeName(path);
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        const auto put = [fd](uint64_t at, const QByteArray &b) {
            return ::pwrite(fd, b.constData(), size_t(b.size()), off_t(at)) == b.size();
        };
        bool written = ::ftruncate(fd, off_t(size())) == 0 && put(0, png.left(33))
            && put(chunkAt(count), png.mid(33));
        const QByteArray h = head(), c = crc();
        for (int i = 0; i < count && written; ++i)
            written = put(chunkAt(i), h) && put(chunkAt(i + 1) - 4, c);
        ::close(fd);
        return written && !gb::SourceFile(name.constData()).holes().none();
    }
};

} // namespace gbtest
