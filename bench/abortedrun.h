#pragma once

// A batch run over one file aborted part-way, as a click on Abort comes: for the benchmarks
// that time how soon a run ends after an Abort.

#include "batch/be.h"
#include "common/batchprogress.h"
#include "platform/imagelib/memory/callapart.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <chrono>
#include <optional>

namespace gbbench {

// Runs job over file, its outputs into out, aborted abortAfterMs after the start (never when
// negative) from an event the run serves: the milliseconds from the Abort to the return, or
// from the start to the return when it was not aborted (nullopt when it ended before the
// moment came). A call let go at the Abort ends before this returns, so that the next run
// starts on an idle machine; the outputs are removed.
inline std::optional<double> abortedRun(gb::Be &job, const QString &file, const QString &out, int abortAfterMs)
{
    using Clock = std::chrono::steady_clock;
    const auto msBetween = [](Clock::time_point from, Clock::time_point to) {
        return std::chrono::duration<double, std::milli>(to - from).count();
    };
    std::optional<Clock::time_point> aborted;
    QTimer abort;
    abort.setSingleShot(true);
    QObject::connect(&abort, &QTimer::timeout, [&aborted] {
        gb::glAbortBatch = true;
        aborted = Clock::now();
    });
    const Clock::time_point started = Clock::now();
    if (abortAfterMs >= 0)
        abort.start(abortAfterMs);
    job.batchProcess({file}, "Batch Processing", true);
    const Clock::time_point returned = Clock::now();
    abort.stop();
    gb::glAbortBatch = false;
    gb::awaitCallsApart(120000);
    for (const QFileInfo &f : QDir(out).entryInfoList(QDir::Files | QDir::Hidden))
        QFile::remove(f.absoluteFilePath());
    if (abortAfterMs < 0)
        return msBetween(started, returned);
    if (!aborted)
        return std::nullopt;
    return msBetween(*aborted, returned);
}

} // namespace gbbench
