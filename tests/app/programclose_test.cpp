// The program's close while a single picture is worked on apart from its windows: a copy for
// the clipboard is called off, a Save As still loading is called off, one writing its file
// keeps the close until the file is whole, the JPEG options asked in between are cancelled;
// nothing runs on, nor touches a window class, once the application object has gone. Each
// case is the whole program, run to its end by a child process (the application object dies
// there), closed through its File menu or by signals from outside, as a logout sends them.

#include "app/app.h"
#include "app/mainshellwindow.h"
#include "app/windowmenu.h"
#include "explorer/fileexplorer.h"
#include "image/clipboard.h"
#include "image/imageload.h"
#include "image/imagesave.h"
#include "image/imagetypes.h"
#include "image/jpgsaveoptionswin.h"
#include "platform/imagelib/memory/memoryadmission.h"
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
#include <QEventLoop>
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

// Runs step on the window's thread once ready() holds, looked at every few milliseconds from
// the program's own loop (the test waits there, as the user does).
void once(std::function<bool()> ready, std::function<void()> step)
{
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, ready = std::move(ready), step = std::move(step)] {
        if (!ready())
            return;
        poll->deleteLater();
        step();
    });
    poll->start(5);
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
    struct Running {
        QString folder;
        std::unique_ptr<QProcess> child;
        QByteArray out;
        bool sent = false;
    };
    std::vector<Running> running;
    QEventLoop loop;
    int left = int(std::size(rows));
    for (const auto &row : rows) {
        Running run;
        run.folder = gbtest::makeTempDir(QStringLiteral("programclose")) + "/";
        ASSERT_TRUE(saveRgb2File(before, run.folder + "old.png", ImageTypePng, 0, false, 0, 0));
        ASSERT_TRUE(saveRgb2File(large, run.folder + "large.png", ImageTypePng, 0, false, 0, 0));
        run.child = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kCaseVariable, row.closeCase);
        env.insert(kFolderVariable, run.folder);
        env.insert(kSignalledVariable, row.close.sent.empty() ? "" : "1");
        run.child->setProcessEnvironment(env);
        running.push_back(std::move(run));
    }
    for (size_t i = 0; i < running.size(); ++i) {
        Running &run = running[i];
        QProcess *child = run.child.get();
        QObject::connect(child, &QProcess::readyReadStandardOutput, [&run, child, &kills = rows[i].close.sent] {
            run.out += child->readAllStandardOutput();
            if (run.sent || !run.out.contains(kReady))
                return;
            run.sent = true;
            for (const int sig : kills)
                ::kill(pid_t(child->processId()), sig);
        });
        QObject::connect(child, &QProcess::finished, [&] {
            if (--left == 0)
                loop.quit();
        });
        child->start(QCoreApplication::applicationFilePath(), {"--gtest_filter=ProgramCloseChild.*"});
    }
    QTimer::singleShot(280000, &loop, &QEventLoop::quit);
    loop.exec();
    for (size_t i = 0; i < running.size(); ++i) {
        const auto &row = rows[i];
        Running &run = running[i];
        SCOPED_TRACE(std::string(row.closeCase) + " by " + row.close.name);
        ASSERT_EQ(run.child->state(), QProcess::NotRunning);
        run.out += run.child->readAllStandardOutput();
        const QString out = QString::fromLocal8Bit(run.out);
        const QString err = QString::fromLocal8Bit(run.child->readAllStandardError());
        EXPECT_EQ(run.child->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.child->exitCode(), 0) << out.toStdString() << err.toStdString();
        EXPECT_FALSE(err.contains("QGuiApplication")) << err.toStdString();
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
        EXPECT_EQ(run.sent, !row.close.sent.empty());
        // Nothing but the two pictures: no temporary file of a write begun.
        EXPECT_EQ(QDir(run.folder).entryList(QDir::Files | QDir::Hidden).join(" | ").toStdString(),
                  "large.png | old.png");
        const bool written = QLatin1String(row.closeCase) == QLatin1String("savewrite");
        const RgbImage now = decoded(run.folder + "old.png");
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
