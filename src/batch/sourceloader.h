#pragma once

#include "batch/batchcommand.h"
#include "platform/imagelib/rgbimage.h"

#include <QString>

#include <initializer_list>

namespace gb {

// Loads a source image for a script, doing the script's first command while loading when
// that command is a Resize that brings a JPEG below half its size on both sides: the file
// is then decoded at the decoder's reduced scale (never below twice the Resize's size) and
// resampled by the Resize itself, to the size the Resize computes from the whole image.
// resizeDone tells the caller to skip the script's first command. Anything else loads the
// whole image. A failure gives a null image and the loader's text in errorText.
RgbImage loadScriptSource(const QString &path, const BatchCommand *firstCommand, bool &resizeDone,
                          QString &errorText);

// One decode of a source that several scripts start from (the gallery's thumbnail and
// full-size images): decoded at the largest scale any of their first commands needs, with
// the size of the whole image beside it.
struct SharedSource
{
    RgbImage image;
    int fullWidth = 0;
    int fullHeight = 0;
    bool reduced = false; // decoded below the whole image's size
};

// Decodes path once for scripts whose first commands are given (nullptr for a script
// without commands). A JPEG is decoded at a reduced scale only when every one of them is a
// Resize that brings it below half its size. A failure gives a null image and the loader's
// text in errorText.
SharedSource loadSharedSource(const QString &path, std::initializer_list<const BatchCommand *> firstCommands,
                              QString &errorText);

// What loadSharedSource(path, firstCommands) holds at its most, from the file's header
// alone: a JPEG's decode (its room in the decode budget, jpegDecodeCost(), then the picture
// it gives), or the read of another format with the file's bytes beside it
// (imageReadCost()); with the size of that picture and of the whole image. jpegBytes and
// jpegQuality guide what encoding the picture again takes: about what the whole picture takes
// as a JPEG, and at which quality; for a JPEG its own file and the quality of its tables
// (JpegDecodeCost), for a PNG or a TIFF in LZW or Deflate a third of its file at quality 90
// (a photo's PNG takes three to seven times what its JPEG of quality 90 takes, LZW more), 0
// for other files. lossless marks the latter: such a file guides a lossless output, but
// text, line art or a screenshot packs far tighter in it than in a JPEG, whose bytes are
// then counted from the pixels. All 0 when the header cannot be read.
struct SourceCost
{
    size_t peak = 0;
    int width = 0, height = 0;
    int fullWidth = 0, fullHeight = 0;
    size_t jpegBytes = 0;
    int jpegQuality = 0;
    bool lossless = false;
};
SourceCost sourceCost(const QString &path, std::initializer_list<const BatchCommand *> firstCommands);

// The input of one script from a shared decode. When the first command is a Resize that
// the image is at least twice as large as on both sides, and the decode was reduced or
// alwaysResample is set, the Resize is done here (from the size it computes for the whole
// image) and resizeDone is set; otherwise the image is given as it is (moved out of source
// when it is an rvalue).
RgbImage scriptInput(const SharedSource &source, const BatchCommand *firstCommand, bool alwaysResample,
                     bool &resizeDone);
RgbImage scriptInput(SharedSource &&source, const BatchCommand *firstCommand, bool alwaysResample,
                     bool &resizeDone);
// Whether scriptInput() with alwaysResample, from a decode of width x height of an image of
// fullWidth x fullHeight, does the first command's Resize from the decode itself: the script
// then starts from a new, smaller picture, and a shared decode is read in place, not copied.
bool resizesSharedDecode(const BatchCommand *firstCommand, int width, int height, int fullWidth, int fullHeight);

} // namespace gb
