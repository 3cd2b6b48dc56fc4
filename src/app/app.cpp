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

namespace gb {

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
    // From here on a signal to end the program is kept for the event loop, which closes it
    // as File -> Exit does.
    installCloseSignals();
    static QtUiSeam seam;
    setUi(&seam);
    keepDialogsNormal(&app);

    initHelpDisplay();
    initSharedTables();

    MainShellWindow main;
    setContextMenuMaker([&main](const QString &menuClass, QWidget *target) -> QMenu * {
        const MenuDef *def = menuDefByName(menuClass);
        return def ? attachContextMenu(target, *def, &main)->contextMenu() : nullptr;
    });
    registerTools();
    main.refreshCommands();

    auto *splash = new SplashScreen(&main);
    splash->show(1000);

    placeMainWindow(main);
    writeDefaults();
    // The worker threads are started while the splash screen shows, not when the first
    // page of thumbnails is wanted.
    startWorkerThreads(workerThreads());
    // Heard only by the main loop: a close asked while the splash screen holds start-up would
    // be lost, the main window gone and the loop never left.
    const CloseSignals fromOutside([&main] { main.closeFromOutside(); });
    const int code = app.exec();
    setContextMenuMaker(nullptr);
    return code;
}

} // namespace gb
