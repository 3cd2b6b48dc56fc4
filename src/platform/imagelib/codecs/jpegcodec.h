#pragma once

#include "platform/imagelib/codecs/codec.h"

#include <functional>

namespace gb {

// JPEG through libjpeg-turbo.

// Decodes a baseline, progressive or arithmetic-coded JPEG (greyscale, YCbCr, RGB, CMYK or
// YCCK) into RGB. fitW x fitH (0 = none) is the box the caller will fit the image into:
// when the image is more than twice the box on both sides, the decoder's reduced scales
// (1/2, 1/4, 1/8) are used, never going below twice the fitted size, so the result is then
// smaller than the image's real size (readJpegDims() still gives the real one).
// A file cut short, whether or not an end marker follows the cut, is refused (ImgBadJpg) at
// every scale, not shown half grey. A progressive script may stop refining early, so a cut
// exactly between two scans that leaves every component some data, closed with an end
// marker, is a whole file and decodes coarse as libjpeg decodes it; so does arithmetic-coded
// data closed early by an end marker, which libjpeg pads with no warning.
RgbImage readJpeg(ByteSpan file, int &error, int fitW = 0, int fitH = 0);

// Width, height and bits (8 for greyscale, 24 for colour, 32 for CMYK) from the header.
bool readJpegDims(ByteSpan file, int &width, int &height, int &bits, int &error);

// The memory a decode of the file at path holds for its whole run besides its output: the
// coefficients of a progressive file (0 for a single-scan file, or for one that is not a
// JPEG or cannot be read). Reads the header only.
size_t jpegCoefficientMemory(const char *path);
// What readJpeg(file, fitW, fitH) of the file at path holds, from its header alone:
// reserved, what its decode reserves in the decode budget (the split decode's least where
// the split takes it: one component's coefficients; the whole footprint otherwise, all
// coefficients of a progressive photo, the picture and the file's bytes); the size of the
// picture it gives (upright), whether turning it upright takes a second picture, and the
// file's bytes as held. False when the file cannot be read or its header is refused.
// fullWidth x fullHeight is the whole image's size, upright. fileSize and quality tell how
// the picture was encoded, a guide to what encoding it again takes: the file's length, and
// the quality (1..100) of the luminance table it was quantised with, as jpeg_set_quality()
// would have scaled the standard table (0 without a table; a camera's own tables give the
// quality of the standard table that quantises about as coarsely).
struct JpegDecodeCost
{
    size_t reserved = 0;
    size_t fileBytes = 0;
    int width = 0, height = 0;
    int fullWidth = 0, fullHeight = 0;
    bool turned = false;
    size_t fileSize = 0;
    int quality = 0;

    // What the decode holds at its most: its reservation, then the picture it gives beside
    // the file's bytes (twice while it is turned upright).
    size_t peak() const;
};
bool jpegDecodeCost(const char *path, int fitW, int fitH, JpegDecodeCost &cost);
// As above, with the box chosen from the whole image's upright size (boxFor sets fitW x
// fitH; left at 0 x 0, the decode is whole): one read of the header for a caller whose box
// depends on the image.
bool jpegDecodeCost(const char *path, const std::function<void(int fullW, int fullH, int &fitW, int &fitH)> &boxFor,
                    JpegDecodeCost &cost);

// Encodes with quality 1..100 (values outside are clamped; 0 counts as 1), 4:2:0 chroma,
// optionally progressive.
bool writeJpeg(const RgbImage &img, QByteArray &out, int &error, int quality, bool progressive);

// The scale denominator (1, 2, 4 or 8) readJpeg() uses for an image of width x height
// fitted into fitW x fitH: the largest whose scaled size stays at least twice the fitted
// size on both sides.
int jpegScaleDenominator(int width, int height, int fitW, int fitH);

// For pictures shown at about their fitted size (the full-screen view): decodes at the
// smallest of the decoder's scales M/8 (1 <= M <= 8) whose output still covers the image
// fitted into fitW x fitH, so the caller only averages it down a little. The decoder's
// scaled transform filters as it shrinks, so nothing aliases.
RgbImage readJpegCovering(ByteSpan file, int &error, int fitW, int fitH);
// The M of readJpegCovering() for an image of width x height (8: the full size).
int jpegCoverScale(int width, int height, int fitW, int fitH);

} // namespace gb
