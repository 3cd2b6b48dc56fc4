/*
 * Builds inputs and conditions for the print tests: PNG files of one or two colours,
 * incompressible noise, sorted folder listings, print options reset in the registry, and a scoped
 * file-size limit. AbortingUi gives each run a progress object that counts the run's steps and
 * queues an Abort press at a chosen file or action.
 */
#include "sheets/printfixture.h"

#include "common/registry.h"
#include "image/imagesave.h"
#include "platform/imagelib/rgbimage.h"

#include <QDir>
#include <QTimer>

#include <algorithm>
#include <csignal>

namespace gbtest {

QString writeImage(const QString &path, int width, int height, uint32_t rgb, int64_t rightRgb)
{
    gb::RgbImage img = gb::RgbImage::filled(width, height, rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF);
    // The default -1 keeps one colour; otherwise every column from width / 2 on is recoloured, so
    // a width of 5 recolours columns 2 to 4.
    if (rightRgb >= 0) {
        for (int y = 0; y < height; ++y)
            for (int x = width / 2; x < width; ++x) {
                uint8_t *p = img.pixel(x, y);
                p[0] = uint8_t(rightRgb >> 16);
                p[1] = uint8_t(rightRgb >> 8);
                p[2] = uint8_t(rightRgb);
            }
    }
    EXPECT_TRUE(gb::saveRgb2File(img, path, 4, 80, false, 0, 0));
    return path;
}

std::unique_ptr<gb::BatchProgress> AbortingUi::batchProgress(QWidget *)
{
    struct Progress : gb::SilentBatchProgress {
        AbortingUi *ui;
        explicit Progress(AbortingUi *u) : ui(u) {}
        void noOfFiles(int current, int) override
        {
            // Each file and each action reported counts as a step, so press can tell later whether
            // the run reported another one before handling the press.
            ++ui->mSteps;
            if (current == ui->abortAtFile)
                ui->press();
        }
        void setCurrentAction(const QString &text) override
        {
            ++ui->mSteps;
            // mActions grows only for actions named abortAction, so abortAtAction counts those
            // alone.
            if (text == ui->abortAction && ++ui->mActions == ui->abortAtAction)
                ui->press();
        }
        void endDialog(int) override { ui->ended = true; }
    };
    return std::make_unique<Progress>(this);
}

void AbortingUi::press()
{
    // Queued, so the run sees the press only where it serves events; abortedInStep is true when no
    // step was reported between the press and its handling.
    QTimer::singleShot(0, [this, step = mSteps] {
        abortedInStep = mSteps == step;
        gb::glAbortBatch = true;
    });
}

FileSizeLimit::FileSizeLimit(rlim_t limit)
{
    ::getrlimit(RLIMIT_FSIZE, &mBefore);
    // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG instead of ending the process.
    mHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = mBefore;
    // A soft limit above the hard one would make setrlimit fail, so the request is capped at
    // rlim_max.
    lowered.rlim_cur = std::min(limit, mBefore.rlim_max);
    mSet = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    ::setrlimit(RLIMIT_FSIZE, &mBefore);
    std::signal(SIGXFSZ, mHandler);
}

gb::RgbImage noise(int width, int height)
{
    gb::RgbImage image = gb::RgbImage::create(width, height);
    uint32_t state = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * 3; ++x) {
            // A fixed seed gives the same noise every call; the top byte of each step is kept
            // because the low bits of this generator repeat quickly.
            state = state * 1664525u + 1013904223u;
            image.row(y)[x] = uint8_t(state >> 24);
        }
    return image;
}

QStringList entriesOf(const QString &folder)
{
    // Hidden entries are listed so dot-named temporary files show up.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

void resetPrintOptions()
{
    int count = 0;
    const gb::RegIntDefault *rows = gb::regIntDefaults(&count);
    for (int i = 0; i < count; ++i)
        if (QString(rows[i].section) == "Print Options")
            gb::kvtSetRtRegInt(rows[i].section, rows[i].name, rows[i].value);
    gb::kvtSetRtRegString("Print Options", "Company Logo", "");
    gb::kvtSetRtRegString("Print Options", "Output File", "");
}

} // namespace gbtest
