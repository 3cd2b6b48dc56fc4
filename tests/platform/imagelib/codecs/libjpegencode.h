#pragma once

#include "platform/imagelib/rgbimage.h"

#include <QByteArray>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>

#include <jpeglib.h>

namespace gbtest {

// Encodes with libjpeg directly, for files writeJpeg() does not make: rowAt(y) gives row y,
// `components` samples a pixel in `space`; setup changes the compressor after its defaults
// (quality, sampling, scan script, restarts).
inline QByteArray libjpegEncode(int w, int h, int components, J_COLOR_SPACE space,
                                const std::function<const uint8_t *(int)> &rowAt,
                                const std::function<void(jpeg_compress_struct &)> &setup)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char *buf = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buf, &size);
    cinfo.image_width = JDIMENSION(w);
    cinfo.image_height = JDIMENSION(h);
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    jpeg_set_defaults(&cinfo);
    setup(cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<uint8_t *>(rowAt(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    QByteArray out(reinterpret_cast<const char *>(buf), qsizetype(size));
    free(buf);
    return out;
}

// One scan of a script for cinfo.scan_info: the components (indices into the frame), the band
// Ss..Se and the successive approximation Ah, Al.
inline jpeg_scan_info scan(std::initializer_list<int> comps, int ss, int se, int ah, int al)
{
    jpeg_scan_info s{};
    s.comps_in_scan = int(comps.size());
    int i = 0;
    for (int c : comps)
        s.component_index[i++] = c;
    s.Ss = ss;
    s.Se = se;
    s.Ah = ah;
    s.Al = al;
    return s;
}

namespace detail {

struct LibjpegTrap
{
    jpeg_error_mgr mgr; // first: libjpeg's pointer to it is one to the whole
    jmp_buf jump;
    int warnings = 0;
};

// The steps of libjpegDecode() with the jump set: what they change lives in the caller's
// frame, and no object with a destructor stays alive across a libjpeg call.
[[gnu::noinline]] inline bool libjpegDecodeSteps(jpeg_decompress_struct &cinfo, LibjpegTrap &trap,
                                                 const QByteArray &file, gb::RgbImage &img)
{
    if (setjmp(trap.jump))
        return false;
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char *>(file.constData()), (unsigned long)file.size());
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    img = gb::RgbImage::create(cinfo.output_width, cinfo.output_height);
    while (!img.isNull() && cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = img.row(int(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    return !img.isNull();
}

} // namespace detail

// libjpeg's own decode of a YCbCr or greyscale file, whole, with its defaults (as djpeg
// makes it), through none of our code: the reference our decoders are held to. warnings
// receives how many warnings libjpeg gave on the way (a cut file draws one). A null image
// when libjpeg fails.
inline gb::RgbImage libjpegDecode(const QByteArray &file, int *warnings = nullptr)
{
    detail::LibjpegTrap trap;
    jpeg_decompress_struct cinfo;
    cinfo.err = jpeg_std_error(&trap.mgr);
    trap.mgr.error_exit = [](j_common_ptr c) { longjmp(reinterpret_cast<detail::LibjpegTrap *>(c->err)->jump, 1); };
    trap.mgr.emit_message = [](j_common_ptr c, int level) {
        if (level < 0)
            ++reinterpret_cast<detail::LibjpegTrap *>(c->err)->warnings;
    };
    jpeg_create_decompress(&cinfo);
    gb::RgbImage img;
    if (!detail::libjpegDecodeSteps(cinfo, trap, file, img))
        img = gb::RgbImage();
    jpeg_destroy_decompress(&cinfo);
    if (warnings)
        *warnings = trap.warnings;
    return img;
}

} // namespace gbtest
