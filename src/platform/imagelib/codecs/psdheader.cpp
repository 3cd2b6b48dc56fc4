/*
 * Parses the Photoshop fixed header big-endian and estimates, from the header and the file's size,
 * the most memory a read of its composite image holds; psdReadPeak() takes a header
 * readPsdHeader() has filled.
 */
#include "platform/imagelib/codecs/psdheader.h"

#include "platform/imagelib/memory/largememory.h"
#include <algorithm>
#include <cstring>

namespace gb {

namespace {

uint16_t be16(const uint8_t *p) { return uint16_t((p[0] << 8) | p[1]); }
uint32_t be32(const uint8_t *p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }

} // namespace

bool readPsdHeader(ByteSpan start, PsdHeader &header)
{
    if (!start.data || start.size < kPsdHeaderSize || std::memcmp(start.data, "8BPS", 4) != 0)
        return false;
    const uint8_t *h = start.data;
    header.version = be16(h + 4);
    // Bytes 6 to 11 are the reserved ones, skipped.
    header.channels = be16(h + 12);
    header.height = be32(h + 14);
    header.width = be32(h + 18);
    header.depth = be16(h + 22);
    header.mode = be16(h + 24);
    return true;
}

size_t psdReadPeak(const PsdHeader &h, size_t fileSize)
{
    if (!pixelCountAllowed(h.width, h.height))
        return 0;
    const size_t rows = size_t(h.channels) * h.height;
    // Depths under 8 are counted as 8 bits: width 100 gives 100 bytes at depth 1 and 200 at depth
    // 16.
    const size_t row = size_t(h.width) * std::max<size_t>(h.depth, 8) / 8;
    return largeFootprint(fileSize) + largeFootprint(rows * 16) + rows * 2 + pictureFootprint(h.width, h.height)
        + row * h.channels;
}

} // namespace gb
