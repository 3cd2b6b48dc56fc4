// Catalog benchmarks.
//
//   catalog_bench PHOTO_FOLDER [COUNT]
//
// 1. Adding: COUNT photos (the folder's JPEGs repeated under distinct names by hard links in
//    a disk-backed work folder) are added to a new catalog with one decoding thread and with
//    one per core, beside the bare pipeline of the same work on one core (reduced-scale
//    decode, fit into 80x80, quality-100 JPEG in memory). Goals: one thread within 1.2x of
//    the bare pipeline; all cores at least 5x faster than one (on 8 cores).
// 2. Browsing: a catalog of 100,000 records with small stored thumbnails is opened, its
//    volume tree built and a folder's first page of thumbnails decoded (goal: under 1 s,
//    under 300 MB); a search by name pattern and keyword over every record is timed beside
//    SQLite with the same rows in one table (LIKE and instr, no index; goal: at most 1.0x).

#include "barejpeg.h"
#include "benchutil.h"
#include "wholeset.h"

#include "catalog/addimages.h"
#include "catalog/archivebrowse.h"
#include "catalog/archivesearch.h"
#include "catalog/catalogpaths.h"
#include "catalog/openarchive.h"
#include "common/drives.h"
#include "image/thumbnail.h"
#include "platform/imagelib/memory/parallel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <sqlite3.h>

#include <cstdio>

using namespace gb;

namespace {

struct SilentHost : AddImagesHost
{
    QString askLabel(const QString &) override { return QStringLiteral("BENCH"); }
};

// Builds the COUNT-file work set, times the bare pipeline per image, then times adding to two new
// catalogs; it returns milliseconds per image with one thread, or -1 when the folder has no JPEGs
// or a bare step fails, which main turns into exit code 1.
double benchAdding(const QString &photos, int count, const QString &work)
{
    // Only top-level files matching the two patterns are taken, sorted by name, so the cycle over
    // sources below is the same on every run.
    const QStringList sources = QDir(photos).entryList({"*.jpg", "*.JPG"}, QDir::Files, QDir::Name);
    if (sources.isEmpty()) {
        std::fprintf(stderr, "no photos in %s\n", qPrintable(photos));
        return -1;
    }
    const QString dir = work + QStringLiteral("/photos/");
    QDir().mkpath(dir);
    QStringList files;
    for (int i = 0; i < count; ++i) {
        // Names are zero-padded to four digits, so i = 7 gives p0007.jpg; from 10000 on they grow
        // wider but stay distinct.
        const QString target = dir + QStringLiteral("p%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        // An existing target is kept; otherwise a link to the source is tried, and a copy is made
        // where linking fails. Sources are cycled by i modulo their count: with 3 photos, i = 4
        // takes sources[1].
        if (!QFile::exists(target) && !QFile::link(photos + "/" + sources[i % sources.size()], target))
            QFile::copy(photos + "/" + sources[i % sources.size()], target);
        files << target;
    }
    // Gives the work folder's drive the same label that SilentHost hands back when asked.
    setVolumeLabel(driveOfPath(dir), QStringLiteral("BENCH"));

    // The bare pipeline on one core.
    setImageOpThreads(1);
    QElapsedTimer t;
    t.start();
    for (const QString &f : files) {
        QByteArray bytes, out;
        gbbench::Pixels decoded;
        std::pair<int, int> fit;
        // The assignment inside the condition keeps the encoded bytes, so an empty encode counts
        // as a failure just like a failed read or decode; any failure ends the whole benchmark
        // with -1.
        if (!gbbench::readBytes(f, bytes) || !gbbench::decodeReduced(bytes, 80, gbbench::Upsampling::Fancy, decoded, &fit)
            || (out = gbbench::encodeJpeg(gbbench::reduce(decoded, fit), 100)).isEmpty())
            return -1;
    }
    // Nanoseconds become milliseconds per image: 2.5e9 ns over 500 files gives 5.00 ms.
    const double bare = t.nsecsElapsed() / 1e6 / count;

    // Each call creates a fresh archive under its own stem, so the all-cores run does not add to
    // the one-thread catalog. Only addGroupOfImages is timed, and a shortfall in added records is
    // reported while the time is still returned.
    auto run = [&](int threads, const QString &name) {
        const QString stem = work + "/" + name;
        auto server = createNewArchive(nullptr, stem);
        SilentHost host;
        QElapsedTimer timer;
        timer.start();
        const AddImagesResult r = addGroupOfImages(nullptr, *server, files, false, host, threads);
        const double ms = timer.nsecsElapsed() / 1e6 / count;
        if (r.added != count)
            std::fprintf(stderr, "%s: %d added, %lld errors\n", qPrintable(name), r.added, qlonglong(r.errors.size()));
        return ms;
    };
    const double one = run(1, QStringLiteral("one"));
    // One thread in all would keep the run on this thread too.
    setImageOpThreads(0);
    const int cores = gbbench::cores();
    const double all = run(cores, QStringLiteral("all"));
    std::printf("adding %d photos, ms per image:\n", count);
    std::printf("  bare pipeline, 1 core   %8.2f\n", bare);
    std::printf("  catalog, 1 thread       %8.2f   (%.2fx of bare; goal <= 1.2x)\n", one, one / bare);
    std::printf("  catalog, %d threads      %8.2f   (%.2fx faster than 1 thread; goal >= 5x on 8 cores)\n", cores,
                all, one / all);
    // Only the one-thread figure is returned, and main checks only whether it is negative.
    return one;
}

// Because 7 and 8 share no factor, (i * 7) % 8 visits all eight words; i and i + 3 land 5 apart
// modulo 8, so the two keywords of a record are never the same word.
QString keywordFor(int i)
{
    static const char *const words[] = {"sunset", "beach", "family", "mountain", "city", "snow", "forest", "party"};
    return QString::fromUtf8(words[(i * 7) % 8]);
}

void benchBrowsing(const QString &work)
{
    const int total = 100000;
    const QString stem = work + "/browse";
    QByteArray thumb;
    {
        // One flat grey 16x12 thumbnail is encoded once and stored in every record of both stores.
        gbbench::Pixels small;
        small.width = 16;
        small.height = 12;
        small.rgb.assign(16 * 12 * 3, 120);
        thumb = gbbench::encodeJpeg(small, 100);
    }
    std::printf("building a catalog of %d records ...\n", total);
    {
        auto server = createNewArchive(nullptr, stem);
        sqlite3 *db = nullptr;
        // The old database is removed so rows are not added to a table left by an earlier run.
        QFile::remove(work + "/browse.sqlite");
        sqlite3_open(qPrintable(work + "/browse.sqlite"), &db);
        sqlite3_exec(db, "CREATE TABLE catalog (vlabel TEXT, media TEXT, fullpath TEXT, basename TEXT, ext TEXT, "
                         "moddate TEXT, size INTEGER, keys TEXT, comments TEXT, rgb BLOB)", nullptr, nullptr, nullptr);
        sqlite3_stmt *insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO catalog VALUES (?,?,?,?,?,?,?,?,?,?)", -1, &insert, nullptr);
        // All 100,000 inserts run inside a single transaction, ended by the COMMIT after the loop.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (int i = 0; i < total; ++i) {
            const QString media = i % 5 == 0 ? QStringLiteral("4") : QStringLiteral("1");
            // Ten consecutive records share a folder; for example i = 12345 gives VOL05,
            // /photos/0234/ and img012345.jpg.
            const QString label = QStringLiteral("VOL%1").arg(i % 10, 2, 10, QLatin1Char('0'));
            const QString folder = QStringLiteral("/photos/%1/").arg((i / 10) % 1000, 4, 10, QLatin1Char('0'));
            const QString file = QStringLiteral("img%1.jpg").arg(i, 6, 10, QLatin1Char('0'));
            const QStringList keys = {keywordFor(i), keywordFor(i + 3)};
            // The lock is taken at each multiple of 1000 and released after the 999th record that
            // follows; since the total is a multiple of 1000, every lock is released.
            if (i % 1000 == 0)
                server->lock();
            server->append();
            server->fieldPut("VLABEL", label);
            server->fieldPut("MEDIA", media);
            server->fieldPut("PATH", folder);
            server->fieldPut("FILENAME", file);
            server->fieldPut("FULLPATH", folder + file);
            server->fieldPut("MODDATE", Value::date(QDate(2020, 1, 1).addDays(i % 1500)));
            server->fieldPut("SIZE", 100000 + i);
            server->fieldPut("WIDTH", 4000);
            server->fieldPut("HEIGHT", 3000);
            server->fieldPut("KEYS", Value(ValueArray{Value(keys[0]), Value(keys[1])}));
            server->fieldPut("COMMENTS", QString());
            server->fieldPut("RGB", Value::bytes(thumb));
            server->commit();
            if (i % 1000 == 999)
                server->unlock();
            // The SQL row holds the name without extension as basename and a fixed date text;
            // cols[6] is never bound, because column 7 takes the size as an integer.
            const QByteArray cols[] = {label.toUtf8(), media.toUtf8(), (folder + file).toUtf8(),
                                       file.left(file.lastIndexOf('.')).toUtf8(), QByteArray("jpg"),
                                       QByteArray("2020-01-01"), QByteArray(), keys.join('\n').toUtf8()};
            for (int c = 0; c < 6; ++c)
                sqlite3_bind_text(insert, c + 1, cols[c].constData(), int(cols[c].size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 7, 100000 + i);
            sqlite3_bind_text(insert, 8, cols[7].constData(), int(cols[7].size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 9, "", 0, SQLITE_STATIC);
            sqlite3_bind_blob(insert, 10, thumb.constData(), int(thumb.size()), SQLITE_STATIC);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_finalize(insert);
        sqlite3_close(db);
    }

    // Open, build the tree, show the first page of a folder.
    QElapsedTimer t;
    t.start();
    // The timing covers opening, building the tree, listing one folder and decoding at most its
    // first 40 thumbnails.
    auto server = openArchive(nullptr, stem);
    const VolumeTable table = buildVolumeTable(*server);
    // The first entry of the table's first group supplies the volume label and folder to list.
    const VolumeEntry &volume = table[0].front();
    const auto images = listFolderImages(*server, "1", volume.label, volume.folders.front());
    int decoded = 0;
    for (size_t i = 0; i < images.size() && i < 40; ++i) {
        int w = 0, h = 0;
        QString error;
        // Only decodes that give a non-null result are counted.
        decoded += !createFittedRgbFromString(images[i].thumbnail, 80, 80, w, h, error).isNull();
    }
    const double browseMs = t.nsecsElapsed() / 1e6;
    std::printf("browsing %d records: open + tree + first page (%d of %zu thumbnails) %.0f ms (goal < 1000 ms), "
                "peak memory %.0f MB (goal < 300 MB)\n",
                total, decoded, images.size(), browseMs, gbbench::peakMegabytes());

    // Search by name pattern and keyword.
    SearchCriteria c;
    // These criteria mirror the SQL query below: media 1 to 4, the same ten extensions, "12"
    // within the name and the keyword sunset.
    c.mediaTypes = {"1", "2", "3", "4"};
    c.imageTypes = {"BMP", "EMF", "GIF", "JPG", "PCX", "PNG", "TGA", "TIF", "WMF", "PSD"};
    c.includeInFile = QStringLiteral("12");
    c.keywords = {QStringLiteral("sunset")};
    int found = 0;
    bool ok = true;
    const double ours = gbbench::seconds(
        [&](int) {
            // The count is reset inside each timed pass, so the printed figure is one pass's
            // matches, not a sum over the three.
            found = 0;
            searchArchive(*server, c, {}, [&](const SearchRecord &) { ++found; });
            return true;
        },
        3, &ok);
    sqlite3 *db = nullptr;
    sqlite3_open(qPrintable(work + "/browse.sqlite"), &db);
    int sqlFound = 0;
    // upper() on the columns makes the match case-insensitive; '%12%' matches a basename such as
    // img000120 or img012345.
    const char *query = "SELECT media, vlabel, fullpath FROM catalog WHERE media IN ('1','2','3','4') "
                        "AND upper(basename) LIKE '%12%' AND upper(ext) IN ('BMP','EMF','GIF','JPG','PCX','PNG','TGA',"
                        "'TIF','WMF','PSD') AND instr(upper(keys), 'SUNSET') > 0";
    const double sql = gbbench::seconds(
        [&](int) {
            sqlFound = 0;
            sqlite3_stmt *s = nullptr;
            // The statement is prepared inside each pass, so preparation is timed along with the
            // scan, as our search's whole call is.
            sqlite3_prepare_v2(db, query, -1, &s, nullptr);
            while (sqlite3_step(s) == SQLITE_ROW)
                ++sqlFound;
            sqlite3_finalize(s);
            return true;
        },
        3, &ok);
    sqlite3_close(db);
    std::printf("search by name pattern and keyword over %d records: ours %.0f ms (%d found), sqlite3 %.0f ms "
                "(%d found): %.2fx (goal <= 1.0x)\n",
                total, ours * 1000, found, sql * 1000, sqlFound, ours / sql);
    std::printf("peak memory %.0f MB\n", gbbench::peakMegabytes());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: catalog_bench PHOTO_FOLDER [COUNT] [WORK_FOLDER]\n");
        return 2;
    }
    // Without COUNT, 500 files are added; a COUNT of 0, or text that atoi reads as 0, skips the
    // adding benchmark.
    const int count = argc > 2 ? std::atoi(argv[2]) : 500;
    const QString work = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QDir::currentPath() + "/catalog_bench_work";
    // The work folder is wiped first, so both catalogs and the SQLite file start empty and every
    // photo link is made anew.
    QDir(work).removeRecursively();
    QDir().mkpath(work);
    // GLIMMERBOX_HOME is set to the work folder before either benchmark runs.
    qputenv("GLIMMERBOX_HOME", work.toUtf8());
    if (count > 0 && benchAdding(QString::fromLocal8Bit(argv[1]), count, work) < 0)
        return 1;
    benchBrowsing(work);
    return 0;
}
