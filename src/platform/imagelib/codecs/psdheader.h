#pragma once

#include "platform/imagelib/codecs/codec.h"

#include <cstddef>
#include <cstdint>

namespace gb {

// The fixed header of a Photoshop file, 26 bytes, big-endian: "8BPS", the version, six
// reserved bytes, the channel count, the height, the width, the bits of a sample and the
// colour mode. The one reading of it, for the program's reader (PsFile) and for what a read
// costs before it starts (describeImageSource()).
struct PsdHeader
{
    uint16_t version = 0, channels = 0, depth = 0, mode = 0;
    uint32_t height = 0, width = 0;
};
constexpr size_t kPsdHeaderSize = 26;

// False when start is shorter than the header or does not begin with the signature; the
// fields are not checked.
bool readPsdHeader(ByteSpan start, PsdHeader &header);

// What reading the composite image of a Photoshop file of fileSize bytes with that header
// holds at its most beside the file's bytes, as PsFile reads it: the image data read whole
// (at most the file), a row table entry of 16 bytes and a run-length count of 2 for every row
// of every channel, and the RGB picture with a decoded row of every channel. 0 for a header
// whose picture no reader takes (pixelCountAllowed()).
size_t psdReadPeak(const PsdHeader &header, size_t fileSize);

} // namespace gb
