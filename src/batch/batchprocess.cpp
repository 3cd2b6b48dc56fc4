// The batch run: Be::batchProcess() and Be::testProcess().

#include "batch/applyaction.h"
#include "batch/be.h"
#include "batch/filenaming.h"
#include "batch/sourceloader.h"
#include "common/batchprogress.h"
#include "common/eventpacer.h"
#include "common/messages.h"
#include "common/orderedwork.h"
#include "common/safefile.h"
#include "common/uiseam.h"
#include "image/imagefile.h"
#include "image/imageload.h"
#include "image/imagesave.h"
#include "image/thumbnail.h"
#include "platform/imagelib/codecs/readcost.h"
#include "platform/imagelib/memory/itemcost.h"
#include "platform/imagelib/memory/largememory.h"
#include "platform/imagelib/memory/workcancel.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>

#include <sys/resource.h>
#include <sys/vfs.h>

namespace gb {

QStringList Be::batchProcess(const QStringList &sourceFiles, const QString &caption, bool closeWhenDone)
{
    // The run works on its own copy: the window that started it may change the job while
    // events are served between files.
    const Be job = *this;
    return job.batchRun(sourceFiles, caption, closeWhenDone, workerThreads(),
                        [&job](int, const QString &source, const QString &name, Output &out) {
                            job.makeOutput(source, name, out);
                        });
}

int Be::runScript(RgbImage &image, size_t from, int &colorCount, QStringList *failedSteps) const
{
    for (size_t k = from; k < mCommands.size(); ++k) {
        ActionResult r = applyAction(image, colorCount, mCommands[k]);
        // The run that called the work off drops the image; a step without its memory
        // leaves one that is not what the script asked for, and no later step would help.
        if (r.cancelled)
            return ImgOk;
        if (r.error != ImgOk)
            return r.error;
        if (r.newBuffer)
            image = std::move(r.buffer);
        if (r.failed && failedSteps)
            failedSteps->append(mCommands[k].description());
    }
    return ImgOk;
}

void Be::makeOutput(const QString &source, const QString &name, Output &out) const
{
    bool firstDone = false;
    RgbImage image = loadScriptSource(source, firstCommand(), firstDone, out.loadError);
    encodeOutput(std::move(image), firstDone, source, name, out);
}

void Be::encodeOutput(RgbImage image, bool firstDone, const QString &source, const QString &name, Output &out) const
{
    if (image.isNull()) {
        if (out.loadError.isEmpty() && !workCancelled())
            out.loadError = getErrorMsg(ImgOutOfMemory);
        return;
    }
    // Every file starts from 256 colours: only a colour-depth command sets the count, from
    // its own settings, so each file ends with the value a run on one thread would carry.
    int colorCount = 256;
    const int scriptError = runScript(image, firstDone ? 1 : 0, colorCount, &out.failedSteps);
    // Work called off makes nothing: the run that called it off writes none of it.
    if (workCancelled())
        return;
    if (scriptError != ImgOk) {
        out.loadError = getErrorMsg(scriptError);
        return;
    }
    QString why;
    out.encoded = encodeRgb(image, name, outputFormat(source), std::clamp(jpgQuality(), 1, 100), jpgProg(),
                            colorCount, out.bytes, &why);
    // An encoder without its memory is told as such, not as a failed save.
    if (!out.encoded && why == getErrorMsg(ImgOutOfMemory))
        out.loadError = why;
}

namespace {

// Outputs written ahead and not yet in place: each keeps its file open, for the lock that
// keeps sweeps off it, so their number is bounded well within the process's open files.
std::atomic<int> gWrittenAhead{0};

int mostWrittenAhead()
{
    static const int most = [] {
        rlimit files{};
        const rlim_t open = ::getrlimit(RLIMIT_NOFILE, &files) == 0 ? files.rlim_cur : 1024;
        return int(std::min<rlim_t>(64, open / 16));
    }();
    return most;
}

// Whether the file lives in memory (tmpfs, ramfs): there its pages are charged to the memory
// group as shared memory, which the program counts as the group's, not as its own results.
bool inMemoryFileSystem(int fd)
{
    struct statfs fs{};
    constexpr long kTmpfs = 0x01021994, kRamfs = 0x858458f6;
    return ::fstatfs(fd, &fs) == 0 && (long(fs.f_type) == kTmpfs || long(fs.f_type) == kRamfs);
}

} // namespace

void Be::writeAhead(Output &out, const QString &name)
{
    // A finished output waits in memory until every output before it is written, and there it
    // is what the run lets go, to be made again, where it gives way to another process of the
    // program: the whole decode and script again, for a few hundred kilobytes. Written now
    // under a hidden name beside its own, it holds nothing, and its turn only gives it its
    // name. Where that cannot be (a folder that takes no file now, one in memory, the open
    // files spent), it waits in memory as before, and its turn writes it or says why not.
    if (!out.encoded || out.bytes.isEmpty() || !out.stagedPath.isEmpty() || out.writtenAhead)
        return;
    if (gWrittenAhead.fetch_add(1) >= mostWrittenAhead()) {
        --gWrittenAhead;
        return;
    }
    std::shared_ptr<PendingFile> file(new PendingFile(name), [](PendingFile *f) {
        delete f;
        --gWrittenAhead;
    });
    if (!file->isOpen() || inMemoryFileSystem(file->handle()) || !file->write(out.bytes))
        return;
    out.writtenAhead = std::move(file);
    out.bytes = QByteArray();
}

QStringList Be::batchRun(const QStringList &sourceFiles, const QString &caption, bool closeWhenDone, int threads,
                         const MakeOutput &make, const std::function<MemoryCost(int index)> &memory) const
{
    glAbortBatch = runAbortedAlready();
    // The run works on its own copies of the list and the names.
    const QStringList sources = sourceFiles;
    const int n = int(sources.size());

    const QString namingProblem = this->namingProblem();
    if (!namingProblem.isEmpty()) {
        infoMessage(mOwner, namingProblem + QStringLiteral(". Nothing was written."));
        glAbortBatch = true;
        return {};
    }
    // Naming the outputs, comparing them with the sources and sweeping the output folders
    // look at every file on disk: for thousands of files that takes a while, so it is done
    // on a worker while this thread serves events. It reads only the run's own copies.
    QStringList names;
    QString clash;
    runAside([&] {
        names.reserve(n);
        for (int i = 0; i < n; ++i)
            names << findNewName(sources[i], i + 1);
        clash = findOutputClash(sources, names);
        if (!clash.isEmpty())
            return;
        // What killed runs left in the output folders goes before this run adds its own.
        QStringList folders;
        for (const QString &name : names)
            if (!name.isEmpty())
                folders << QFileInfo(name).absolutePath();
        removeDeadLeftovers(folders, Leftover::Write);
    });
    if (!clash.isEmpty()) {
        infoMessage(mOwner, clash + QStringLiteral(". Nothing was written."));
        glAbortBatch = true;
        return {};
    }

    std::unique_ptr<BatchProgress> progress = ui().batchProgress(mOwner);
    progress->setCaption(caption);
    progress->setIdle(false);
    progress->setRange(1, n);
    progress->setPosition(0);
    progress->show();
    progress->showControls();

    const QSize previewBox = showThumbs() ? progress->previewBox() : QSize();
    const int mode = overwrite();

    // Loading, the script and encoding run on the workers; the questions, the writes, the
    // log and the counts stay on this thread, in list order.
    std::vector<Output> made(size_t(std::max(0, n)));
    OrderedWork pool(n, threads, [&](int i) {
        Output &out = made[size_t(i)];
        const QString &source = sources[i];
        if (!previewBox.isEmpty()) {
            int w = 0, h = 0;
            QString ignored;
            out.preview = createFittedRgbFromFile(source, previewBox.width(), previewBox.height(), w, h, ignored);
        }
        const QString &name = names[i];
        if (name.isEmpty())
            return;
        if (mode == OverwriteNever && QFileInfo::exists(name)) {
            out.skipped = true;
            return;
        }
        // A picture refused beside the program's other processes says in the log on what.
        takeMemoryRefusal();
        make(i, source, name, out);
        if (!out.loadError.isEmpty())
            out.loadError = failedWithMemoryFigures(out.loadError, takeMemoryRefusal());
        writeAhead(out, name);
    });
    pool.orderBy([&](int i) { return weightOfFile(sources[i]); });
    // An item's room holds all it makes at once: the preview, then the output from its
    // decode to its encoded bytes, which keep their room until they are written.
    pool.costsMemory([&](int i) {
        const MemoryCost output = memory ? memory(i) : outputMemory(sources[i]);
        if (previewBox.isEmpty())
            return output;
        const int w = previewBox.width(), h = previewBox.height();
        const ItemCost preview(describeImageSource(QFile::encodeName(sources[i]).constData(), w, h));
        return preview.costOf([&](const ItemCost &c) { return c.withPreview(output, w, h); });
    });
    // A photo that could not be made even alone within the process's memory limit is
    // refused before it starts rather than have the program killed: it counts as not
    // processed, and the run goes on.
    // Refused beside the program's other processes, the log says on what.
    pool.refuseWhenTooLarge([&](int i) {
        made[size_t(i)].loadError = failedWithMemoryFigures(getErrorMsg(ImgOutOfMemory), takeMemoryRefusal());
    });
    // A photo whose decode gave way to another process of the program (it would have waited on
    // one that waits on it, in one memory group) waits its turn and is made again rather than
    // refused; the outputs made ahead of the one written next are let go meanwhile, and made
    // again.
    pool.makeAgainWhenGivenWay([&](int i) { made[size_t(i)] = Output(); });
    pool.holdsBytes(
        [&](int i) {
            const Output &out = made[size_t(i)];
            return size_t(out.bytes.size()) + out.preview.byteCount();
        },
        [&](int i) { return made[size_t(i)].preview.byteCount(); });
    pool.abortWhen([] { return glAbortBatch; });

    int failed = 0;
    QStringList result;
    for (int i = 0; i < n; ++i) {
        QCoreApplication::processEvents();
        if (glAbortBatch) {
            progress->endDialog(1);
            return {};
        }
        const QString &source = sources[i];
        progress->noOfFiles(i + 1, n);
        progress->setPosition(progress->position() + 1);
        progress->setFile(source);
        progress->setCurrentAction(QStringLiteral("Retrieve file ..."));
        // An Abort seen while this file is worked on ends the run at once: the file is not
        // written, and its work, called off, ends while the pool goes.
        if (!pool.take(i)) {
            progress->endDialog(1);
            return {};
        }
        Output out = std::move(made[size_t(i)]);
        if (!previewBox.isEmpty())
            progress->showPreview(std::move(out.preview));

        const QString &name = names[i];
        result << name;
        if (name.isEmpty())
            continue;
        // Only a file the user let go is replaced; one that appears later is kept.
        const bool found = QFileInfo::exists(name);
        if (out.skipped || !mayOverwrite(mode, mOwner, name)) {
            progress->updateLog(source + QStringLiteral(" - Final file exist and will not be replaced"));
            continue;
        }
        if (!out.loadError.isEmpty()) {
            progress->updateLog(source + QStringLiteral(" - ") + out.loadError);
            ++failed;
            continue;
        }

        progress->setCurrentAction(QStringLiteral("Saving ..."));
        QString why;
        bool saved = false;
        if (!out.stagedPath.isEmpty())
            saved = out.encoded
                    && moveIntoPlace(QFile::encodeName(out.stagedPath), QFile::encodeName(name), found) == 0;
        else if (out.writtenAhead)
            saved = out.encoded
                    && out.writtenAhead->commit(found ? PendingFile::Replace::Always : PendingFile::Replace::Never, false);
        else
            saved = out.encoded && writeImageFile(name, out.bytes, why);
        // A file saved after one of its steps failed is not what the script asked for: its
        // line names the steps, and it counts as not processed.
        QString outcome = QStringLiteral(" - Finished");
        if (!saved)
            outcome = QStringLiteral(" - An error occured during saving");
        else if (!out.failedSteps.isEmpty())
            outcome = QStringLiteral(" - ") + out.failedSteps.join(QStringLiteral(", "))
                + (out.failedSteps.size() == 1 ? QStringLiteral(" could not be done, the image was saved without it")
                                               : QStringLiteral(" could not be done, the image was saved without them"));
        progress->updateLog(source + outcome);
        if (!saved || !out.failedSteps.isEmpty())
            ++failed;
    }
    // An Abort confirmed while the last file was made or written ends the run as one
    // before it would: the file is whole, and the run reports the abort.
    QCoreApplication::processEvents();
    if (glAbortBatch) {
        progress->endDialog(1);
        return {};
    }

    progress->setCurrentAction(QStringLiteral("Idle"));
    progress->setFile(QString());
    progress->setButtonCaption(QStringLiteral("Close"));
    // Failures are counted where the user looks at the end of the run.
    if (failed > 0)
        progress->updateLog(QStringLiteral("Not processed: %1 of %2 files").arg(failed).arg(n));
    if (closeWhenDone)
        progress->endDialog(1);
    else
        progress->setIdle(true);
    return result;
}

RgbImage Be::testProcess(RgbImage image) const
{
    int colorCount = 256;
    runScript(image, 0, colorCount);
    return image;
}

} // namespace gb
