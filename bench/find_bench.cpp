// Times the find dialog over a large tree against find(1) with the same masks, and checks
// that the dialog stays responsive while it searches.
//
//   find_bench [PHOTO_FOLDER] [REPEATS]
//
// Makes 100,000 files in 2,000 folders (40 folders of 50 folders of 50 files each) in a
// temporary folder, empty files of ten extensions of which seven are searched for, plus
// the photos of PHOTO_FOLDER (*.jpg) when given. With the tree in the page cache:
//   (find)   find DIR -type f \( -iname '*.bmp' -o ... -iname '*.psd' \), the ten masks of the
//            dialog's ten image types, output discarded;
//   (dialog) the find dialog on the offscreen platform: Look In the tree, subfolders on,
//            every type ticked, Find pressed; the time runs until Find returns.
// While the dialog searches, a 5 ms timer notes the longest wait between two of its ticks
// and how often the "Searched:" counter changed. Best of REPEATS (default 3). Goals: dialog
// at most 1.5 times find, events served at least every 100 ms, the counters moving.
#include "benchutil.h"

#include "explorer/findimagewin.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString photos = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    QTemporaryDir tmp;
    const QString root = tmp.path() + "/tree/";
    const char *const extensions[] = {"jpg", "png", "txt", "gif", "JPG", "doc", "bmp", "tif", "dat", "psd"};
    int files = 0;
    for (int a = 0; a < 40; ++a)
        for (int b = 0; b < 50; ++b) {
            const QString folder = root + QString("album%1/event%2/").arg(a).arg(b);
            QDir().mkpath(folder);
            for (int f = 0; f < 50; ++f, ++files) {
                const QByteArray name = QFile::encodeName(folder + QString("img%1.%2").arg(f).arg(extensions[f % 10]));
                const int fd = ::open(name.constData(), O_CREAT | O_WRONLY, 0644);
                if (fd >= 0)
                    ::close(fd);
            }
        }
    if (!photos.isEmpty())
        for (const QString &p : QDir(photos).entryList({"*.jpg"}, QDir::Files))
            QFile::copy(QDir(photos).filePath(p), root + p);

    QStringList findArgs = {root, "-type", "f", "("};
    const char *const masks[] = {"bmp", "emf", "gif", "jpg", "pcx", "png", "tga", "tif", "wmf", "psd"};
    for (const char *m : masks) {
        if (findArgs.last() != "(")
            findArgs << "-o";
        findArgs << "-iname" << QString("*.%1").arg(m);
    }
    findArgs << ")";
    bool ok = true, runOk = true;
    gbbench::runProgram("find", findArgs); // into the page cache
    const double find = gbbench::seconds([&](int) { return gbbench::runProgram("find", findArgs); }, repeats, &runOk);
    ok = ok && runOk;

    qsizetype engineFound = 0;
    const double engine = gbbench::seconds(
        [&](int) {
            gb::FindCriteria c;
            c.lookInFolder = root;
            c.lookInSubfolders = true;
            c.imageTypes = {"BMP", "EMF", "GIF", "JPG", "PCX", "PNG", "TGA", "TIF", "WMF", "PSD"};
            QStringList paths;
            gb::ImageFinder finder;
            finder.found = [&](const QString &p) { paths << p; };
            finder.run(c);
            engineFound = paths.size();
            return engineFound > 0;
        },
        repeats, &runOk);
    ok = ok && runOk;
    qint64 longestGap = 0;
    int counterChanges = 0;
    qsizetype found = 0;
    const double dialog = gbbench::seconds(
        [&](int) {
            gb::FindImageWin w(nullptr);
            w.show();
            w.lookIn()->setText(root);
            w.searchSubfolders()->setChecked(true);
            // The dialog is on the screen before the user can press Find.
            QApplication::processEvents();
            QElapsedTimer sinceTick;
            QString lastCount;
            QTimer ticker;
            ticker.setInterval(5);
            QObject::connect(&ticker, &QTimer::timeout, [&] {
                if (sinceTick.isValid()) {
                    longestGap = std::max(longestGap, sinceTick.elapsed());
                    if (qEnvironmentVariableIsSet("GB_DEBUG_GAPS") && sinceTick.elapsed() > 60)
                        std::fprintf(stderr, "gap %lld at %s\n", (long long)sinceTick.elapsed(), qPrintable(w.searchedLabel()->text()));
                }
                sinceTick.restart();
                if (w.searchedLabel()->text() != lastCount) {
                    lastCount = w.searchedLabel()->text();
                    ++counterChanges;
                }
            });
            ticker.start();
            sinceTick.start();
            w.pbFind();
            // The search runs on a worker; the window takes its results as they come.
            while (w.searching())
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            ticker.stop();
            found = w.results().size();
            return found > 0;
        },
        repeats, &runOk);
    ok = ok && runOk;
    std::printf("find: %d files in 2,000 folders, %lld matches, best of %d\n", files, (long long)found, repeats);
    const gbbench::ResultTable table{24, 5};
    table.row("find(1), ten masks", find, 0, "");
    table.row("search alone, no window", engine, find, "find");
    table.row("find dialog", dialog, find, "find (goal <= 1.50)");
    std::printf("  longest wait between events: %lld ms (goal <= 100); the counter changed %d times\n",
                (long long)longestGap, counterChanges);
    return ok ? 0 : 1;
}
