#pragma once

// What the tests of one run at a time share: a window of each kind of run, set up over a few
// small photos, with a scripted UI, a PDF print host and a settings database of their own.

#include "app/mainshellwindow.h"
#include "app/qtuiseam.h"
#include "batch/bejob.h"
#include "batch/befiwin.h"
#include "batch/beprocessingwin.h"
#include "batch/besiwin.h"
#include "batch/bewin.h"
#include "catalog/archiveexplorer.h"
#include "catalog/archserver.h"
#include "catalog/openarchive.h"
#include "common/batchprogress.h"
#include "common/batchprogresswin.h"
#include "common/collectdatawin.h"
#include "common/drives.h"
#include "common/imagsysserver.h"
#include "common/pleasewaitwin.h"
#include "common/runtoken.h"
#include "gallery_setup/galleryjob.h"
#include "gallery_setup/htmlmainwin.h"
#include "image/imagesave.h"
#include "image/imagesplitwin.h"
#include "image/imagetypes.h"
#include "sheets/comfiwin.h"
#include "sheets/comwin.h"
#include "sheets/printfixture.h"
#include "sheets/printwin.h"
#include "sheets/progresswinui.h"
#include "support/testutil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>


#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

namespace gbtest {

using namespace gb;

inline const QString kBusy = QStringLiteral("Processing is in progress. Wait until it ends or abort it first.");
constexpr int kPhotos = 4;

enum class RunKind { Batch, Gallery, Sheets, Print, Catalog, Splitter };

inline std::string name(RunKind run)
{
    static const char *names[] = {"Batch", "Gallery", "Sheets", "Print", "Catalog", "Splitter"};
    return names[int(run)];
}

inline void PrintTo(RunKind run, std::ostream *os)
{
    *os << name(run);
}

inline QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// A window that starts one kind of run, set up so that its run writes into a folder of its
// own; start() runs it as its command does and returns when the run is over.
struct Starter {
    std::unique_ptr<QWidget> window;
    std::function<void()> start;
    std::function<bool()> running;
    // Whether the run ended having written everything, and whether it wrote nothing past
    // what an abort at its first served event lets through.
    std::function<bool()> whole;
    // The folder it writes into.
    QString folder;
};

// The files and folders under folder that a write begun and not finished leaves: the
// temporary names of our writers (see Leftover).
inline QStringList halfWritten(const QString &folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = QFileInfo(it.next()).fileName();
        if (name.contains(".gbtmp-") || name.startsWith(".gbcopy-") || name.startsWith(".staging-"))
            found << name;
    }
    return found;
}

inline void addInvertColors(BeWin &win)
{
    const auto found = win.processingWin()->availCommandsLb()->findItems("Invert Colors", Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    win.processingWin()->availCommandsLb()->setCurrentItem(found[0]);
    win.processingWin()->button("PBADDCOMMAND")->click();
}

class OneRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setGoSysServer(&mDb);
        setPrintHost(&mPrint);
        gbtest::resetPrintOptions();
        for (int i = 0; i < kPhotos; ++i) {
            mPhotos << mSource + QString("/photo%1.png").arg(i + 1);
            ASSERT_TRUE(saveRgb2File(RgbImage::filled(64 + 8 * i, 48, uint8_t(40 * i), 90, 160), mPhotos.last(),
                                     ImageTypePng, 90, false, 0, 0));
        }
        setVolumeLabel("/", "RUNVOL");
    }
    void TearDown() override
    {
        // Progress windows a run left open for the user to read.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *progress = qobject_cast<BatchProgressWin *>(w); progress && progress->isVisible())
                progress->done(1);
        setVolumeLabel("/", QString());
        setPrintHost(nullptr);
        setGoSysServer(nullptr);
        EXPECT_FALSE(RunToken::busy());
        EXPECT_FALSE(glAbortBatch);
    }

    Starter make(RunKind run)
    {
        const QString out = gbtest::makeTempDir();
        Starter s;
        s.folder = out;
        switch (run) {
        case RunKind::Batch: {
            auto *win = new BeWin(nullptr, mPhotos);
            win->fiWin()->folder()->setText(out);
            win->fiWin()->formatType()->setCurrentIndex(win->fiWin()->formatType()->findData(ImageTypePng));
            win->fiWin()->overAlways()->click();
            addInvertColors(*win);
            s.start = [win] { win->doItButton()->click(); };
            s.running = [win] { return win->running(); };
            s.whole = [out] { return filesIn(out).size() == kPhotos; };
            s.window.reset(win);
            break;
        }
        case RunKind::Gallery: {
            auto *win = new HtmlMainWin(nullptr, mPhotos);
            win->baseFolder()->setText(out);
            win->page(15)->findChild<QCheckBox *>("LAUNCHBROWSER")->setChecked(false);
            s.start = [win] { win->doItButton()->click(); };
            s.running = [win] { return win->running(); };
            s.whole = [win, out] { return win->galleryJob()->lastResult().completed() && !filesIn(out).isEmpty(); };
            s.window.reset(win);
            break;
        }
        case RunKind::Sheets: {
            auto *win = new ComWin(nullptr, mPhotos);
            ComFiWin &size = *win->sizeWin();
            size.custom()->click();
            size.finalWidth()->setText("400");
            size.finalHeight()->setText("300");
            size.imageType()->setCurrentIndex(size.imageType()->findText(".png: PiNG"));
            size.finalFolder()->setText(out);
            s.start = [win] { win->doItButton()->click(); };
            s.running = [win] { return win->running(); };
            // Four photos at the default layout fill two sheets of 400 x 300.
            s.whole = [out] { return filesIn(out).filter(QRegularExpression("\\.png$")).size() == 2 && filesIn(out).size() == 2; };
            s.window.reset(win);
            break;
        }
        case RunKind::Print: {
            s.folder = QFileInfo(mPdf).path();
            auto *win = new PrintWin(nullptr, mPhotos);
            auto before = std::make_shared<size_t>(SIZE_MAX);
            s.start = [this, win, before] {
                *before = mPrint.requests.size();
                win->printButton()->click();
            };
            s.running = [win] { return win->running(); };
            s.whole = [this, before] {
                return mPrint.requests.size() == *before + 1 && mPrint.requests.back().ran && QFile::exists(mPdf);
            };
            s.window.reset(win);
            break;
        }
        case RunKind::Catalog: {
            s.folder = gbtest::makeTempDir();
            const QString stem = s.folder + "/Runs";
            auto *win = new ArchiveExplorer(nullptr, createNewArchive(nullptr, stem), stem);
            win->setAttribute(Qt::WA_DeleteOnClose, false);
            auto added = std::make_shared<int>(-1);
            s.start = [this, win, added] { *added = win->addImages(mPhotos, false).added; };
            s.running = [win] { return win->adding(); };
            s.whole = [win, added] { return *added == kPhotos && win->server().recCount() == uint32_t(kPhotos); };
            s.window.reset(win);
            break;
        }
        case RunKind::Splitter: {
            auto *win = new ImageSplitWin(nullptr, {mPhotos[0]});
            win->imageTypeBox()->setCurrentIndex(win->imageTypeBox()->findData(ImageTypePng));
            win->rowsEdit()->setText("8");
            win->colsEdit()->setText("8");
            win->folderEdit()->setText(out);
            s.start = [win] { win->pbOk(); };
            s.running = [win] { return win->running(); };
            s.whole = [out] { return filesIn(out).size() == 64; };
            s.window.reset(win);
            break;
        }
        }
        s.window->show();
        return s;
    }

    ImagSysServer mDb{gbtest::makeTempDir()};
    QString mSource = gbtest::makeTempDir();
    QString mPdf = gbtest::makeTempDir() + "/out.pdf";
    PdfPrintHost mPrint{mPdf};
    QStringList mPhotos;
};

// The Abort button of the progress window of the run under way; null while it has none.
inline QPushButton *abortButtonOfTheRun()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible())
            continue;
        if (auto *progress = qobject_cast<BatchProgressWin *>(w); progress && !progress->idle())
            return progress->theButton();
        if (auto *progress = qobject_cast<CollectDataWin *>(w); progress && progress->abortButton())
            return progress->abortButton();
    }
    return nullptr;
}

} // namespace gbtest
