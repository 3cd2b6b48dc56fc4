// libtiff's and libpng's own whole-image readers over the corpus of tiffcorpus.sh, as
// corpusread reads it (readPairs()): TIFFReadRGBAImageOriented() as tiff2rgba calls it (going
// on past a strip or tile it cannot read) and libpng's simplified reader, both composed onto
// white. STATUS is ok when the library read the file without reporting an error, err when
// it read it reporting some, bad when it refused it.
//
//   corpuslibread < PAIRS

#include "corpuspairs.h"

#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <fstream>

namespace {

int errors = 0;

void countError(const char *, const char *, va_list)
{
    ++errors;
}

uint8_t onWhite(uint32_t sample, uint32_t alpha)
{
    return uint8_t(std::min<uint32_t>(255, sample + 255 - alpha));
}

CorpusPicture readTiff(const std::string &path)
{
    CorpusPicture p;
    errors = 0;
    TIFF *tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return p;
    uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    std::vector<uint32_t> raster;
    bool read = false;
    if (w > 0 && h > 0 && uint64_t(w) * h <= (uint64_t(1) << 28)) {
        raster.assign(size_t(w) * h, 0);
        read = TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0) != 0;
    }
    TIFFClose(tif);
    if (!read)
        return p;
    p.status = errors == 0 ? "ok" : "err";
    p.width = w;
    p.height = h;
    p.rgb.resize(raster.size() * 3);
    for (size_t i = 0; i < raster.size(); ++i) {
        const uint32_t v = raster[i], a = TIFFGetA(v);
        p.rgb[i * 3] = onWhite(TIFFGetR(v), a);
        p.rgb[i * 3 + 1] = onWhite(TIFFGetG(v), a);
        p.rgb[i * 3 + 2] = onWhite(TIFFGetB(v), a);
    }
    return p;
}

CorpusPicture readPng(const std::string &path)
{
    CorpusPicture p;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return p;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(size_t(PNG_IMAGE_SIZE(image)));
    const png_color white = {255, 255, 255};
    const bool read = png_image_finish_read(&image, &white, rgb.data(), 0, nullptr) != 0;
    if (read) {
        p.status = (image.warning_or_error & PNG_IMAGE_ERROR) == 0 ? "ok" : "err";
        p.width = image.width;
        p.height = image.height;
        p.rgb = std::move(rgb);
    }
    png_image_free(&image);
    return p;
}

CorpusPicture readAny(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    char sig[4] = {};
    in.read(sig, 4);
    return std::memcmp(sig, "\x89PNG", 4) == 0 ? readPng(path) : readTiff(path);
}

} // namespace

int main()
{
    TIFFSetErrorHandler(countError);
    TIFFSetWarningHandler(nullptr);
    return readPairs(readAny);
}
