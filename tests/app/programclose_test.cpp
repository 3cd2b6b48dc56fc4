// The program's close while a single picture is worked on apart from its windows: a copy for
// the clipboard is called off, a Save As still loading is called off, one writing its file
// keeps the close until the file is whole, the JPEG options asked in between are cancelled;
// nothing runs on, nor touches a window class, once the application object has gone. Each
// case is the whole program, run to its end by a child process (the application object dies
// there), closed through its File menu or by signals from outside, as a logout sends them.

#include "app/app.h"
#include "app/mainshellwindow.h"
#include "app/splashscreen.h"
#include "app/windowmenu.h"
#include "explorer/fileexplorer.h"
#include "image/clipboard.h"
#include "image/imageload.h"
#include "image/imagesave.h"
#include "image/imagetypes.h"
#include "image/jpgsaveoptionswin.h"
#include "common/appdirs.h"
#include "platform/imagelib/memory/core/memoryadmission.h"
#include "platform/imagelib/memory/parallel.h"
#include "platform/imagelib/memory/workcancel.h"

#include "support/photolike.h"
#include "support/scriptedui.h"
#include "support/testutil.h"
#include "support/waitsignshown.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

using namespace gb;

namespace {

const char *const kCaseVariable = "GB_PROGRAM_CLOSE_CASE";
const char *const kFolderVariable = "GB_PROGRAM_CLOSE_FOLDER";
const char *const kSignalledVariable = "GB_PROGRAM_CLOSE_SIGNALLED";
const char *const kStartVariable = "GB_PROGRAM_CLOSE_START";

// Holds the first ask for a call-off (workCancelled()) on a worker that `at` picks, until the
// work asking is called off or the test lets it go, thirty seconds at most. The call-off sets a
// flag and tells nobody: the hold looks at it every few milliseconds.
class HeldAsk
{
public:
    explicit HeldAsk(std::function<bool()> at)
        : mProbe([this, at = std::move(at)] {
              if (!isPoolThread() || !at())
                  return;
              std::unique_lock<std::mutex> lock(mMutex);
              if (mHeld)
                  return;
              mHeld = true;
              mChanged.notify_all();
              const std::atomic<bool> *flag = workCancelFlag();
              const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
              while (!mLetGo && !(flag && flag->load()) && std::chrono::steady_clock::now() < until)
                  mChanged.wait_for(lock, std::chrono::milliseconds(5));
              mCalledOff = flag && flag->load();
          })
    {
    }

    bool isHeld()
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        return mHeld;
    }
    void letGo()
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        mLetGo = true;
        mChanged.notify_all();
    }
    // Whether the held work was called off while held.
    bool calledOff()
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        return mCalledOff;
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mHeld = false, mLetGo = false, mCalledOff = false;
    WorkCancelProbeEverywhere mProbe;
};

MainShellWindow *mainWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *main = qobject_cast<MainShellWindow *>(w))
            return main;
    return nullptr;
}

// File -> Exit of the menu on the bar now, as the user picks it.
void exitFromTheMenu(MainShellWindow *main)
{
    ASSERT_NE(main->currentMenu(), nullptr);
    const QList<QAction *> actions = main->currentMenu()->actions();
    const auto exit = std::find_if(actions.begin(), actions.end(),
                                   [](const QAction *a) { return a->objectName() == "EXITAPPLICATION"; });
    ASSERT_NE(exit, actions.end());
    (*exit)->trigger();
}

FileExplorer *openExplorer(MainShellWindow *main)
{
    main->browseImages();
    for (const QPointer<QWidget> &w : main->childList())
        if (auto *explorer = qobject_cast<FileExplorer *>(w.data()))
            return explorer;
    return nullptr;
}

// Runs step on the window's thread once ready() holds, looked at every few milliseconds (every
// pass, with 0) from the program's own loop (the test waits there, as the user does).
void once(std::function<bool()> ready, std::function<void()> step, int everyMs = 5)
{
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, ready = std::move(ready), step = std::move(step)] {
        if (!ready())
            return;
        poll->deleteLater();
        step();
    });
    poll->start(everyMs);
}

// Whether the program has started: its main window up, its splash screen gone (a close
// while that shows leaves a window open, and the program with it).
bool started()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return mainWindow() && std::none_of(windows.begin(), windows.end(), [](const QWidget *w) {
               return w->isVisible() && !qobject_cast<const MainShellWindow *>(w);
           });
}

RgbImage decoded(const QString &path)
{
    int w = 0, h = 0;
    QString error;
    return createRgbFromFile(path, w, h, error);
}

// How a case asks for the close: File -> Exit, or signals sent to the process from outside
// (two: the second while the first's close goes on).
struct Close {
    const char *name;
    std::vector<int> sent;
};
const Close kExit{"Exit", {}};
const Close kTerm{"SIGTERM", {SIGTERM}};

// The line a child prints once it stands where its signals are to come.
const char kReady[] = "[ SEND THE SIGNAL ]";

// A child of this program running one test alone, as the program: what it printed, and when
// it was sent its signals and how long after that it ended (-1: not sent, not ended).
struct Child {
    std::unique_ptr<QProcess> process;
    QByteArray out;
    bool sent = false;
    QElapsedTimer sinceSent;
    qint64 endedAfterMs = -1;
};

// Runs the child test named, once with each of the environments given, all at once; a child
// that prints kReady is sent the signals of its row then. Returns once all have ended, or
// after timeoutMs.
std::vector<Child> runChildren(const char *test, const std::vector<QProcessEnvironment> &envs,
                               const std::vector<std::vector<int>> &signalsOf, int timeoutMs)
{
    std::vector<Child> children(envs.size());
    QEventLoop loop;
    size_t left = children.size();
    for (size_t i = 0; i < children.size(); ++i) {
        Child &run = children[i];
        run.process = std::make_unique<QProcess>();
        QProcess *child = run.process.get();
        child->setProcessEnvironment(envs[i]);
        QObject::connect(child, &QProcess::readyReadStandardOutput, [&run, child, &kills = signalsOf[i]] {
            run.out += child->readAllStandardOutput();
            if (run.sent || !run.out.contains(kReady))
                return;
            run.sent = true;
            run.sinceSent.start();
            for (const int sig : kills)
                ::kill(pid_t(child->processId()), sig);
        });
        QObject::connect(child, &QProcess::finished, [&run, &left, &loop] {
            if (run.sent)
                run.endedAfterMs = run.sinceSent.elapsed();
            if (--left == 0)
                loop.quit();
        });
        child->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + test});
    }
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    for (Child &run : children)
        run.out += run.process->readAllStandardOutput();
    return children;
}

} // namespace

// The close in each case, run as the program runs: the process ends with 0 (the child's own
// checks passing), nothing said on its way out, and in the folder the two pictures alone,
// the old one whole or the new one whole, no temporary file of a write begun. The cases run
// at once, each a program of its own.
TEST(ProgramClose, CallsOffWhatNoWindowWaitsForAndWaitsForAFileBeingWritten)
{
    const struct {
        const char *closeCase;
        Close close;
    } rows[] = {
        {"copy", kExit},
        {"saveload", kExit},
        {"savewrite", kExit},
        // As a logout, a lost terminal and Ctrl+C close it.
        {"saveload", kTerm},
        {"savewrite", kTerm},
        {"savewrite", {"SIGHUP", {SIGHUP}}},
        {"savewrite", {"SIGINT", {SIGINT}}},
        {"savewrite", {"SIGTERM, SIGINT", {SIGTERM, SIGINT}}},
        {"jpegoptions", kTerm},
    };
    const RgbImage before = gbtest::photoLike(64, 48), large = gbtest::photoLike(1600, 1200);
    std::vector<QString> folders;
    std::vector<QProcessEnvironment> envs;
    std::vector<std::vector<int>> sent;
    for (const auto &row : rows) {
        const QString folder = gbtest::makeTempDir(QStringLiteral("programclose")) + "/";
        ASSERT_TRUE(saveRgb2File(before, folder + "old.png", ImageTypePng, 0, false, 0, 0));
        ASSERT_TRUE(saveRgb2File(large, folder + "large.png", ImageTypePng, 0, false, 0, 0));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kCaseVariable, row.closeCase);
        env.insert(kFolderVariable, folder);
        env.insert(kSignalledVariable, row.close.sent.empty() ? "" : "1");
        folders.push_back(folder);
        envs.push_back(env);
        sent.push_back(row.close.sent);
    }
    std::vector<Child> running = runChildren("ProgramCloseChild.ClosesWhileAPictureIsWorkedOn", envs, sent, 280000);
    for (size_t i = 0; i < running.size(); ++i) {
        const auto &row = rows[i];
        Child &run = running[i];
        SCOPED_TRACE(std::string(row.closeCase) + " by " + row.close.name);
        ASSERT_EQ(run.process->state(), QProcess::NotRunning);
        const QString out = QString::fromLocal8Bit(run.out);
        const QString err = QString::fromLocal8Bit(run.process->readAllStandardError());
        EXPECT_EQ(run.process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.process->exitCode(), 0) << out.toStdString() << err.toStdString();
        EXPECT_FALSE(err.contains("QGuiApplication")) << err.toStdString();
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
        EXPECT_EQ(run.sent, !row.close.sent.empty());
        // Nothing but the two pictures: no temporary file of a write begun.
        EXPECT_EQ(QDir(folders[i]).entryList(QDir::Files | QDir::Hidden).join(" | ").toStdString(),
                  "large.png | old.png");
        const bool written = QLatin1String(row.closeCase) == QLatin1String("savewrite");
        const RgbImage now = decoded(folders[i] + "old.png");
        EXPECT_EQ(now.width(), written ? large.width() : before.width());
    }
}

TEST(ProgramCloseChild, ClosesWhileAPictureIsWorkedOn)
{
    const QString closeCase = qEnvironmentVariable(kCaseVariable);
    const QString folder = qEnvironmentVariable(kFolderVariable);
    const bool signalled = !qEnvironmentVariable(kSignalledVariable).isEmpty();
    if (closeCase.isEmpty())
        GTEST_SKIP() << "run by ProgramClose.CallsOffWhatNoWindowWaitsForAndWaitsForAFileBeingWritten";
    const QByteArray old = gbtest::readFile(folder + "old.png");
    const bool copying = closeCase == "copy", writing = closeCase == "savewrite",
               asking = closeCase == "jpegoptions";
    QClipboard *board = QGuiApplication::clipboard();
    board->setText("before");
    // The copy and the load hear their own call-off; the write hears none. The JPEG options
    // come between them: nothing is held there.
    HeldAsk held([writing, asking] { return !asking && (workCancelFlag() != nullptr) != writing; });
    // As a program started from the desktop has them: a test run started in the background
    // of a shell has SIGINT ignored, and the program keeps what it was started with ignored.
    for (const int sig : {SIGTERM, SIGHUP, SIGINT})
        std::signal(sig, SIG_DFL);
    std::optional<gbtest::ScriptedUi> ui;
    QPointer<FileExplorer> explorer;
    bool busyShown = false, keptOpen = false;
    // A step that never comes fails the case rather than hang it.
    QTimer::singleShot(100000, [] {
        ADD_FAILURE() << "the program did not end";
        QCoreApplication::exit(1);
    });
    once(started, [&] {
        // The program's own seam is in place by now: the boxes come here instead.
        ui.emplace();
        if (copying) {
            copyImageToClipboard(mainWindow(), folder + "large.png");
        } else {
            explorer = openExplorer(mainWindow());
            ASSERT_NE(explorer, nullptr);
            explorer->save2NewFile(folder + "large.png", folder + (asking ? "new.jpg" : "old.png"));
        }
    });
    const auto closeNow = [&] {
        if (!signalled) {
            exitFromTheMenu(mainWindow());
            return;
        }
        std::printf("\n%s\n", kReady);
        std::fflush(stdout);
    };
    if (asking) {
        once([] { return qobject_cast<JpgSaveOptionsWin *>(QApplication::activeModalWidget()) != nullptr; }, closeNow);
    }
    once([&] { return held.isHeld(); }, [&] {
        busyShown = gbtest::waitSignShown();
        closeNow();
        if (!writing)
            return;
        // Kept: the windows stay up and answer under the busy pointer until the file is whole,
        // and the program then ends by itself; another Exit meanwhile changes nothing.
        once([] { return mainWindow()->closeKept(); }, [&] {
            keptOpen = mainWindow()->isVisible() && mainWindow()->isEnabled() && explorer && explorer->isVisible()
                       && gbtest::waitSignShown() && !QApplication::activeModalWidget();
            exitFromTheMenu(mainWindow());
            keptOpen = keptOpen && mainWindow()->isVisible() && mainWindow()->closeKept();
            held.letGo();
        });
    });
    EXPECT_EQ(App::start(*qobject_cast<QApplication *>(QCoreApplication::instance())), 0);

    EXPECT_EQ(busyShown, !asking);
    EXPECT_EQ(held.calledOff(), !writing && !asking);
    EXPECT_EQ(keptOpen, writing);
    // The work has ended and given back its memory, and nothing it showed is left for the
    // application object to take down.
    EXPECT_EQ(MemoryAdmission::instance().held(), 0u);
    EXPECT_EQ(MemoryAdmission::instance().waiting(), 0u);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(board->text(), "before");
    if (!writing) {
        EXPECT_TRUE(gbtest::readFile(folder + "old.png") == old);
    }
    // Nothing was refused: no box came up.
    if (ui) {
        EXPECT_EQ(ui->boxTexts().join(" | ").toStdString(), "");
    }
}

// A close from outside while the program starts, each case the whole program run by a child
// up to the moment named, where it says so: the process ends with 0 at once, and the start
// goes no further (no main window once the settings' box was up).
TEST(ProgramClose, EndsTheStartAtOnceAtASignal)
{
    const struct {
        const char *moment;
        int sig;
    } rows[] = {
        // The settings database cannot be opened: its error box waits for an answer.
        {"settings", SIGTERM},
        {"settings", SIGINT},
        {"settings", SIGHUP},
        // The splash screen holds the start for a second, and stays for five.
        {"splash", SIGTERM},
    };
    std::vector<QProcessEnvironment> envs;
    std::vector<std::vector<int>> sent;
    for (const auto &row : rows) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kStartVariable, row.moment);
        envs.push_back(env);
        sent.push_back({row.sig});
    }
    std::vector<Child> running = runChildren("ProgramCloseChild.EndsTheStartAtASignal", envs, sent, 120000);
    for (size_t i = 0; i < running.size(); ++i) {
        Child &run = running[i];
        SCOPED_TRACE(std::string(rows[i].moment) + " by signal " + std::to_string(rows[i].sig));
        ASSERT_EQ(run.process->state(), QProcess::NotRunning);
        const std::string out = QString::fromLocal8Bit(run.out).toStdString();
        EXPECT_EQ(run.process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.process->exitCode(), 0) << out;
        EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
        ASSERT_TRUE(run.sent) << out;
        // Well under a second on a quiet machine (50 to 80 ms); the bound leaves room for one
        // loaded many times over, while the fault it catches waits for ever (the box).
        EXPECT_GE(run.endedAfterMs, 0);
        EXPECT_LT(run.endedAfterMs, 4000);
    }
}

TEST(ProgramCloseChild, EndsTheStartAtASignal)
{
    const QString moment = qEnvironmentVariable(kStartVariable);
    if (moment.isEmpty())
        GTEST_SKIP() << "run by ProgramClose.EndsTheStartAtOnceAtASignal";
    const bool settings = moment == "settings";
    for (const int sig : {SIGTERM, SIGHUP, SIGINT})
        std::signal(sig, SIG_DFL);
    // A folder where the settings table should be: the database cannot be opened.
    if (settings) {
        ASSERT_TRUE(QDir().mkpath(programDataDir() + "Glbox111.dbf"));
    }
    bool mainShown = false;
    QTimer::singleShot(100000, [] {
        ADD_FAILURE() << "the program did not end";
        QCoreApplication::exit(1);
    });
    const auto ready = [] {
        std::printf("\n%s\n", kReady);
        std::fflush(stdout);
    };
    if (settings) {
        once([] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            return box && box->isVisible() && box->text().contains("settings database could not be opened");
        }, ready);
    } else {
        // Looked at in the one pass of events the splash screen lets through before it holds.
        once([] {
            const QWidgetList windows = QApplication::topLevelWidgets();
            return std::any_of(windows.begin(), windows.end(),
                               [](const QWidget *w) { return qobject_cast<const SplashScreen *>(w) && w->isVisible(); });
        }, ready, 0);
    }
    QTimer mainWatch;
    QObject::connect(&mainWatch, &QTimer::timeout, [&] { mainShown = mainShown || (mainWindow() && mainWindow()->isVisible()); });
    mainWatch.start(5);
    EXPECT_EQ(App::start(*qobject_cast<QApplication *>(QCoreApplication::instance())), 0);
    if (settings) {
        EXPECT_FALSE(mainShown);
    }
}

// The program itself, sent SIGTERM by its own seam (GLIMMERBOX_TEST_SIGNAL_AT) at a moment of
// its start, all moments at once, each a process of its own on a fresh home: it ends with 0,
// and leaves in its home what it had made whole by then, no more than a whole start and close
// leaves (the last row) and no temporary name.
TEST(ProgramClose, TheProgramEndsWithZeroAtAnyMomentOfItsStart)
{
    const struct {
        const char *moment;
        const char *left;
    } rows[] = {
        // main()'s first instruction, before the application object: the start ends at its first
        // look, before it has written anything.
        {"main", ""},
        // The application object made (a connection to the display, fonts), nothing of the
        // program's own yet: no handler was in place here before, and the process ended with 143.
        {"application", ""},
        // The splash screen up, the settings database made.
        {"splash", "Glbox111.cdx | Glbox111.dbf | Glbox111.fpt"},
        // The main loop about to run: the main window hears it and closes as File -> Exit does.
        {"started", "Glbox111.cdx | Glbox111.dbf | Glbox111.fpt | registry.ini"},
    };
    std::vector<std::unique_ptr<QProcess>> running;
    std::vector<QString> homes;
    for (const auto &row : rows) {
        homes.push_back(gbtest::makeTempDir(QStringLiteral("starthome")));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("GLIMMERBOX_HOME", homes.back());
        env.insert("GLIMMERBOX_TEST_SIGNAL_AT", row.moment);
        running.push_back(std::make_unique<QProcess>());
        running.back()->setProcessEnvironment(env);
        running.back()->start(QStringLiteral(GB_PROGRAM), {});
    }
    for (size_t i = 0; i < running.size(); ++i) {
        QProcess &program = *running[i];
        SCOPED_TRACE(rows[i].moment);
        // Well under a second; a program that never heard its signal runs on in its main loop.
        if (!program.waitForFinished(30000)) {
            ADD_FAILURE() << "the program did not end";
            program.kill();
            program.waitForFinished();
            continue;
        }
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << program.readAllStandardError().toStdString();
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_EQ(QDir(homes[i]).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                           QDir::Name).join(" | ").toStdString(),
                  rows[i].left);
    }
}
