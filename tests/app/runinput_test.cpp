// The user's input while a run holds it for itself, on real windows: the questions a run asks
// work with their lists, menus and completions as they do outside a run, and what the run
// refuses elsewhere is told. Every action is given as the window system gives it (spontaneous
// events), from events the run itself serves.

#include "app/onerunfixture.h"
#include "catalog/enterlabelwin.h"
#include "sheets/printdialoghost.h"
#include "sheets/reportjob.h"
#include "sheets/rpprinter.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QCompleter>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>

using namespace gb;
using namespace gbtest;

namespace {

// Acts on the windows of a question as a user would, each step once the window it needs is
// the active modal one, from the events that the loops under way then serve (the run's own,
// or a question's). A step that opens a dialog of its own must not wait for it: it posts.
class Steps
{
public:
    struct Step {
        std::function<QWidget *()> find;
        std::function<void(QWidget *)> act;
    };

    explicit Steps(std::deque<Step> steps) : mSteps(std::move(steps))
    {
        QObject::connect(&mTimer, &QTimer::timeout, [this] {
            if (mSteps.empty())
                return mTimer.stop();
            if (QWidget *w = mSteps.front().find()) {
                const Step step = mSteps.front();
                mSteps.pop_front();
                step.act(w);
            }
        });
        mTimer.start(0);
    }
    // Whether every step was taken.
    bool done() const { return mSteps.empty(); }

    template<class T>
    static std::function<QWidget *()> modal()
    {
        return [] { return qobject_cast<T *>(QApplication::activeModalWidget()); };
    }

private:
    std::deque<Step> mSteps;
    QTimer mTimer;
};

// Waits for a condition that the events served meanwhile bring about (a folder read on Qt's
// file-system thread); false when it never comes.
bool waitFor(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, 10000);
}

// Keys typed as the window system gives them: to the window in front, which hands them to
// its open popup, if any, else to its focus widget.
void typeInto(QWidget *window, const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(window->windowHandle(), c.toLatin1());
}

void pressKey(QWidget *window, Qt::Key key)
{
    QTest::keyClick(window->windowHandle(), key);
}

// Opens a combo box's list and clicks the row's item in it.
void pickFromList(QComboBox *combo, int row)
{
    combo->showPopup();
    ASSERT_TRUE(combo->view()->isVisible());
    const QRect item = combo->view()->visualRect(combo->model()->index(row, 0));
    QTest::mouseMove(combo->view()->viewport(), item.center());
    QTest::mouseClick(combo->view()->viewport(), Qt::LeftButton, {}, item.center());
}

// Closes what a case left open, so that a failed case leaves the next one alone.
void closePopups()
{
    while (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
}

// Two small pages, for the questions asked outside any run.
struct TwoPages : ReportJob {
    int printStart(RpPrinter &) override { return -1; }
    int printSetPage(RpPrinter &, int &page) override { return page; }
    int printPageHeader(RpPrinter &d) override
    {
        d.setUnitOfMeasure(RpPrinter::DevicePixel);
        d.textOut(0, 0, "Page");
        return -1;
    }
    int printPageBody(RpPrinter &d) override { return d.currentPageNumber() < 2 ? kMorePages : kLastPage; }
    int printEnd() override { return -1; }
};

enum class Question { PrintDialog, Preview, LabelQuestion, FileDialog };
enum class Action { PickFromList, Escape, ClickElsewhere, ContextMenuEntry, TypeIntoCompletion };

std::string name(Question q)
{
    static const char *names[] = {"PrintDialog", "Preview", "LabelQuestion", "FileDialog"};
    return names[int(q)];
}

std::string name(Action a)
{
    static const char *names[] = {"PickFromList", "Escape", "ClickElsewhere", "ContextMenuEntry", "TypeIntoCompletion"};
    return names[int(a)];
}

void PrintTo(Question q, std::ostream *os)
{
    *os << name(q);
}

void PrintTo(Action a, std::ostream *os)
{
    *os << name(a);
}

class RunQuestions : public OneRunTest,
                     public ::testing::WithParamInterface<std::tuple<std::tuple<Question, Action>, bool>>
{
protected:
    void SetUp() override
    {
        OneRunTest::SetUp();
        setPrintHost(&mDialogs);
        // A folder to complete a path in: "a" leads to "alpha" only.
        ASSERT_TRUE(QDir(mTarget).mkpath("alpha"));
        ASSERT_TRUE(QDir(mTarget).mkpath("beta"));
    }
    void TearDown() override
    {
        closePopups();
        OneRunTest::TearDown();
    }

    // The steps that answer the question, doing the action in it on the way.
    std::deque<Steps::Step> answer(Question question, Action action);
    // Prints to mOut from the print dialog, after the action given.
    std::deque<Steps::Step> printTo(Action action);

    PrintDialogHost mDialogs;
    QString mTarget = gbtest::makeTempDir();
    QString mOut = mTarget + "/alpha/out.pdf";
    // What the action did, read in the question before it is answered.
    bool mWorked = false;
};

// The Output file field: the path typed into it as a user types, the completion list up
// half-way, each key after it reaching the field through the list.
void typeOutputFile(QLineEdit *edit, const QString &target, const QString &out)
{
    // The list follows the folder's entries, which Qt's file-system model reads on a thread of
    // its own; one asked for before they are read may show only when a later key asks again.
    // The folder is read first, as it is by the time a user has typed its name.
    if (auto *model = qobject_cast<QFileSystemModel *>(edit->completer()->model())) {
        const QModelIndex folder = model->index(target);
        ASSERT_TRUE(waitFor([model, folder] {
            if (model->canFetchMore(folder))
                model->fetchMore(folder);
            return model->rowCount(folder) >= 2;
        })) << "the folder was never read";
    }
    edit->setFocus();
    edit->selectAll();
    typeInto(edit->window(), target + "/a");
    ASSERT_TRUE(waitFor([edit] { return edit->completer()->popup()->isVisible(); }))
        << "no completion list for " << (target + "/a").toStdString();
    typeInto(edit->window(), out.mid(target.size() + 2));
}

std::deque<Steps::Step> RunQuestions::printTo(Action action)
{
    std::deque<Steps::Step> steps;
    steps.push_back({Steps::modal<QPrintDialog>(), [this, action](QWidget *dialog) {
                         QApplication::setActiveWindow(dialog);
                         auto *printers = dialog->findChild<QComboBox *>("printers");
                         auto *file = dialog->findChild<QLineEdit *>("filename");
                         ASSERT_TRUE(printers && file);
                         switch (action) {
                         case Action::PickFromList: {
                             int activated = -1;
                             QObject::connect(printers, &QComboBox::activated, [&activated](int i) { activated = i; });
                             pickFromList(printers, 0);
                             mWorked = activated == 0 && !printers->view()->isVisible();
                             break;
                         }
                         case Action::Escape:
                             printers->showPopup();
                             pressKey(printers->view()->window(), Qt::Key_Escape);
                             mWorked = !printers->view()->isVisible() && dialog->isVisible();
                             break;
                         case Action::TypeIntoCompletion:
                             typeOutputFile(file, mTarget, mOut);
                             mWorked = file->text() == mOut;
                             pressKey(dialog, Qt::Key_Escape);
                             break;
                         default:
                             break;
                         }
                         closePopups();
                         file->setText(mOut);
                         static_cast<QDialog *>(dialog)->accept();
                     }});
    return steps;
}

std::deque<Steps::Step> RunQuestions::answer(Question question, Action action)
{
    switch (question) {
    case Question::PrintDialog:
        return printTo(action);
    case Question::FileDialog: {
        std::deque<Steps::Step> steps;
        steps.push_back({Steps::modal<QPrintDialog>(), [](QWidget *dialog) {
                             QMetaObject::invokeMethod(dialog->findChild<QToolButton *>("fileBrowser"), "click",
                                                       Qt::QueuedConnection);
                         }});
        steps.push_back({Steps::modal<QFileDialog>(), [this](QWidget *dialog) {
                             QApplication::setActiveWindow(dialog);
                             auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
                             ASSERT_TRUE(name);
                             typeOutputFile(name, mTarget, mOut);
                             mWorked = name->text() == mOut;
                             closePopups();
                             name->setText(mOut);
                             static_cast<QDialog *>(dialog)->accept();
                         }});
        steps.push_back({Steps::modal<QPrintDialog>(), [this](QWidget *dialog) {
                             mWorked = mWorked && dialog->findChild<QLineEdit *>("filename")->text() == mOut;
                             static_cast<QDialog *>(dialog)->accept();
                         }});
        return steps;
    }
    case Question::Preview:
        return {{Steps::modal<QPrintPreviewDialog>(), [this, action](QWidget *dialog) {
                     QApplication::setActiveWindow(dialog);
                     // The zoom list: 12.5 % … 800 %.
                     QComboBox *zoom = dialog->findChild<QComboBox *>();
                     ASSERT_TRUE(zoom);
                     const int row = zoom->findText("200%");
                     ASSERT_GE(row, 0);
                     const QString before = zoom->currentText();
                     if (action == Action::PickFromList) {
                         pickFromList(zoom, row);
                         mWorked = zoom->currentText() == "200%" && !zoom->view()->isVisible();
                     } else {
                         // A click on the preview's page, outside the list.
                         zoom->showPopup();
                         auto *pages = dialog->findChild<QPrintPreviewWidget *>();
                         QTest::mouseClick(dialog->windowHandle(), Qt::LeftButton, {},
                                           pages->mapTo(dialog, pages->rect().center()));
                         mWorked = !zoom->view()->isVisible() && zoom->currentText() == before && dialog->isVisible();
                     }
                     closePopups();
                     dialog->close();
                 }}};
    case Question::LabelQuestion:
        return {{Steps::modal<EnterLabelWin>(), [this, action](QWidget *dialog) {
                     QApplication::setActiveWindow(dialog);
                     QLineEdit *edit = static_cast<EnterLabelWin *>(dialog)->labelEdit();
                     edit->setText("RUNVOL");
                     // A right-click in the field, as the window system gives it.
                     QTest::mouseClick(dialog->windowHandle(), Qt::RightButton, {}, edit->mapTo(dialog, edit->rect().center()));
                     auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                     ASSERT_TRUE(menu) << "no context menu";
                     if (action == Action::ContextMenuEntry) {
                         QAction *selectAll = nullptr;
                         for (QAction *a : menu->actions())
                             if (a->text().remove('&').startsWith("Select All"))
                                 selectAll = a;
                         ASSERT_TRUE(selectAll);
                         QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(selectAll).center());
                         mWorked = edit->selectedText() == "RUNVOL";
                     } else {
                         pressKey(menu, Qt::Key_Escape);
                         mWorked = !edit->hasSelectedText() && dialog->isVisible();
                     }
                     mWorked = mWorked && !QApplication::activePopupWidget();
                     closePopups();
                     static_cast<EnterLabelWin *>(dialog)->pbOk();
                 }}};
    }
    return {};
}

TEST_P(RunQuestions, ListsMenusAndCompletionsWorkAsOutsideARun)
{
    const auto [question, action] = std::get<0>(GetParam());
    const bool inRun = std::get<1>(GetParam());
    gbtest::ProgressWinUi ui;
    Steps steps(answer(question, action));
    if (inRun) {
        Starter starter = make(question == Question::LabelQuestion ? RunKind::Catalog : RunKind::Print);
        if (question == Question::LabelQuestion)
            setVolumeLabel("/", QString());
        if (question == Question::Preview)
            starter.window->findChild<QPushButton *>("PBPREVIEW")->click();
        else
            starter.start();
        EXPECT_FALSE(RunToken::busy());
        EXPECT_FALSE(starter.running());
        if (question == Question::LabelQuestion) {
            EXPECT_TRUE(starter.whole()) << "the catalog was not added to whole";
        }
    } else if (question == Question::LabelQuestion) {
        EnterLabelWin dialog(nullptr, "/");
        EXPECT_EQ(dialog.exec(), 1);
    } else {
        TwoPages job;
        RpPrinter device(nullptr, &job);
        if (question == Question::Preview)
            EXPECT_TRUE(mDialogs.preview(device, nullptr, "Preview"));
        else
            EXPECT_TRUE(mDialogs.print(device, nullptr, "Doc"));
    }
    EXPECT_TRUE(steps.done()) << "the question was not asked";
    EXPECT_TRUE(mWorked) << name(action) << " did nothing in " << name(question);
    if (question == Question::PrintDialog || question == Question::FileDialog) {
        EXPECT_GT(QFileInfo(mOut).size(), 0) << "nothing printed to the file chosen";
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryQuestion, RunQuestions,
    ::testing::Combine(::testing::ValuesIn(std::vector<std::tuple<Question, Action>>{
                           {Question::PrintDialog, Action::PickFromList},
                           {Question::PrintDialog, Action::Escape},
                           {Question::PrintDialog, Action::TypeIntoCompletion},
                           {Question::FileDialog, Action::TypeIntoCompletion},
                           {Question::Preview, Action::PickFromList},
                           {Question::Preview, Action::ClickElsewhere},
                           {Question::LabelQuestion, Action::ContextMenuEntry},
                           {Question::LabelQuestion, Action::Escape},
                       }),
                       ::testing::Bool()),
    [](const auto &info) {
        const auto &pair = std::get<0>(info.param);
        return name(std::get<0>(pair)) + "_" + name(std::get<1>(pair)) + (std::get<1>(info.param) ? "_InRun" : "_Outside");
    });

// What a user tries outside the run: the window manager's close of the main window (its
// title-bar button or Alt+F4, given twice in a row), its keys (Alt+X for Exit, Alt+2 for a
// tool, Alt+A for its menu bar's Actions, F1 for Help; Alt+Q, which is no shortcut, and Alt
// pressed and released alone), the close of the window that started the run, and Do It in
// another run's window.
enum class Refused { CloseMain, ExitKey, ToolKey, MenuKey, HelpKey, NoShortcutKey, AltAlone, CloseStarter, DoItElsewhere };

std::string name(Refused r)
{
    static const char *names[] = {"CloseMain",     "ExitKey",  "ToolKey",      "MenuKey",      "HelpKey",
                                  "NoShortcutKey", "AltAlone", "CloseStarter", "DoItElsewhere"};
    return names[int(r)];
}

void PrintTo(Refused r, std::ostream *os)
{
    *os << name(r);
}

// Whether what the user tried is a command, answered with the refusal; the rest only brings
// the run's window forward.
bool isCommand(Refused r)
{
    return r != Refused::NoShortcutKey && r != Refused::AltAlone && r != Refused::DoItElsewhere;
}

// A close as the window manager asks it: to the window, which closes its widget with a
// spontaneous close event.
void windowSystemClose(QWidget *window)
{
    QCloseEvent close;
    QCoreApplication::sendEvent(window->windowHandle(), &close);
}

// A key typed as the window system gives it, with Alt held or not (no key: Alt alone): Alt's
// press, the key's press and release, Alt's release, each to the window that has the keyboard
// focus at that moment (X11 hands a key to the focus window, so that a window activated
// meanwhile takes the next key) through the platform's entry, which offers a press to the
// shortcut map first (a ShortcutOverride to the focus widget, then the Shortcut event to the
// action or menu bar that owns the key) and delivers the press only when no shortcut took it;
// after each, the events the window system queued meanwhile (an activation) are served.
void typeKey(Qt::KeyboardModifiers held, Qt::Key key)
{
    const auto send = [](bool press, int code, Qt::KeyboardModifiers modifiers) {
        if (QWindow *focus = QGuiApplication::focusWindow())
            QTest::simulateEvent(focus, press, code, modifiers, QString(), false);
    };
    if (held & Qt::AltModifier)
        send(true, Qt::Key_Alt, {});
    if (key) {
        send(true, key, held);
        send(false, key, held);
    }
    if (held & Qt::AltModifier)
        send(false, Qt::Key_Alt, held);
}

// What the key rows type: a key with Alt held or not (no key: Alt pressed and released alone).
const std::map<Refused, std::pair<Qt::KeyboardModifiers, Qt::Key>> kTyped = {
    {Refused::ExitKey, {Qt::AltModifier, Qt::Key_X}},
    {Refused::ToolKey, {Qt::AltModifier, Qt::Key_2}},
    {Refused::MenuKey, {Qt::AltModifier, Qt::Key_A}},
    {Refused::HelpKey, {Qt::NoModifier, Qt::Key_F1}},
    {Refused::NoShortcutKey, {Qt::AltModifier, Qt::Key_Q}},
    {Refused::AltAlone, {Qt::AltModifier, Qt::Key(0)}},
};

class RunRefusals : public OneRunTest, public ::testing::WithParamInterface<std::tuple<RunKind, Refused>>
{
};

TEST_P(RunRefusals, TheRunsWindowComesForwardAndACloseIsAnswered)
{
    const RunKind run = std::get<0>(GetParam());
    const Refused refused = std::get<1>(GetParam());
    // The boxes, with the window each was shown over and whether the run was still on.
    struct Told {
        QString text;
        const QWidget *owner; // compared only: a catalog's progress window goes with its run
        bool duringRun;
    };
    struct OwnersUi : gbtest::ProgressWinUi {
        std::vector<Told> told;
        int textBox(QWidget *owner, const QString &caption, const QString &text, unsigned type) override
        {
            told.push_back({text, owner, RunToken::busy()});
            return ProgressWinUi::textBox(owner, caption, text, type);
        }
    } ui;
    // A tool of the main window's, which its key must not open during the run.
    int toolsOpened = 0;
    MainShellWindow::registerTool("BATCHPROCESSING", [&toolsOpened](MainShellWindow *, const QStringList &) -> QWidget * {
        ++toolsOpened;
        return nullptr;
    });
    const auto unregister = qScopeGuard([] { MainShellWindow::unregisterTool("BATCHPROCESSING"); });
    MainShellWindow main;
    main.show();
    Starter starter = make(run);
    Starter other = make(run == RunKind::Batch ? RunKind::Gallery : RunKind::Batch);

    // Once the run's window is up (and activated, as a new window is), the main window is
    // made the active one, as a click on it does; once it stays so, the user tries.
    const QWidget *front = nullptr;
    bool mainWasActive = false;
    bool cameForward = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (mainWasActive) {
            cameForward = cameForward || QApplication::activeWindow() == front;
            return;
        }
        if (!front) {
            QPushButton *abort = abortButtonOfTheRun();
            if (!abort)
                return;
            front = abort->window();
            main.activateWindow();
            return;
        }
        if (QApplication::activeWindow() != &main) {
            main.activateWindow();
            return;
        }
        mainWasActive = true;
        switch (refused) {
        case Refused::CloseMain:
            windowSystemClose(&main);
            windowSystemClose(&main);
            break;
        case Refused::CloseStarter:
            windowSystemClose(starter.window.get());
            break;
        case Refused::DoItElsewhere:
            QTest::mouseClick(static_cast<WizardWin *>(other.window.get())->doItButton(), Qt::LeftButton);
            break;
        default:
            typeKey(kTyped.at(refused).first, kTyped.at(refused).second);
            break;
        }
        cameForward = QApplication::activeWindow() == front;
    });
    watch.start(0);
    starter.start();
    watch.stop();

    ASSERT_TRUE(front) << "the run showed no window";
    ASSERT_TRUE(mainWasActive) << "the run ended before the user could try";
    EXPECT_TRUE(cameForward) << "the run's window was not brought forward";
    EXPECT_TRUE(starter.whole());
    EXPECT_FALSE(other.whole()) << "a second run started";
    EXPECT_TRUE(main.isVisible());
    EXPECT_TRUE(starter.window->isVisible());

    std::vector<Told> refusals;
    for (const Told &box : ui.told)
        if (box.text == kBusy)
            refusals.push_back(box);
    EXPECT_EQ(toolsOpened, 0);
    EXPECT_FALSE(QApplication::activePopupWidget());
    if (!isCommand(refused)) {
        EXPECT_TRUE(refusals.empty());
    } else {
        // Once, however often it was asked, over the run's window while the run went on.
        ASSERT_EQ(refusals.size(), 1u);
        EXPECT_EQ(refusals[0].owner, front);
        EXPECT_TRUE(refusals[0].duringRun);
    }

    // The program ends normally afterwards.
    EXPECT_TRUE(starter.window->close());
    EXPECT_TRUE(main.close());
}

INSTANTIATE_TEST_SUITE_P(EveryRefusal, RunRefusals,
                         ::testing::Combine(::testing::Values(RunKind::Batch, RunKind::Catalog),
                                            ::testing::Values(Refused::CloseMain, Refused::ExitKey, Refused::ToolKey,
                                                              Refused::MenuKey, Refused::HelpKey, Refused::NoShortcutKey,
                                                              Refused::AltAlone, Refused::CloseStarter,
                                                              Refused::DoItElsewhere)),
                         [](const auto &info) {
                             return name(std::get<0>(info.param)) + "_" + name(std::get<1>(info.param));
                         });

} // namespace
