// Copy Image to Clipboard and another program's paste of it, as the window lives them:
//
//   clipboard_bench [--xclip] FILE
//
// An explorer on FILE's folder, its page filled, FILE selected; then, timed from the click,
// the explorer's Copy Image to Clipboard and, once the clipboard holds the copy, a paste of
// "image/png" as the platform serves it: the clipboard's own bytes, or, where it holds a
// picture, the picture encoded as PNG there and then, as Qt's X11 clipboard does on request.
// With --xclip (run under an X server, QT_QPA_PLATFORM=xcb) the paste is a real one:
// `xclip -selection clipboard -t image/png -o` run as another program, which this window
// serves while it runs.
//
// One row: the longest time the window waited between two ticks of a 5 ms timer, the most its
// thread worked at a stretch, from the click until the paste has its bytes; the wall time of
// the copy (click to clipboard set) and of the paste; the CPU time of every thread; the most
// the process held resident meanwhile and what it holds once the paste is over; the pasted
// bytes (none for a copy refused, after 90 s without one). Run once a process, so that each
// run's peak is its own; the page's thumbnail decode comes before and is not counted.

#include "benchutil.h"
#include "support/eventgap.h"

#include "explorer/fileexplorer.h"
#include "image/imagethumbswin.h"
#include "platform/imagelib/memory/largememory.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <malloc.h>

#include <cstdio>

namespace {

// What a paste from another program gets of the clipboard's "image/png" on the X11 platform:
// the data itself, or the picture encoded on request.
QByteArray platformPaste()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return {};
    QByteArray bytes = data->data(QStringLiteral("image/png"));
    if (bytes.isEmpty() && data->hasImage()) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        qvariant_cast<QImage>(data->imageData()).save(&buffer, "PNG");
    }
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    bool xclip = false;
    QString file;
    for (int a = 1; a < argc; ++a) {
        if (QByteArray(argv[a]) == "--xclip")
            xclip = true;
        else
            file = QString::fromLocal8Bit(argv[a]);
    }
    if (!xclip && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("GLIMMERBOX_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    const QFileInfo info(file);
    if (file.isEmpty() || !info.isFile()) {
        std::fprintf(stderr, "usage: clipboard_bench [--xclip] FILE\n");
        return 2;
    }

    gb::FileExplorer explorer(nullptr);
    explorer.setAttribute(Qt::WA_DeleteOnClose, false);
    explorer.resize(1024, 768);
    explorer.show();
    QCoreApplication::processEvents();
    const QString folder = info.absolutePath() + "/";
    explorer.setCurrentDir(folder);
    explorer.newPathSelected(folder);
    while (explorer.listingPending() || explorer.oThumbs()->filling())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
    explorer.oThumbs()->mouseClickOnCaption(info.fileName());

    malloc_trim(0);
    // The peak starts again from what the process holds now (and so tells it).
    gb::takeResidentPeak();
    const double before = gbbench::peakMegabytes();
    QElapsedTimer clock;
    double copyMs = 0, pasteMs = 0;
    qint64 pasted = 0;
    QProcess paste;
    QTemporaryDir out;
    const gbbench::WindowRun run = gbbench::timeWindowRun([&](const auto &finished) {
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, [&, finished] {
            copyMs = clock.nsecsElapsed() / 1e6;
            // The paste comes from the event loop, as another program's request does.
            QTimer::singleShot(0, [&, finished] {
                clock.restart();
                if (!xclip) {
                    pasted = platformPaste().size();
                    pasteMs = clock.nsecsElapsed() / 1e6;
                    finished();
                    return;
                }
                QObject::connect(&paste, &QProcess::finished, [&, finished] {
                    pasteMs = clock.nsecsElapsed() / 1e6;
                    pasted = QFileInfo(out.filePath("pasted.png")).size();
                    finished();
                });
                paste.setStandardOutputFile(out.filePath("pasted.png"));
                paste.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-t", "image/png", "-o"});
            });
        });
        // A copy refused (for memory, under a limit) changes nothing: the run ends after a
        // while without a paste.
        QTimer::singleShot(90000, [&, finished] {
            if (copyMs == 0)
                finished();
        });
        clock.start();
        explorer.copyImage2Clipboard();
    });
    const double peak = gbbench::peakMegabytes();
    gb::takeResidentPeak();
    const double held = gbbench::peakMegabytes();
    std::printf("%-32s gap %8.1f ms  busy %8.1f ms  copy %8.0f ms  paste %8.0f ms  cpu %8.0f ms  peak %6.0f MB  "
                "held %6.0f MB  (before %4.0f MB)  pasted %.1f MB\n",
                qPrintable(info.fileName()), run.gapMs, run.busyMs, copyMs, pasteMs, run.cpuMs, peak,
                held, before, double(pasted) / 1e6);
    return pasted > 0 ? 0 : 1;
}
