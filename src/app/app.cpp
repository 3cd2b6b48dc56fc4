#include "app/app.h"

#include "app/closesignals.h"
#include "app/mainshellwindow.h"
#include "app/qtuiseam.h"
#include "app/splashscreen.h"
#include "app/tools.h"
#include "app/windowmenu.h"
#include "common/contextmenus.h"
#include "common/dialogstate.h"
#include "common/globals.h"
#include "common/helpdisplay.h"
#include "common/orderedwork.h"
#include "common/registry.h"
#include "common/runonworker.h"
#include "platform/imagelib/memory/parallel.h"

#include <QApplication>
#include <QScopeGuard>
#include <QTimer>

#include <memory>

namespace gb {

namespace {

// A close from outside asked while the program starts, before its main loop runs: the dialog
// on the screen then is cancelled, and so is every one the start shows after it, for as long
// as this lives; the start looks at asked() between its steps.
class StartClose
{
public:
    StartClose()
        : mSignals([this] { heard(); })
    {
        QObject::connect(&mCancel, &QTimer::timeout, [this] { cancel(); });
    }

    // Whether a close was asked, a signal not yet served by an event loop included (one that
    // came before the start began, or while it worked without serving events).
    bool asked() { return holdUnlessAsked(0); }
    // Holds the start for ms milliseconds, unless a close is asked (or was); returns asked().
    bool holdUnlessAsked(int ms) { return mSignals.holdUnlessHeard(ms); }

private:
    void heard()
    {
        // A box shown later is cancelled as soon as its loop serves a timer.
        mCancel.start(20);
        cancel();
    }
    void cancel() { mDialogs.cancelInnermost(&mCancel, [this] { cancel(); }); }

    CloseSignals mSignals;
    QTimer mCancel;
    CancelledDialogs mDialogs;
};

} // namespace

void App::placeMainWindow(QMainWindow &window)
{
    const QString section = QStringLiteral("Window");
    if (kvtQueryRtRegInt(section, QStringLiteral("Zoomed")) != kRegYes) {
        int x = 0, y = 0, w = 400, h = 400;
        if (kvtQueryRtRegInt(section, QStringLiteral("Iconic")) != kRegYes) {
            x = kvtQueryRtRegInt(section, QStringLiteral("MainX"));
            y = kvtQueryRtRegInt(section, QStringLiteral("MainY"));
            w = kvtQueryRtRegInt(section, QStringLiteral("MainW"));
            h = kvtQueryRtRegInt(section, QStringLiteral("MainH"));
            if (w == 0)
                w = 400;
            if (h == 0)
                h = 400;
        }
        window.setGeometry(x, y, w, h);
    }
    window.showMaximized();
}

void App::writeDefaults()
{
    getIntFromReg(QString(), QString());
    glFoldersOption = getIntFromReg(QStringLiteral("General Options"), QStringLiteral("Folders")) == 1;
}

int App::start(QApplication &app)
{
    const int code = run(app);
    // A folder still being read or a thumbnail still being decoded on a worker thread would
    // otherwise go on while the program's statics are destroyed under it, and a copy for the
    // clipboard would be packed to its end for nobody, with no window left.
    endWorkOnWorkers();
    return code;
}

int App::run(QApplication &app)
{
    // A signal to end the program is kept for the event loop, which closes it as File -> Exit
    // does. main() put the handlers in place first of all, and they are ours still whatever
    // the application object's making did; a caller without it (a test) has them from here on.
    installCloseSignals();
    static QtUiSeam seam;
    setUi(&seam);
    keepDialogsNormal(&app);
    // Until the main loop runs, a close from outside ends the start: it cancels the box on the
    // screen (the settings database's error) and any the start shows after it, and the start
    // ends at its next step. One that came before this (in the application object's making)
    // ends it here, before it has written anything.
    auto duringStart = std::make_unique<StartClose>();
    if (duringStart->asked())
        return 0;

    initHelpDisplay();
    initSharedTables();
    if (duringStart->asked())
        return 0;

    MainShellWindow main;
    setContextMenuMaker([&main](const QString &menuClass, QWidget *target) -> QMenu * {
        const MenuDef *def = menuDefByName(menuClass);
        return def ? attachContextMenu(target, *def, &main)->contextMenu() : nullptr;
    });
    const auto noMenus = qScopeGuard([] { setContextMenuMaker(nullptr); });
    registerTools();
    main.refreshCommands();

    auto *splash = new SplashScreen(&main);
    splash->show();
    signalHereForTest("splash");
    // The splash holds the start for a second, serving nothing.
    if (duringStart->holdUnlessAsked(1000))
        return 0;

    placeMainWindow(main);
    writeDefaults();
    // The worker threads are started while the splash screen shows, not when the first
    // page of thumbnails is wanted.
    startWorkerThreads(workerThreads());
    if (duringStart->asked())
        return 0;
    duringStart.reset();
    signalHereForTest("started");
    // A signal from now on is heard by the main loop, one that came meanwhile at its start; the
    // splash screen goes with the main window.
    const CloseSignals fromOutside([&main] { main.closeFromOutside(); });
    return app.exec();
}

} // namespace gb
