// The program's close while a single picture is worked on apart from its windows: a copy for
// the clipboard is called off, a Save As still loading is called off, one writing its file
// keeps the program open until the file is whole; nothing runs on, nor touches a window
// class, once the application object has gone. Each case is the whole program, run to its
// end by a child process (the application object dies there), driven through its File menu.

#include "app/app.h"
#include "app/mainshellwindow.h"
#include "app/windowmenu.h"
#include "common/runtoken.h"
#include "explorer/fileexplorer.h"
#include "image/clipboard.h"
#include "image/imageload.h"
#include "image/imagesave.h"
#include "image/imagetypes.h"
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
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

using namespace gb;

namespace {

const char *const kCaseVariable = "GB_PROGRAM_CLOSE_CASE";
const char *const kFolderVariable = "GB_PROGRAM_CLOSE_FOLDER";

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

} // namespace

// The close in each case, run as the program runs: the process ends (an exit of 0 is the
// child's own checks passing) with nothing said on its way out.
TEST(ProgramClose, CallsOffWhatNoWindowWaitsForAndWaitsForAFileBeingWritten)
{
    for (const char *closeCase : {"copy", "saveload", "savewrite"}) {
        const QString folder = gbtest::makeTempDir(QStringLiteral("programclose")) + "/";
        const RgbImage before = gbtest::photoLike(64, 48), large = gbtest::photoLike(1600, 1200);
        ASSERT_TRUE(saveRgb2File(before, folder + "old.png", ImageTypePng, 0, false, 0, 0));
        ASSERT_TRUE(saveRgb2File(large, folder + "large.png", ImageTypePng, 0, false, 0, 0));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kCaseVariable, closeCase);
        env.insert(kFolderVariable, folder);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=ProgramCloseChild.*"});
        ASSERT_TRUE(child.waitForFinished(280000)) << closeCase;
        const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(child.readAllStandardError());
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << closeCase;
        EXPECT_EQ(child.exitCode(), 0) << closeCase << "\n" << out.toStdString() << err.toStdString();
        EXPECT_FALSE(err.contains("QGuiApplication")) << closeCase << ": " << err.toStdString();
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << closeCase << "\n" << out.toStdString();
        // Nothing but the two pictures: no temporary file of a write begun.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList({"large.png", "old.png"}))
            << closeCase;
        const bool written = QLatin1String(closeCase) == QLatin1String("savewrite");
        const RgbImage now = decoded(folder + "old.png");
        EXPECT_EQ(now.width(), written ? large.width() : before.width()) << closeCase;
    }
}

TEST(ProgramCloseChild, ClosesWhileAPictureIsWorkedOn)
{
    const QString closeCase = qEnvironmentVariable(kCaseVariable);
    const QString folder = qEnvironmentVariable(kFolderVariable);
    if (closeCase.isEmpty())
        GTEST_SKIP() << "run by ProgramClose.CallsOffWhatNoWindowWaitsForAndWaitsForAFileBeingWritten";
    const QByteArray old = gbtest::readFile(folder + "old.png");
    const bool copying = closeCase == "copy", writing = closeCase == "savewrite";
    QClipboard *board = QGuiApplication::clipboard();
    board->setText("before");
    // The copy and the load hear their own call-off; the write hears none.
    HeldAsk held([writing] { return (workCancelFlag() != nullptr) != writing; });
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
            explorer->save2NewFile(folder + "large.png", folder + "old.png");
        }
    });
    once([&] { return held.isHeld(); }, [&] {
        busyShown = gbtest::waitSignShown();
        exitFromTheMenu(mainWindow());
        if (!writing)
            return;
        // Refused: the windows stay up under the busy pointer until the file is whole, and
        // the user's next Exit ends the program.
        keptOpen = mainWindow()->isVisible() && explorer && explorer->isVisible() && gbtest::waitSignShown()
                   && ui->boxTexts() == QStringList{RunToken::busyText()};
        held.letGo();
        once([&] { return !explorer || !explorer->savingAs(); }, [] { exitFromTheMenu(mainWindow()); });
    });
    EXPECT_EQ(App::start(*qobject_cast<QApplication *>(QCoreApplication::instance())), 0);

    EXPECT_TRUE(busyShown);
    EXPECT_EQ(held.calledOff(), !writing);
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
    if (ui) {
        EXPECT_EQ(ui->boxTexts(), writing ? QStringList{RunToken::busyText()} : QStringList());
    }
}
