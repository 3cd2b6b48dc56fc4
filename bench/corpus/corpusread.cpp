// The TIFF and PNG readers of one tree over a corpus of legal and damaged files, for
// tiffcorpus.sh, which builds this against each tree it compares (the image layer split as
// it is today, or in one library as it was before).
//
//   corpusread read < PAIRS          prints a line for each pair (see readPairs())
//   corpusread damage FILE DIR C F   writes into DIR C cuts of FILE (evenly spread) and F
//                                    copies with one bit flipped each (positions chosen from
//                                    the file's name), named after FILE
//   corpusread show FILE OUT.ppm     writes what the readers give for FILE, to be looked at
//   corpusread time < PATHS          reads each file named once, keeping nothing, and prints
//                                    how many it refused: a whole process to be timed

#if __has_include("platform/imagelib/codecs/imagelib.h")
#include "platform/imagelib/codecs/imagelib.h"
#else
#include "platform/imagelib/imagelib.h"
#endif

#include "corpuspairs.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <random>

namespace {

QByteArray readAll(const std::string &path)
{
    QFile f(QString::fromStdString(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

CorpusPicture decode(const std::string &path)
{
    const QByteArray bytes = readAll(path);
    const gb::ByteSpan span{reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size())};
    int error = 0;
    const gb::RgbImage img = gb::readImage(span, gb::guessFileType(span), error, 0, 0);
    CorpusPicture p;
    p.status = !img.isNull() ? "ok" : error == gb::ImgOutOfMemory ? "oom" : "bad";
    if (!img.isNull()) {
        p.width = uint32_t(img.width());
        p.height = uint32_t(img.height());
        p.rgb.assign(img.data(), img.data() + img.byteCount());
    }
    return p;
}

int damage(const std::string &path, const QString &dir, int cuts, int flips)
{
    const QByteArray bytes = readAll(path);
    if (bytes.size() < 16)
        return 1;
    const QFileInfo info(QString::fromStdString(path));
    const QString base = dir + "/" + info.completeBaseName(), suffix = "." + info.suffix();
    for (int k = 1; k <= cuts; ++k)
        if (!writeAll(base + QString(".cut%1").arg(k) + suffix, bytes.left(bytes.size() * k / (cuts + 1))))
            return 1;
    // The first 8 bytes stay: a file of another kind tells nothing of these readers.
    std::mt19937_64 random(std::hash<std::string>()(info.fileName().toStdString()));
    for (int k = 0; k < flips; ++k) {
        QByteArray flipped = bytes;
        const qsizetype at = 8 + qsizetype(random() % uint64_t(bytes.size() - 8));
        flipped[at] = char(flipped[at] ^ (1 << (random() % 8)));
        if (!writeAll(base + QString(".flip%1").arg(k) + suffix, flipped))
            return 1;
    }
    return 0;
}

int show(const std::string &path, const char *out)
{
    const CorpusPicture p = decode(path);
    std::FILE *f = std::fopen(out, "wb");
    if (!p.read() || !f)
        return 1;
    std::fprintf(f, "P6\n%u %u\n255\n", p.width, p.height);
    const bool written = std::fwrite(p.rgb.data(), 1, p.rgb.size(), f) == p.rgb.size();
    return std::fclose(f) == 0 && written ? 0 : 1;
}

int timeReads()
{
    int refused = 0;
    std::string path;
    while (std::getline(std::cin, path))
        refused += path.empty() || decode(path).read() ? 0 : 1;
    std::printf("%d refused\n", refused);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "time") == 0)
        return timeReads();
    if (argc >= 2 && std::strcmp(argv[1], "read") == 0)
        return readPairs(decode);
    if (argc >= 6 && std::strcmp(argv[1], "damage") == 0)
        return damage(argv[2], QString::fromLocal8Bit(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    if (argc >= 4 && std::strcmp(argv[1], "show") == 0)
        return show(argv[2], argv[3]);
    std::fprintf(stderr,
                 "usage: corpusread read < PAIRS | damage FILE DIR CUTS FLIPS | show FILE OUT.ppm | time < PATHS\n");
    return 2;
}
