#include "common/runtoken.h"

#include "common/batchprogress.h"
#include "common/inputonlyto.h"
#include "common/messages.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace gb {

namespace {

// The run holding the token (0: none), and the last run's number.
uint64_t gCurrent = 0;
uint64_t gLast = 0;
InputOnlyTo *gOnly = nullptr;
// Whether busyText() is on its way to the screen, or on it, for a command the run refused.
bool gTelling = false;

// The window the run waits on: its question when one is up, else the window it showed last.
QWidget *frontOfTheRun()
{
    if (QWidget *question = QApplication::activeModalWidget())
        return question;
    return gOnly ? gOnly->lastShown() : nullptr;
}

// What a user did while the run held input for itself was dropped: the run's window comes to
// the front and is marked to the desktop as wanting attention, as a modal dialog's owner is,
// and a command (a close, a shortcut) is answered with busyText() over it. The box waits for
// the next event the run serves, as the run's own questions do, since it must not open under
// the handler of the event that was dropped; while it is on its way or up, a refusal only
// brings it forward again.
void tellRefused(InputOnlyTo::Dropped what)
{
    if (QWidget *front = frontOfTheRun()) {
        front->raise();
        front->activateWindow();
        QApplication::alert(front);
    }
    if (what != InputOnlyTo::Dropped::Command || gTelling)
        return;
    gTelling = true;
    QTimer::singleShot(0, qApp, [run = gCurrent] {
        // A run that ended meanwhile refuses nothing any more.
        if (gCurrent == run)
            warningMsg(frontOfTheRun(), RunToken::busyText());
        gTelling = false;
    });
}

} // namespace

RunToken::RunToken(QWidget *owner)
{
    if (refuseWhileBusy(owner))
        return;
    mRun = gCurrent = ++gLast;
    glAbortBatch = false;
    if (qApp) {
        mOnly = std::make_unique<InputOnlyTo>(nullptr);
        mOnly->onDropped(tellRefused);
        gOnly = mOnly.get();
    }
}

RunToken::~RunToken()
{
    if (!held())
        return;
    gOnly = nullptr;
    mOnly.reset();
    gCurrent = 0;
    // An abort ends only the run it was meant for.
    glAbortBatch = false;
}

bool RunToken::busy()
{
    return gCurrent != 0;
}

bool RunToken::refuseWhileBusy(QWidget *owner)
{
    if (!busy())
        return false;
    warningMsg(owner, busyText());
    return true;
}

QString RunToken::busyText()
{
    return QStringLiteral("Processing is in progress. Wait until it ends or abort it first.");
}

uint64_t RunToken::joinRun(QWidget *window)
{
    if (gOnly && window)
        gOnly->alsoTo(window);
    return gCurrent;
}

void RunToken::abortRun(uint64_t run)
{
    if (run == gCurrent)
        glAbortBatch = true;
}

} // namespace gb
