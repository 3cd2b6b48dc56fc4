#pragma once

#include "platform/imagelib/codecs/codec.h"
#include "platform/imagelib/memory/itemcost.h"

#include <functional>

namespace gb {

class SourceFile;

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
// data closed early by an end marker, which libjpeg pads with no warning. The decode ends with
// the picture's last row: what follows it is not read. Bytes that hold no picture (a stretch
// without markers) are walked a megabyte at a time, hearing the call-off between them, and
// not at all past the start of a hole that ends a mapped file (JpegMemorySource).
RgbImage readJpeg(ByteSpan file, int &error, int fitW = 0, int fitH = 0);

// Width, height and bits (8 for greyscale, 24 for colour, 32 for CMYK) from the header.
bool readJpegDims(ByteSpan file, int &width, int &height, int &bits, int &error);

// The memory a decode of the file at path holds for its whole run besides its output: the
// coefficients of a progressive file (0 for a single-scan file, or for one that is not a
// JPEG or cannot be read). Reads the header only.
size_t jpegCoefficientMemory(const char *path);
// Describes the decode readJpeg() makes of file, from its header alone, for
// ItemCost to count: its parts (ItemCost::JpegDecode) as libjpeg sets them up at the scale
// chosen, the split's where it takes the file, the size of the picture it gives (upright) and
// whether turning it upright takes a second picture. boxFor chooses the box from the whole
// image's upright size (fullWidth x fullHeight; it sets fitW x fitH, and left at 0 x 0 the
// decode is whole), so that a caller whose box depends on the image reads the header once.
// quality is that of the luminance table the picture was quantised with, as
// jpeg_set_quality() would have scaled the standard table (0 without a table; a camera's own
// tables give the quality of the standard table that quantises about as coarsely). False,
// with source empty, when the file cannot be read or its header is refused.
bool describeJpegSource(const SourceFile &file,
                        const std::function<void(int fullW, int fullH, int &fitW, int &fitH)> &boxFor,
                        ItemCost::Source &source);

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
