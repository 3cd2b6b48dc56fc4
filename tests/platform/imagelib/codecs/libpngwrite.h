#pragma once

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

} // namespace gbtest
