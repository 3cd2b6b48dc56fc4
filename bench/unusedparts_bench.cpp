// Photos whose files hold far more than their readers use, as a partly written or hostile file
// may: made for the batch benchmark of them (unusedparts_bench.sh), which reads them between
// two photos, this build against the one before.
//
//   unusedparts_bench PNG JPEG OUT
//
// writes OUT/chunks.png, PNG with 2000 private chunks of 8 MB after its header, each a hole
// but its first 4 KB (16 GB in all), and OUT/segments.jpg, JPEG with 4000 APP1 segments (XMP)
// of 64 KB after its start, each a hole but its first 4 KB (256 MB). A file system that keeps
// no holes fails the benchmark.

#include "support/pngchunks.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: unusedparts_bench PNG JPEG OUT\n");
        return 2;
    }
    QFile png(args[0]), jpeg(args[1]);
    if (!png.open(QIODevice::ReadOnly) || !jpeg.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "unusedparts_bench: cannot read the photos\n");
        return 1;
    }
    const QByteArray pngBytes = png.readAll(), jpegBytes = jpeg.readAll();
    const gbtest::BlocksFile chunks =
        gbtest::pngWithChunks(pngBytes, "prVt", QByteArray(4096, 'd'), uint32_t(8) << 20, 2000);
    const QByteArray xmp = QByteArray("\xFF\xE1\xFF\xFE" "http://ns.adobe.com/xap/1.0/", 33).leftJustified(4096, 'd');
    const gbtest::BlocksFile segments{jpegBytes.left(2), xmp, 65536, {}, 4000, jpegBytes.mid(2)};
    if (!chunks.writeWithHoles(args[2] + "/chunks.png") || !segments.writeWithHoles(args[2] + "/segments.jpg")) {
        std::fprintf(stderr, "unusedparts_bench: the files with holes could not be written\n");
        return 1;
    }
    return 0;
}
