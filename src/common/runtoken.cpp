#include "common/runtoken.h"

#include "common/batchprogress.h"
#include "common/inputonlyto.h"
#include "common/messages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <utility>
#include <vector>

namespace gb {

namespace {

// The run holding the token (0: none), and the last run's number.
uint64_t gCurrent = 0;
uint64_t gLast = 0;
InputOnlyTo *gOnly = nullptr;
// Whether busyText() is on its way to the screen, or on it, for a command the run refused.
bool gTelling = false;
// The run under way once an Abort of it was confirmed (0: not aborted); the windows it keeps
// up until it ends, with the result each was ended with; the button last pressed elsewhere
// meanwhile, pressed again once it has ended.
uint64_t gAborted = 0;
struct KeptWindow {
    QPointer<QDialog> window;
    int result = 0;
};
std::vector<KeptWindow> gKept;
QPointer<QAbstractButton> gPressedWhileEnding;
// Whether the program closes from outside: no run starts any more.
bool gRefuseAll = false;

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
void tellRefused(InputOnlyTo::Dropped what, QWidget *meantFor)
{
    // After an Abort the user takes the run for over: a button pressed then (Do It, most
    // likely) is pressed again once it is.
    if (gAborted != 0 && what == InputOnlyTo::Dropped::Input)
        if (auto *button = qobject_cast<QAbstractButton *>(meantFor))
            gPressedWhileEnding = button;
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
    if (gRefuseAll || refuseWhileBusy(owner))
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
    gAborted = 0;
    setRunAbortedAlready(false);
    // An abort ends only the run it was meant for.
    glAbortBatch = false;
    // The run's work has ended: the windows it kept up go now. A button pressed meanwhile is
    // pressed from the main loop, not under the handler that gave the token back.
    for (const KeptWindow &kept : std::exchange(gKept, {}))
        if (kept.window)
            kept.window->done(kept.result);
    if (QAbstractButton *pressed = std::exchange(gPressedWhileEnding, nullptr))
        QTimer::singleShot(0, pressed, [pressed] {
            if (pressed->isEnabled() && pressed->isVisible())
                pressed->click();
        });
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

uint64_t RunToken::current()
{
    return gCurrent;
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
    if (run != gCurrent)
        return;
    glAbortBatch = true;
    gAborted = run;
    setRunAbortedAlready(run != 0);
}

bool RunToken::confirmAbort(uint64_t run, QWidget *window)
{
    if (ending(run) || !confirmDelete(window, QStringLiteral("Abort procedure ?")))
        return false;
    abortRun(run);
    return true;
}

bool RunToken::ending(uint64_t run)
{
    return run != 0 && run == gAborted;
}

void RunToken::refuseAll(bool refuse)
{
    gRefuseAll = refuse;
}

bool RunToken::endOnceRunEnds(uint64_t run, QDialog *window, int result)
{
    if (!ending(run) || !window)
        return false;
    if (std::none_of(gKept.begin(), gKept.end(), [window](const KeptWindow &k) { return k.window == window; }))
        gKept.push_back({window, result});
    // Its Abort has been answered; the window only shows that the run is still ending.
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>())
        button->setEnabled(false);
    return true;
}

} // namespace gb
