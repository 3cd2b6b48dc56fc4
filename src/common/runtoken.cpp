#include "common/runtoken.h"

#include "common/batchprogress.h"
#include "common/inputonlyto.h"
#include "common/messages.h"

#include <QApplication>

namespace gb {

namespace {

// The run holding the token (0: none), and the last run's number.
uint64_t gCurrent = 0;
uint64_t gLast = 0;
InputOnlyTo *gOnly = nullptr;

} // namespace

RunToken::RunToken(QWidget *owner)
{
    if (refuseWhileBusy(owner))
        return;
    mRun = gCurrent = ++gLast;
    glAbortBatch = false;
    if (qApp) {
        mOnly = std::make_unique<InputOnlyTo>(nullptr);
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
