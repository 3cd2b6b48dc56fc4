// Runs over many files on every core, as whole processes, against the bare libjpeg-turbo
// pipeline and the command-line peers run a file a process on every core.
//
//   cores_bench table FOLDER [ROUNDS]     the table (ROUNDS interleaved rounds, default 5)
//   cores_bench timeline KIND FOLDER      when each item of one run on every core was handed
//                                         out, started, finished and taken
//   cores_bench run KIND THREADS OUT FILE...   one run of ours (the table's rows)
//   cores_bench memory FOLDER [ROUNDS]   full-size runs (KIND full: no script, JPEG quality
//                                         90, replacing) at 8 and 2 threads over the photos
//                                         of FOLDER, the same with two 12000 x 9000 photos
//                                         (baseline and progressive), and six 0.7 MB files
//                                         whose header claims 16384 x 16384, the giants and
//                                         the claims made here: wall time and peak memory
//   cores_bench giant FILE [progressive]  writes the 12000 x 9000 photo of the memory runs
//   cores_bench versus FOLDER COUNT ROUNDS NAME=PROGRAM[:MB]...
//                                         builds of ours against each other: batch and gallery
//                                         on every core over COUNT names (hard links over the
//                                         photos of FOLDER in turn), each PROGRAM (a
//                                         cores_bench, of this build or another) run as a
//                                         whole process, ROUNDS interleaved rounds; MB sets
//                                         the decoders' memory budget of that row
//
// KIND is full (no script, JPEG quality 90, baseline), fullprog (the same, progressive),
// overlay (full, with Overlay Image of the file GB_BENCH_OVERLAY names at half opacity),
// batch (Resize best fit 640 x 640, JPEG quality 80), gallery (thumbnails 120 x 120
// and full-size images 800 x 800, quality 80, with the pages), sheets (contact sheets of
// 100 x 100 cells) or catalog (the photos added to a new catalog). THREADS 0 is one per
// core. The bare pipeline, vipsthumbnail (VIPS_CONCURRENCY=1) and gm run as one process per
// file, `cores` at once (`xargs -P cores -n 1`): balanced, never fixed slices of the set.
// Each round runs every row once, one after the other, so that a passing load touches
// them alike; the table gives the medians over the rounds of wall and processor seconds
// (every thread of every process, children included) and the cores kept busy (CPU / wall),
// and the largest resident size of one process of the row. Peers that are missing are
// skipped; bench/cores_bench.sh installs them.
//
// A run of ours with GB_BENCH_REPORT set writes to that file how long its decoders waited
// for the memory budget (the waits of every thread added up), how many cores its items kept
// busy on average and how many seconds its longest item took; versus adds the first two to
// its table where a build writes them (older builds do not). GB_DECODE_BUDGET_MB sets the
// budget of such a run.

#include "benchjobs.h"
#include "benchui.h"
#include "benchutil.h"
#include "processrun.h"
#include "wholeset.h"

#include "batch/batchaction.h"
#include "batch/batchcommand.h"
#include "batch/be.h"
#include "catalog/addimages.h"
#include "catalog/openarchive.h"
#include "common/drives.h"
#include "common/orderedwork.h"
#include "gallery/hgallery.h"
#include "platform/imagelib/memory/core/memoryadmission.h"
#include "platform/imagelib/memory/parallel.h"
#include "sheets/hcomposite.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <jpeglib.h>

#include <chrono>
#include <functional>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using gbbench::freshDir;
using gbbench::runProcess;
using gbbench::RunsUsage;
using gbbench::strings;
using gbbench::Usage;
using gbbench::usageOf;

// ---- One run of ours ----

struct LabelHost : gb::AddImagesHost
{
    QString askLabel(const QString &) override { return QStringLiteral("BENCH"); }
};

bool runOurs(const QString &kind, const QString &out, const QStringList &files)
{
    QDir().mkpath(out);
    if (kind == "batch") {
        gb::initializeActions();
        gb::Be job = gbbench::batchJob(out);
        return job.batchProcess(files, "Batch Processing", true).size() == files.size();
    }
    if (kind == "full" || kind == "fullprog") {
        gb::initializeActions();
        gb::Be job = gbbench::fullSizeJob(out);
        // fullprog: progressive output, as the batch editor saves unless told otherwise.
        job.setJpgProg(kind == "fullprog");
        job.batchProcess(files, "Batch Processing", true);
        return true; // the cut files fail, as they should
    }
    if (kind == "overlay") {
        gb::initializeActions();
        gb::Be job = gbbench::fullSizeJob(out);
        job.setCommands({gb::BatchCommand::make(
            gb::ActionOverlayImage, {qEnvironmentVariable("GB_BENCH_OVERLAY"), 1, 0, 0, 0, 0, false, 0, 0.5})});
        const int written = int(job.batchProcess(files, "Batch Processing", true).size());
        std::fprintf(stderr, "overlay: %d of %d written\n", written, int(files.size()));
        return true; // those too large even alone are refused, as they should
    }
    if (kind == "gallery") {
        gb::initializeActions();
        gb::HGallery g = gbbench::galleryJob(out);
        return g.generate(files, {}).completed();
    }
    if (kind == "sheets") {
        gb::HComposite job = gbbench::sheetsJob(out);
        return job.validate().isEmpty() && job.createSheet(nullptr, files);
    }
    if (kind == "catalog") {
        gb::setVolumeLabel(gb::driveOfPath(files.value(0)), QStringLiteral("BENCH"));
        auto server = gb::createNewArchive(nullptr, out + "/bench");
        LabelHost host;
        return server && gb::addGroupOfImages(nullptr, *server, files, false, host, gb::workerThreads()).added
                             == int(files.size());
    }
    std::fprintf(stderr, "unknown kind %s\n", qPrintable(kind));
    return false;
}

struct Row
{
    std::string name;
    // Empties its output folder and gives the command line of one run.
    std::function<std::vector<std::string>()> command;
    std::map<std::string, std::string> env;
    std::vector<Usage> runs;
};

// xargs over the list file, `cores` processes at once, one file each.
std::vector<std::string> perFile(const QString &list, int cores, const std::vector<std::string> &command)
{
    std::vector<std::string> argv = {"xargs", "-a", list.toStdString(), "-d", "\n", "-P", std::to_string(cores), "-n",
                                     "1"};
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
}

int table(const QString &self, const QStringList &files, const QString &folder, int rounds)
{
    const int cores = gbbench::cores();
    QTemporaryDir work;
    const QString list = work.filePath("files.txt");
    {
        QFile f(list);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        for (const QString &file : files)
            f.write(file.toLocal8Bit() + "\n");
    }
    const QString bare = QFileInfo(self).absolutePath() + "/bare_pipeline";
    const QString vips = QStandardPaths::findExecutable("vipsthumbnail");
    const QString gm = QStandardPaths::findExecutable("gm");
    const std::map<std::string, std::string> oneThread = {{"VIPS_CONCURRENCY", "1"}, {"OMP_NUM_THREADS", "1"}};

    std::vector<Row> rows;
    const auto ours = [&](const QString &kind, int threads) {
        const QString name = QStringLiteral("%1, ours %2").arg(kind, threads == 0 ? "all cores" : "1 thread");
        const QString out = work.filePath(kind + QString::number(threads));
        const QString home = work.filePath("home" + QString::number(threads));
        QDir().mkpath(home);
        rows.push_back({name.toStdString(), [=] {
                            freshDir(out);
                            return strings(QStringList{self, "run", kind, QString::number(threads), out} + files);
                        },
                        {{"GLIMMERBOX_HOME", home.toStdString()}, {"QT_QPA_PLATFORM", "offscreen"}}, {}});
    };
    const auto peer = [&](const std::string &name, const QString &program, const QString &outName,
                          const std::function<std::vector<std::string>(const std::string &out)> &command) {
        if (program.isEmpty())
            return;
        const QString out = work.filePath(outName);
        rows.push_back({name, [=] { return perFile(list, cores, command(freshDir(out).toStdString())); }, oneThread, {}});
    };

    for (const QString &kind : {QStringLiteral("batch"), QStringLiteral("gallery")}) {
        ours(kind, 0);
        ours(kind, 1);
        const bool gallery = kind == "gallery";
        const std::string k = kind.toStdString();
        peer(k + ", bare program a file a process", bare, kind + "-bare", [=](const std::string &out) {
            return gallery ? std::vector<std::string>{bare.toStdString(), "gallery", out}
                           : std::vector<std::string>{bare.toStdString(), "fit", "640", out};
        });
        // Two sizes from one photo: the thumbnail is made from the full-size image.
        peer(k + ", vipsthumbnail a file a process", vips, kind + "-vips", [=](const std::string &out) {
            if (!gallery)
                return std::vector<std::string>{vips.toStdString(), "-s", "640", "-o", out + "/%s.jpg[Q=80]"};
            return std::vector<std::string>{
                "sh", "-c",
                "b=$(basename \"$1\" .jpg); vipsthumbnail -s 800 -o \"$0/%s_full.jpg[Q=80]\" \"$1\" && "
                "vipsthumbnail -s 120 -o \"$0/${b}_thumb.jpg[Q=80]\" \"$0/${b}_full.jpg\"",
                out};
        });
        peer(k + ", gm a file a process", gm, kind + "-gm", [=](const std::string &out) {
            if (!gallery)
                return std::vector<std::string>{gm.toStdString(), "mogrify", "-output-directory", out, "-create-directories", "-size",
                                                "1280x1280", "-resize", "640x640", "-quality", "80"};
            return std::vector<std::string>{
                "sh", "-c",
                "b=$(basename \"$1\" .jpg); gm convert -size 1600x1600 \"$1\" -resize 800x800 -quality 80 "
                "\"$0/${b}_full.jpg\" && gm convert \"$0/${b}_full.jpg\" -resize 120x120 -quality 80 "
                "\"$0/${b}_thumb.jpg\"",
                out};
        });
    }
    for (const QString &kind : {QStringLiteral("sheets"), QStringLiteral("catalog")}) {
        ours(kind, 0);
        ours(kind, 1);
    }

    for (int r = 0; r < rounds; ++r)
        for (Row &row : rows) {
            const std::vector<std::string> argv = row.command();
            row.runs.push_back(runProcess(argv, row.env));
        }

    std::printf("cores_bench: %lld photos of %s, %d cores, median of %d interleaved rounds, whole processes\n",
                qlonglong(files.size()), qPrintable(folder), cores, rounds);
    std::printf("| run | wall s | CPU s | cores busy | peak MB of a process | ok |\n|---|---|---|---|---|---|\n");
    std::map<std::string, Usage> medians;
    for (const Row &row : rows) {
        std::vector<double> wall, cpu, peak;
        bool ok = true;
        for (const Usage &u : row.runs) {
            wall.push_back(u.wall);
            cpu.push_back(u.cpu);
            peak.push_back(u.peakMb);
            ok = ok && u.ok;
        }
        Usage m{gbbench::median(wall), gbbench::median(cpu), *std::max_element(peak.begin(), peak.end()), ok};
        medians[row.name] = m;
        std::printf("| %s | %.2f | %.2f | %.1f | %.0f | %s |\n", row.name.c_str(), m.wall, m.cpu, m.cpu / m.wall,
                    m.peakMb, ok ? "yes" : "FAILED");
    }
    const auto ratio = [&](const std::string &a, const std::string &b, const char *goal) {
        if (medians.count(a) && medians.count(b) && medians[b].wall > 0)
            std::printf("  %s / %s, wall: %.2f (goal %s)\n", a.c_str(), b.c_str(), medians[a].wall / medians[b].wall,
                        goal);
    };
    for (const std::string k : {"batch", "gallery"}) {
        ratio(k + ", ours all cores", k + ", bare program a file a process", "at most 0.6");
        ratio(k + ", ours all cores", k + ", vipsthumbnail a file a process", "at most 0.5");
        ratio(k + ", ours all cores", k + ", gm a file a process", "at most 0.5");
    }
    for (const std::string k : {"batch", "gallery", "sheets", "catalog"})
        ratio(k + ", ours all cores", k + ", ours 1 thread", "at most 1/5.5 = 0.18");
    bool ok = true;
    for (const auto &[name, m] : medians)
        ok = ok && m.ok;
    return ok ? 0 : 1;
}

// Builds of ours against each other over one set of names, as whole processes, the rows
// interleaved round by round; ratios are to the first build's row of the same kind.
int versus(const QStringList &photos, int count, int rounds, const QStringList &programs)
{
    QTemporaryDir work;
    const QString set = gbbench::linkedSet(work.path(), photos, count);
    if (set.isEmpty())
        return 1;
    QStringList files;
    for (const QString &n : QDir(set).entryList({"*.jpg"}, QDir::Files, QDir::Name))
        files << set + "/" + n;
    struct Build
    {
        QString name, program, budgetMb;
    };
    std::vector<Build> builds;
    for (const QString &arg : programs) {
        const int eq = arg.indexOf('=');
        const QString path = arg.mid(eq + 1);
        const int colon = path.lastIndexOf(':');
        builds.push_back({arg.left(std::max(0, eq)), colon > 0 ? path.left(colon) : path,
                          colon > 0 ? path.mid(colon + 1) : QString()});
    }
    struct VersusRow
    {
        QString kind;
        Build build;
        std::vector<Usage> runs;
        std::vector<double> waited, busy; // from the run's report, where it writes one
    };
    std::vector<VersusRow> rows;
    for (const QString &kind : {QStringLiteral("batch"), QStringLiteral("gallery")})
        for (const Build &b : builds)
            rows.push_back({kind, b, {}, {}, {}});
    const QString home = work.filePath("home");
    QDir().mkpath(home);
    const QString report = work.filePath("report.txt");
    for (int r = 0; r < rounds; ++r)
        for (VersusRow &row : rows) {
            const QString out = freshDir(work.filePath("out"));
            QFile::remove(report);
            std::map<std::string, std::string> env = {{"GLIMMERBOX_HOME", home.toStdString()},
                                                      {"QT_QPA_PLATFORM", "offscreen"},
                                                      {"GB_BENCH_REPORT", report.toStdString()}};
            if (!row.build.budgetMb.isEmpty())
                env["GB_DECODE_BUDGET_MB"] = row.build.budgetMb.toStdString();
            row.runs.push_back(
                runProcess(strings(QStringList{row.build.program, "run", row.kind, "0", out} + files), env));
            QFile f(report);
            if (f.open(QIODevice::ReadOnly)) {
                const QList<QByteArray> v = f.readAll().simplified().split(' ');
                row.waited.push_back(v.value(0).toDouble());
                row.busy.push_back(v.value(1).toDouble());
            }
        }

    std::printf("cores_bench versus: %d names over %lld photos, %d cores, median of %d interleaved rounds, whole "
                "processes\n",
                count, qlonglong(photos.size()), gbbench::cores(), rounds);
    std::printf("| run | build | wall s | wall / first | CPU s | peak MB (largest) | budget wait s | cores busy in "
                "items | ok |\n|---|---|---|---|---|---|---|---|---|\n");
    std::map<QString, double> firstWall;
    for (const VersusRow &row : rows) {
        const RunsUsage all = usageOf(row.runs);
        const std::vector<double> &wall = all.wall, &cpu = all.cpu;
        const double peak = all.peakMb;
        const bool ok = all.ok;
        const double w = gbbench::median(wall);
        if (!firstWall.count(row.kind))
            firstWall[row.kind] = w;
        const QString name = row.build.name + (row.build.budgetMb.isEmpty() ? "" : " (" + row.build.budgetMb + " MB)");
        const auto orDash = [](const std::vector<double> &v, const char *format) {
            return v.empty() ? std::string("-") : QString::asprintf(format, gbbench::median(v)).toStdString();
        };
        std::printf("| %s | %s | %.2f | %.3f | %.2f | %.0f | %s | %s | %s |\n", qPrintable(row.kind), qPrintable(name),
                    w, firstWall[row.kind] > 0 ? w / firstWall[row.kind] : 0, gbbench::median(cpu), peak,
                    orDash(row.waited, "%.2f").c_str(), orDash(row.busy, "%.1f").c_str(), ok ? "yes" : "FAILED");
    }
    bool ok = true;
    for (const VersusRow &row : rows)
        for (const Usage &u : row.runs)
            ok = ok && u.ok;
    return ok ? 0 : 1;
}

// Writes a w x h JPEG row by row (rowAt gives each row's RGB bytes), with libjpeg's default
// 4:2:0, so that no picture of that size is held.
bool writeJpegRows(const QString &path, int w, int h, int quality, bool progressive,
                   const std::function<const uint8_t *(int)> &rowAt, long stopAt = -1)
{
    FILE *f = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!f)
        return false;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = JDIMENSION(w);
    cinfo.image_height = JDIMENSION(h);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    for (int y = 0; y < h; ++y) {
        JSAMPROW row = const_cast<uint8_t *>(rowAt(y));
        jpeg_write_scanlines(&cinfo, &row, 1);
        // A file cut short: the rows written so far, no end.
        if (stopAt >= 0 && std::ftell(f) >= stopAt) {
            jpeg_destroy_compress(&cinfo);
            return std::fclose(f) == 0;
        }
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(f) == 0;
}

// A 12000 x 9000 photo-like picture (smooth gradients with fine texture), written row by
// row, baseline or progressive, quality 90.
bool writeGiant(const QString &path, bool progressive)
{
    const int w = 12000, h = 9000;
    std::vector<uint8_t> row(size_t(w) * 3);
    return writeJpegRows(path, w, h, 90, progressive, [&](int y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t noise = (uint32_t(x) * 2654435761u) ^ (uint32_t(y) * 40503u);
            row[size_t(x) * 3] = uint8_t(x * 255 / w + (noise & 7));
            row[size_t(x) * 3 + 1] = uint8_t(y * 255 / h + ((noise >> 3) & 7));
            row[size_t(x) * 3 + 2] = uint8_t((x + y) / 97 + ((noise >> 6) & 7));
        }
        return row.data();
    });
}

// A 16384 x 16384 baseline file of noisy grey, cut at 0.7 MB and ended there: its header
// claims a picture of 805 MB, and its data ends in the first rows. Each of the six differs in its noise.
bool writeClaim(const QString &path, int seed)
{
    const int side = 16384;
    const qint64 cut = 700 * 1024;
    std::vector<uint8_t> row(size_t(side) * 3);
    uint32_t state = 2463534242u + uint32_t(seed) * 977u;
    writeJpegRows(path, side, side, 75, false, [&](int) {
        for (int x = 0; x < side; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            row[size_t(x) * 3] = row[size_t(x) * 3 + 1] = row[size_t(x) * 3 + 2] = uint8_t(64 + (state & 0x7F));
        }
        return row.data();
    }, cut);
    // An end marker after the cut: the decoder gives the whole picture, grey past the cut,
    // unless the reader refuses such a file; either way the run must stay within its budget.
    QFile out(path);
    return out.size() >= cut && out.resize(cut) && out.open(QIODevice::Append) && out.write("\xFF\xD9", 2) == 2;
}

int memory(const QString &self, const QStringList &photos, int rounds)
{
    QTemporaryDir work;
    const QString giants = work.filePath("giants"), claims = work.filePath("claims");
    QDir().mkpath(giants);
    QDir().mkpath(claims);
    if (!writeGiant(giants + "/giant-baseline.jpg", false) || !writeGiant(giants + "/giant-progressive.jpg", true))
        return 1;
    QStringList claimFiles;
    for (int k = 0; k < 6; ++k) {
        const QString path = claims + QStringLiteral("/claim%1.jpg").arg(k);
        if (!writeClaim(path, k))
            return 1;
        claimFiles << path;
    }
    struct Set
    {
        QString name;
        QStringList files;
        double goalMb;
    };
    // Full-size items of a few megapixels and more are heavy: every thread holds one, and the
    // giants may be made together (README: what a run peaks at).
    const std::vector<Set> sets = {
        {QStringLiteral("the %1 real photos").arg(photos.size()), photos, 650},
        {QStringLiteral("the same plus two 12000 x 9000"), photos + QStringList{giants + "/giant-baseline.jpg",
                                                                                giants + "/giant-progressive.jpg"},
         1250},
        {QStringLiteral("six 0.7 MB files claiming 16384 x 16384"), claimFiles, 1300},
    };
    struct MemoryRow
    {
        const Set *set;
        int threads;
        std::vector<Usage> runs;
    };
    std::vector<MemoryRow> rows;
    for (const Set &set : sets)
        for (const int threads : {8, 2})
            rows.push_back({&set, threads, {}});
    const QString home = work.filePath("home");
    QDir().mkpath(home);
    for (int r = 0; r < rounds; ++r)
        for (MemoryRow &row : rows) {
            const QString out = freshDir(work.filePath("out"));
            row.runs.push_back(runProcess(
                strings(QStringList{self, "run", "full", QString::number(row.threads), out} + row.set->files),
                {{"GLIMMERBOX_HOME", home.toStdString()}, {"QT_QPA_PLATFORM", "offscreen"}}));
        }
    std::printf("cores_bench memory: full-size runs (JPEG quality 90, replacing), %d cores, median of %d rounds, "
                "whole processes; peak = the largest resident size of any round\n",
                gbbench::cores(), rounds);
    std::printf("| set | threads | wall s | CPU s | peak MB | goal MB | ok |\n|---|---|---|---|---|---|---|\n");
    bool ok = true;
    for (const MemoryRow &row : rows) {
        const RunsUsage all = usageOf(row.runs);
        const std::vector<double> &wall = all.wall, &cpu = all.cpu;
        const double peak = all.peakMb;
        const bool ran = all.ok;
        const bool under = peak < row.set->goalMb;
        ok = ok && ran && under;
        std::printf("| %s | %d | %.2f | %.2f | %.0f | under %.0f | %s |\n", qPrintable(row.set->name), row.threads,
                    gbbench::median(wall), gbbench::median(cpu), peak, row.set->goalMb,
                    !ran ? "FAILED" : under ? "yes" : "OVER");
    }
    return ok ? 0 : 1;
}

// One run on every core, in this process, with every item's timeline printed.
int timeline(const QString &kind, const QStringList &files)
{
    QTemporaryDir work;
    std::vector<std::vector<gb::OrderedWorkItem>> runs;
    gb::observeOrderedWork([&](const std::vector<gb::OrderedWorkItem> &items) { runs.push_back(items); });
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = runOurs(kind, work.filePath("out"), files);
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    gb::observeOrderedWork({});
    for (size_t r = 0; r < runs.size(); ++r) {
        const std::vector<gb::OrderedWorkItem> &items = runs[r];
        if (items.empty())
            continue;
        std::printf("run %zu of %s: %zu items (ms from the pool's start; weight = file MB; room = MB of the decode "
                    "budget taken before it started)\n",
                    r + 1, qPrintable(kind), items.size());
        std::printf("%5s %7s %6s %9s %9s %9s %9s %7s %8s %6s\n", "item", "weight", "room", "handed", "started", "finished",
                    "taken", "making", "waiting", "worker");
        double busy = 0, end = 0;
        int workers = 0;
        for (size_t i = 0; i < items.size(); ++i) {
            const gb::OrderedWorkItem &t = items[i];
            std::printf("%5zu %7.1f %6.1f %9.1f %9.1f %9.1f %9.1f %7.1f %8.1f %6d\n", i, t.weight / 1048576.0,
                        t.memory / 1048576.0, t.handedOut, t.started, t.finished, t.taken, t.finished - t.started,
                        t.taken - t.finished, t.worker);
            if (t.started >= 0 && t.finished >= 0)
                busy += t.finished - t.started;
            end = std::max(end, t.taken);
            workers = std::max(workers, t.worker);
        }
        if (end > 0 && workers > 0)
            std::printf("  %.0f ms to the last take; items kept %.2f of %d workers busy\n", end, busy / end, workers);
    }
    std::printf("whole run %.0f ms, the decoders waited %.2f s for the memory budget (all threads)%s\n", wall,
                gb::MemoryAdmission::instance().waitedSeconds(), ok ? "" : " (FAILED)");
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == "run" && argc > 5) {
        // Sheets and the catalog draw text and thumbnails: the windowing system is offscreen.
        QGuiApplication app(argc, argv);
        gbbench::QuietUi quiet;
        gb::setUi(&quiet);
        gbbench::setOurThreads(std::atoi(argv[3]));
        QStringList files;
        for (int i = 5; i < argc; ++i)
            files << QString::fromLocal8Bit(argv[i]);
        const QString report = qEnvironmentVariable("GB_BENCH_REPORT");
        if (qEnvironmentVariableIsSet("GB_DECODE_BUDGET_MB"))
            gb::MemoryAdmission::instance().setBudget(size_t(qEnvironmentVariableIntValue("GB_DECODE_BUDGET_MB")) << 20);
        double making = 0; // milliseconds of every item's making, all runs together
        double longest = 0; // milliseconds of the longest item's making
        if (!report.isEmpty())
            gb::observeOrderedWork([&](const std::vector<gb::OrderedWorkItem> &items) {
                for (const gb::OrderedWorkItem &t : items)
                    if (t.started >= 0 && t.finished >= 0) {
                        making += t.finished - t.started;
                        longest = std::max(longest, t.finished - t.started);
                    }
            });
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = runOurs(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[4]), files);
        const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        gb::observeOrderedWork({});
        if (!report.isEmpty()) {
            QFile f(report);
            if (f.open(QIODevice::WriteOnly))
                f.write(QByteArray::number(gb::MemoryAdmission::instance().waitedSeconds()) + " "
                        + QByteArray::number(wall > 0 ? making / wall : 0) + " " + QByteArray::number(longest / 1000)
                        + "\n");
        }
        // The full-size sets hold cut files, which fail as they should.
        return ok && (quiet.failures == 0 || QByteArray(argv[2]) == "full" || QByteArray(argv[2]) == "overlay") ? 0 : 1;
    }
    if (mode == "versus" && argc > 5) {
        QStringList files;
        int unused = 0;
        char *photoArgv[] = {argv[0], argv[2]};
        if (!gbbench::photoArgs(2, photoArgv, files, unused))
            return 2;
        QStringList programs;
        for (int i = 5; i < argc; ++i)
            programs << QString::fromLocal8Bit(argv[i]);
        QCoreApplication app(argc, argv);
        return versus(files, std::max(1, std::atoi(argv[3])), std::max(1, std::atoi(argv[4])), programs);
    }
    if (mode == "giant" && argc > 2)
        return writeGiant(QString::fromLocal8Bit(argv[2]), argc > 3 && QByteArray(argv[3]) == "progressive") ? 0 : 1;
    if (mode == "memory" && argc > 2) {
        QStringList files;
        int rounds = 1;
        char *photoArgv[] = {argv[0], argv[2], argc > 3 ? argv[3] : nullptr};
        if (!gbbench::photoArgs(argc > 3 ? 3 : 2, photoArgv, files, rounds))
            return 2;
        QCoreApplication app(argc, argv);
        return memory(QCoreApplication::applicationFilePath(), files, std::max(1, rounds));
    }
    if ((mode == "table" && argc > 2) || (mode == "timeline" && argc > 3)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        QTemporaryDir home;
        qputenv("GLIMMERBOX_HOME", home.path().toLocal8Bit());
        gbbench::QuietUi quiet;
        gb::setUi(&quiet);
        QStringList files;
        int rounds = 5;
        char *photoArgv[] = {argv[0], argv[mode == "table" ? 2 : 3], argc > 3 && mode == "table" ? argv[3] : nullptr};
        if (!gbbench::photoArgs(photoArgv[2] ? 3 : 2, photoArgv, files, rounds))
            return 2;
        if (mode == "table")
            return table(QCoreApplication::applicationFilePath(), files, QString::fromLocal8Bit(argv[2]), rounds);
        gbbench::setOurThreads(0);
        return timeline(QString::fromLocal8Bit(argv[2]), files);
    }
    std::fprintf(stderr,
                 "usage: %s table FOLDER [ROUNDS] | timeline KIND FOLDER | run KIND THREADS OUT FILE...\n"
                 "       | versus FOLDER COUNT ROUNDS NAME=PROGRAM[:MB]... | memory FOLDER [ROUNDS]\n"
                 "       | giant FILE [progressive]\n"
                 "KIND: batch, gallery, sheets, catalog, full, fullprog or overlay\n",
                 argv[0]);
    return 2;
}
