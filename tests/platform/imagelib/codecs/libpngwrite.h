#pragma once

#include "platform/imagelib/rgbimage.h"

#include <QByteArray>

#include <png.h>

#include <csetjmp>
#include <functional>

namespace gbtest {

// Writes a PNG with libpng's own writer into out: calls sets the header and writes the rows
// and the end. False, with out emptied, when libpng left by its error exit.
inline bool libpngWrite(QByteArray &out, const std::function<void(png_structp, png_infop)> &calls)
{
    out.clear();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // The jump is set in a frame of its own, which keeps nothing with a destructor.
    const bool written = [&]() -> bool {
        if (setjmp(png_jmpbuf(png)))
            return false;
        png_set_write_fn(
            png, &out,
            [](png_structp p, png_bytep data, size_t n) {
                static_cast<QByteArray *>(png_get_io_ptr(p))->append(reinterpret_cast<const char *>(data), qsizetype(n));
            },
            nullptr);
        calls(png, info);
        return true;
    }();
    png_destroy_write_struct(&png, &info);
    if (!written)
        out.clear();
    return written;
}

// The calls by which the program's PNG writer has libpng write picture (8-bit RGB with an sRGB
// chunk, not interlaced, libpng's default filters), at zlib's level (-1: its default), for a
// libpng set up to write somewhere: what its bytes are held against, and timed against.
inline void libpngRowsAsTheWriter(png_structp png, png_infop info, const gb::RgbImage &picture, int level = -1)
{
    if (level != -1)
        png_set_compression_level(png, level);
    png_set_IHDR(png, info, png_uint_32(picture.width()), png_uint_32(picture.height()), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    png_write_info(png, info);
    for (int y = 0; y < picture.height(); ++y)
        png_write_row(png, picture.row(y));
    png_write_end(png, info);
}

// The picture as an interlaced 8-bit RGB PNG at the compression level given, written by
// libpng itself; empty when libpng could not write it.
inline QByteArray libpngInterlaced(const gb::RgbImage &picture, int level = 6)
{
    QByteArray out;
    libpngWrite(out, [&](png_structp png, png_infop info) {
        png_set_compression_level(png, level);
        png_set_IHDR(png, info, png_uint_32(picture.width()), png_uint_32(picture.height()), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        const int passes = png_set_interlace_handling(png);
        for (int pass = 0; pass < passes; ++pass)
            for (int y = 0; y < picture.height(); ++y)
                png_write_row(png, picture.row(y));
        png_write_end(png, info);
    });
    return out;
}

} // namespace gbtest
