// One run over many files at a time, on real windows: for every kind of run, each thing a
// user may do while it serves events (close the window that started it, close the main
// window, the same command again, another run's command, Abort). The action is taken from an
// event the run itself serves, so every case is the same each time.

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

using namespace gb;

namespace {

const QString kBusy = QStringLiteral("Processing is in progress. Wait until it ends or abort it first.");
constexpr int kPhotos = 4;

enum class RunKind { Batch, Gallery, Sheets, Print, Catalog, Splitter };
enum class Meanwhile { CloseStarter, CloseMain, SameAgain, OtherRun, Abort };

std::string name(RunKind run)
{
    static const char *names[] = {"Batch", "Gallery", "Sheets", "Print", "Catalog", "Splitter"};
    return names[int(run)];
}

std::string name(Meanwhile action)
{
    static const char *names[] = {"CloseStarter", "CloseMain", "SameAgain", "OtherRun", "Abort"};
    return names[int(action)];
}

void PrintTo(RunKind run, std::ostream *os)
{
    *os << name(run);
}

void PrintTo(Meanwhile action, std::ostream *os)
{
    *os << name(action);
}

QStringList filesIn(const QString &folder)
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
};

void addInvertColors(BeWin &win)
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
            const QString stem = gbtest::makeTempDir() + "/Runs";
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
QPushButton *abortButtonOfTheRun()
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

// A second run's command, given as a user gives it (a click that the run's input rule drops)
// and as the program would (a call that must be refused with the busy text).
void secondCommand(RunKind run, Starter &second)
{
    if (run == RunKind::Catalog) {
        auto *catalog = static_cast<ArchiveExplorer *>(second.window.get());
        catalog->addGroupOfImages();
        return;
    }
    if (auto *wizard = qobject_cast<WizardWin *>(second.window.get())) {
        QTest::mouseClick(wizard->doItButton(), Qt::LeftButton);
        EXPECT_FALSE(second.running());
    }
    second.start();
}

class OneRun : public OneRunTest, public ::testing::WithParamInterface<std::tuple<RunKind, Meanwhile>>
{
};

TEST_P(OneRun, NothingElseStartsAndOnlyAnAbortEndsTheRunEarly)
{
    const RunKind run = std::get<0>(GetParam());
    const Meanwhile action = std::get<1>(GetParam());
    gbtest::ProgressWinUi ui;
    MainShellWindow main;
    main.show();
    Starter starter = make(run);
    // The same command's window, or the batch editor (the gallery for a batch run).
    const RunKind otherKind = action == Meanwhile::SameAgain ? run : run == RunKind::Batch ? RunKind::Gallery : RunKind::Batch;
    Starter other = make(otherKind);
    QPointer<QWidget> startedIt = starter.window.get();

    bool served = false;
    QTimer::singleShot(0, [&] {
        served = starter.running();
        switch (action) {
        case Meanwhile::CloseStarter:
            EXPECT_FALSE(startedIt->close());
            break;
        case Meanwhile::CloseMain:
            EXPECT_FALSE(main.close());
            break;
        case Meanwhile::SameAgain:
            if (run == RunKind::Catalog)
                secondCommand(run, starter);
            else
                secondCommand(run, other);
            break;
        case Meanwhile::OtherRun:
            secondCommand(otherKind, other);
            break;
        case Meanwhile::Abort:
            break;
        }
    });
    // Abort, pressed as soon as the run's progress window is up.
    QTimer abort;
    QObject::connect(&abort, &QTimer::timeout, [&] {
        if (QPushButton *button = abortButtonOfTheRun()) {
            abort.stop();
            ui.boxAnswers = {UiSeam::ResultYes};
            button->click();
        }
    });
    if (action == Meanwhile::Abort)
        abort.start(0);
    starter.start();
    ASSERT_TRUE(served) << "the run served no event";
    ASSERT_TRUE(startedIt);
    // The splitter's dialog ends itself once its run is over; the other windows stay.
    EXPECT_EQ(startedIt->isVisible(), run != RunKind::Splitter);
    EXPECT_TRUE(main.isVisible());
    EXPECT_FALSE(RunToken::busy());

    QStringList boxes = ui.boxTexts();
    if (action == Meanwhile::Abort) {
        EXPECT_EQ(boxes.takeFirst(), "Abort procedure ?");
        EXPECT_FALSE(starter.whole());
    } else {
        EXPECT_TRUE(starter.whole());
        EXPECT_FALSE(other.whole()) << "a second run started";
    }
    // What a run tells at its end, and the refusals: nothing else was asked.
    boxes.removeIf([](const QString &box) {
        return box == "Procedure finished." || box.startsWith("Procedure completed.")
               || box.endsWith(" file(s) added\n\r") || box == "Procedure has been stoped by the user";
    });
    const bool refusedAloud = action == Meanwhile::CloseMain || action == Meanwhile::SameAgain
                              || action == Meanwhile::OtherRun
                              || (action == Meanwhile::CloseStarter && qobject_cast<WizardWin *>(startedIt));
    EXPECT_EQ(boxes.join(" | ").toStdString(), refusedAloud ? kBusy.toStdString() : std::string());

    // The token was given back: the other window's run goes now.
    if (action == Meanwhile::OtherRun || (action == Meanwhile::SameAgain && run != RunKind::Catalog)) {
        other.start();
        EXPECT_TRUE(other.whole());
    }
}

INSTANTIATE_TEST_SUITE_P(EveryRun, OneRun,
                         ::testing::Combine(::testing::Values(RunKind::Batch, RunKind::Gallery, RunKind::Sheets, RunKind::Print,
                                                              RunKind::Catalog, RunKind::Splitter),
                                            ::testing::Values(Meanwhile::CloseStarter, Meanwhile::CloseMain,
                                                              Meanwhile::SameAgain, Meanwhile::OtherRun,
                                                              Meanwhile::Abort)),
                         [](const auto &info) {
                             return name(std::get<0>(info.param)) + "_" + name(std::get<1>(info.param));
                         });

// A progress window left open from outside the run under way (here one made before it
// started) cannot stop it: its confirmed Abort ends only its own window.
TEST_F(OneRunTest, AnAbortInAnotherRunsProgressWindowLeavesTheRunWhole)
{
    gbtest::ScriptedUi ui;
    QPointer<BatchProgressWin> stale;
    std::unique_ptr<BatchProgress> before = createBatchProgressWin(nullptr, &stale);
    before->setIdle(false);
    before->show();
    Starter batch = make(RunKind::Batch);
    bool pressed = false;
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(stale);
        ui.boxAnswers = {UiSeam::ResultYes};
        stale->theButton()->click();
        pressed = !stale || !stale->isVisible();
    });
    batch.start();
    EXPECT_TRUE(pressed);
    EXPECT_EQ(ui.boxTexts(), QStringList{"Abort procedure ?"});
    EXPECT_TRUE(batch.whole());
}

// The please-wait windows of the program's UI: work done inside an event a run serves (a
// catalog built while the gallery writes its pages) shows and closes a window of its own;
// the gallery's "Creating HTML pages" window and its Abort stay, and the gallery ends whole.
TEST_F(OneRunTest, AnotherPleaseWaitLeavesTheRunsWindowAlone)
{
    struct RealPleaseWait : gbtest::ScriptedUi {
        QtUiSeam real;
        std::function<void()> atPages;
        void pleaseWaitShow(QWidget *owner, const QString &text) override { real.pleaseWaitShow(owner, text); }
        void pleaseWaitWithAbort(QWidget *owner, const QString &text) override
        {
            real.pleaseWaitWithAbort(owner, text);
            QTimer::singleShot(0, atPages);
        }
        void pleaseWaitText(const QString &text) override { real.pleaseWaitText(text); }
        void pleaseWaitClose() override { real.pleaseWaitClose(); }
    } ui;
    const auto shown = [] {
        QList<PleaseWaitWin *> windows;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *p = qobject_cast<PleaseWaitWin *>(w); p && p->isVisible())
                windows << p;
        return windows;
    };
    bool checked = false;
    ui.atPages = [&] {
        const QList<PleaseWaitWin *> before = shown();
        ASSERT_EQ(before.size(), 1);
        PleaseWaitWin *pages = before.first();
        ASSERT_NE(pages->abortButton(), nullptr);
        ui.pleaseWaitShow(nullptr, "Building Archive Tree");
        EXPECT_EQ(shown().size(), 2);
        ui.pleaseWaitText("Rebuilding Archive Tree");
        EXPECT_TRUE(pages->message().startsWith("Generate: ") || pages->message() == "Creating HTML pages...");
        ui.pleaseWaitClose();
        EXPECT_EQ(shown(), QList<PleaseWaitWin *>{pages});
        checked = true;
    };
    Starter gallery = make(RunKind::Gallery);
    gallery.start();
    EXPECT_TRUE(checked);
    EXPECT_TRUE(gallery.whole());
    EXPECT_TRUE(shown().isEmpty());
}

} // namespace
