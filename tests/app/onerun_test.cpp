// One run over many files at a time, on real windows: for every kind of run, each thing a
// user may do while it serves events (close the window that started it, close the main
// window, the same command again, another run's command, Abort). The action is taken from an
// event the run itself serves, so every case is the same each time.

#include "app/onerunfixture.h"

#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace gb;
using namespace gbtest;

namespace {

// CloseFromOutside: the program's close asked by a signal (a logout's SIGTERM); before the
// run's command takes its token, and at the run's last word (the end of its last phase) too.
enum class Meanwhile {
    CloseStarter,
    CloseMain,
    SameAgain,
    OtherRun,
    Abort,
    CloseFromOutside,
    CloseFromOutsideBeforeToken,
    CloseFromOutsideAtEnd
};

std::string name(Meanwhile action)
{
    static const char *names[] = {"CloseStarter", "CloseMain",        "SameAgain",
                                  "OtherRun",     "Abort",            "CloseFromOutside",
                                  "CloseFromOutsideBeforeToken", "CloseFromOutsideAtEnd"};
    return names[int(action)];
}

// The progress window's handle, passing on what the run says.
class ToldProgress : public BatchProgress
{
public:
    ToldProgress(std::unique_ptr<BatchProgress> shown, std::function<void(const QString &)> told)
        : mShown(std::move(shown)), mTold(std::move(told))
    {
    }
    void setCaption(const QString &caption) override { mShown->setCaption(caption); }
    void setIdle(bool idle) override { mShown->setIdle(idle); }
    void setRange(int minimum, int maximum) override { mShown->setRange(minimum, maximum); }
    void setPosition(int position) override { mShown->setPosition(position); }
    int position() const override { return mShown->position(); }
    void show() override { mShown->show(); }
    void showControls() override { mShown->showControls(); }
    void noOfFiles(int current, int total) override { mShown->noOfFiles(current, total); }
    void setFile(const QString &text) override { mShown->setFile(text); }
    void setCurrentAction(const QString &text) override
    {
        mShown->setCurrentAction(text);
        mTold(text);
    }
    QSize previewBox() const override { return mShown->previewBox(); }
    void showPreview(RgbImage image) override { mShown->showPreview(std::move(image)); }
    void updateLog(const QString &text) override { mShown->updateLog(text); }
    void setButtonCaption(const QString &caption) override { mShown->setButtonCaption(caption); }
    void endDialog(int result) override { mShown->endDialog(result); }

private:
    std::unique_ptr<BatchProgress> mShown;
    std::function<void(const QString &)> mTold;
};

// The real progress windows, and every word a run says through its boxes, its please-wait
// window's texts and its progress window's current action, told to told as it is said.
struct ToldUi : gbtest::ProgressWinUi {
    std::function<void(const QString &)> told = [](const QString &) {};

    int textBox(QWidget *owner, const QString &caption, const QString &text, unsigned type) override
    {
        const int answer = ProgressWinUi::textBox(owner, caption, text, type);
        told(text);
        return answer;
    }
    void pleaseWaitText(const QString &text) override
    {
        ProgressWinUi::pleaseWaitText(text);
        told(text);
    }
    std::unique_ptr<BatchProgress> batchProgress(QWidget *owner) override
    {
        return std::make_unique<ToldProgress>(ProgressWinUi::batchProgress(owner), [this](const QString &text) { told(text); });
    }
};

// The last word of each kind of run while it holds its token, said once: its progress gone
// idle; the gallery's last page begun (its phases before go idle too); the catalog's summary.
QString lastWord(RunKind run)
{
    switch (run) {
    case RunKind::Gallery:
        return QStringLiteral("Generate: Master Index Page");
    case RunKind::Catalog:
        return QStringLiteral("4 file(s) added\n\r");
    default:
        return QStringLiteral("Idle");
    }
}

void PrintTo(Meanwhile action, std::ostream *os)
{
    *os << name(action);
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
    ToldUi ui;
    MainShellWindow main;
    main.show();
    Starter starter = make(run);
    // The same command's window, or the batch editor (the gallery for a batch run).
    const RunKind otherKind = action == Meanwhile::SameAgain ? run : run == RunKind::Batch ? RunKind::Gallery : RunKind::Batch;
    Starter other = make(otherKind);
    QPointer<QWidget> startedIt = starter.window.get();

    bool served = false;
    // Dropped with the main window when no event was served (a run that never started): it
    // must not act on the objects of a test after this one.
    QTimer::singleShot(0, &main, [&] {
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
        case Meanwhile::CloseFromOutside:
            main.closeFromOutside();
            break;
        case Meanwhile::CloseFromOutsideBeforeToken:
        case Meanwhile::CloseFromOutsideAtEnd:
            break;
        }
    });
    // The close heard as the run says its last word.
    if (action == Meanwhile::CloseFromOutsideAtEnd) {
        ui.told = [&, word = lastWord(run), asked = false](const QString &said) mutable {
            if (asked || !said.endsWith(word))
                return;
            asked = true;
            main.closeFromOutside();
        };
    }
    // A close heard while the command's handler is on the stack before the run takes its
    // token (its question up): it closes the program, and no run starts.
    const bool beforeToken = action == Meanwhile::CloseFromOutsideBeforeToken;
    if (beforeToken)
        main.closeFromOutside();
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
    ASSERT_EQ(served, !beforeToken) << "the run served no event, or one it should not have run for";
    ASSERT_TRUE(startedIt);
    // The splitter's dialog ends itself once its run is over; the other windows stay.
    EXPECT_EQ(startedIt->isVisible(), run != RunKind::Splitter || beforeToken);
    EXPECT_FALSE(RunToken::busy());
    // A close from outside aborts the run, asking nothing, and closes the program once it
    // has ended; nothing is left half written.
    const bool closed = action == Meanwhile::CloseFromOutside || beforeToken || action == Meanwhile::CloseFromOutsideAtEnd;
    if (closed) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !main.isVisible(); }, 10000));
        EXPECT_EQ(halfWritten(starter.folder).join(" | ").toStdString(), "");
    } else {
        EXPECT_TRUE(main.isVisible());
    }

    QStringList boxes = ui.boxTexts();
    if (action == Meanwhile::Abort) {
        EXPECT_EQ(boxes.takeFirst(), "Abort procedure ?");
        EXPECT_FALSE(starter.whole());
    } else if (beforeToken) {
        EXPECT_FALSE(starter.whole());
        if (run != RunKind::Catalog) {
            EXPECT_EQ(filesIn(starter.folder).join(" | ").toStdString(), "");
        }
    } else if (action == Meanwhile::CloseFromOutside) {
        EXPECT_FALSE(starter.whole());
    } else if (action == Meanwhile::CloseFromOutsideAtEnd) {
        // Its files were all written by then; the gallery's last page is not.
        EXPECT_EQ(starter.whole(), run != RunKind::Gallery);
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
                                                              Meanwhile::Abort, Meanwhile::CloseFromOutside,
                                                              Meanwhile::CloseFromOutsideBeforeToken,
                                                              Meanwhile::CloseFromOutsideAtEnd)),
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
